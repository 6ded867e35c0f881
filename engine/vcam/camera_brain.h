#pragma once
// Shows the virtual cameras through the rendering camera of its object (place it beside the main
// Camera): the active camera of highest priority, the most recently activated among equals. When
// that choice changes the view blends over `defaultBlendTime`, read at the moment of the change;
// a camera disabled or of lower priority hands the view back to the one chosen next, which is the
// camera shown before it. With no active camera the rendering camera stays where it is; when the
// camera last shown is gone (destroyed) the next one is cut to, not blended.

#include <vector>

#include "engine/core/component.h"
#include "engine/vcam/virtual_camera.h"

namespace wm {

enum class CameraBlendCurve { Cut, EaseInOut, EaseIn, EaseOut, Linear };

/// Weight of the incoming camera at `t` (0 to 1) of a blend.
float BlendWeight(CameraBlendCurve curve, float t);

class CameraBrain final : public Component {
public:
    /// Seconds; 0 or less cuts. Game code may change it at any time; it applies to the next change.
    float defaultBlendTime = 2;
    CameraBlendCurve defaultBlendCurve = CameraBlendCurve::EaseInOut;

    /// The camera shown, or the incoming one while blending; null when none is shown.
    VirtualCamera* ActiveVirtualCamera() const;
    bool IsBlending() const { return stages.size() > 1; }
    /// What the rendering camera was given at the last settle.
    const CameraState& OutputState() const { return output; }

    /// Chooses, blends and places the rendering camera; the camera system calls it each frame
    /// after the cameras settled.
    void Settle(VirtualCameraSystem& system, float deltaTime, float aspect);

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;

private:
    // stages[0] is shown alone; each later stage blends the result so far towards its camera.
    // A stage whose camera is gone keeps showing its last state.
    struct Stage {
        Ref<VirtualCamera> camera;
        CameraState last;
        float elapsed = 0;
        float duration = 0;
        CameraBlendCurve curve = CameraBlendCurve::Cut;
    };
    static constexpr size_t kMaxStages = 8;
    std::vector<Stage> stages;
    CameraState output;
};

}  // namespace wm
