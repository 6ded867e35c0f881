#pragma once
// A raycaster that claims every on-screen pointer for one receiver object and records where the
// pointers are: the last position (ScreenPosition) and, per pointer id, the frame it was last seen.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"

namespace Drumo {

class FullScreenInputHandler final : public wm::BaseRaycaster {
public:
    class Pointer {
    public:
        explicit Pointer(int id) : Id(id) {}
        wm::Vector2 ScreenPosition{0};
        int Id;
        int64_t FrameCount = 0;  // 64-bit like the engine's frame counter
        wm::Vector2 NormalizedScreenPosition() const { return NormalizePointer(ScreenPosition); }
        void Update(wm::Vector2 screenPosition, int64_t frameCount) {
            ScreenPosition = screenPosition;
            FrameCount = frameCount;
        }
    };

    wm::Ref<wm::Camera> attachedCamera;
    wm::Ref<wm::GameObject> receiver;
    float distanceFromCamera = 0;

    /// Pixels divided by the shorter screen side.
    static wm::Vector2 NormalizePointer(wm::Vector2 screenPosition);

    wm::Vector2 ScreenPosition() const { return screenPosition; }
    void SetScreenPosition(wm::Vector2 p) { screenPosition = p; }
    wm::Vector2 NormalizedScreenPosition() const { return NormalizePointer(screenPosition); }

    void Raycast(wm::PointerEventData& eventData,
                 std::vector<wm::RaycastResult>& resultAppendList) override;
    wm::Camera* eventCamera() const override { return attachedCamera.Get(); }

    /// In the order they were first seen.
    const std::vector<Pointer>& GetPointers();
    /// Null when the id was not seen (or was dropped).
    const Pointer* GetPointer(int id);
    /// Drops the pointers not raycast in the current frame.
    void ManualLateUpdate();
    /// Whether the pointer map exists yet (it is made by the first operation that needs it).
    bool hasPointerMap() const { return mapMade; }

    void VisitFields(wm::FieldVisitor& v) override;

private:
    wm::Vector2 screenPosition{0};
    std::vector<Pointer> pointers;
    bool mapMade = false;
};

}  // namespace Drumo
