#pragma once
// Per-pointer down state and movement for multi-touch controllers, fed by down and up
// notifications or by polling a FullScreenInputHandler. Positions in pixels; the normalised ones
// are divided by the shorter screen side.

#include <chrono>
#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace Drumo {

class FullScreenInputHandler;

class IPointer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~IPointer() = default;
    virtual wm::Vector2 ScreenPosition() const = 0;
    virtual wm::Vector2 NormalizedScreenPosition() const = 0;
    virtual wm::Vector2 PrevScreenPosition() const = 0;
    virtual wm::Vector2 PrevNormalizedScreenPosition() const = 0;
    virtual wm::Vector2 DownScreenPosition() const = 0;
    virtual wm::Vector2 DownNormalizedScreenPosition() const = 0;
    virtual wm::Vector2 ScreenPositionDelta() const = 0;
    virtual wm::Vector2 NormalizedScreenPositionDelta() const = 0;
    virtual wm::Vector2 DownScreenPositionDelta() const = 0;
    virtual wm::Vector2 DownNormalizedScreenPositionDelta() const = 0;
    virtual bool Down() const = 0;
    virtual int Id() const = 0;
    virtual TimePoint DownTime() const = 0;
    virtual void ResetDownPointer() = 0;
};

class PointerState {
public:
    class Pointer final : public IPointer {
    public:
        explicit Pointer(int id) : id(id) {}
        wm::Vector2 ScreenPosition() const override { return position; }
        wm::Vector2 NormalizedScreenPosition() const override;
        wm::Vector2 PrevScreenPosition() const override { return previous; }
        wm::Vector2 PrevNormalizedScreenPosition() const override;
        wm::Vector2 DownScreenPosition() const override { return downPosition; }
        wm::Vector2 DownNormalizedScreenPosition() const override;
        wm::Vector2 ScreenPositionDelta() const override { return position - previous; }
        wm::Vector2 NormalizedScreenPositionDelta() const override;
        wm::Vector2 DownScreenPositionDelta() const override { return position - downPosition; }
        wm::Vector2 DownNormalizedScreenPositionDelta() const override;
        bool Down() const override { return down; }
        int Id() const override { return id; }
        TimePoint DownTime() const override { return downTime; }
        void ResetDownPointer() override { downPosition = position; }

        void UpdatePosition(wm::Vector2 screenPosition);
        void OnDown(wm::Vector2 screenPosition);
        void OnUp() { down = false; }

    private:
        wm::Vector2 position{0}, previous{0}, downPosition{0};
        bool down = false;
        TimePoint downTime{};
        int id;
    };

    /// The pointer's entry, made (up, at zero) on first mention.
    Pointer& GetPointer(int pointerId);
    void OnDown(int pointerId, wm::Vector2 screenPosition) {
        GetPointer(pointerId).OnDown(screenPosition);
    }
    void OnUp(int pointerId) { GetPointer(pointerId).OnUp(); }
    /// Moves every pointer the handler knows; those down that it no longer knows go up.
    void UpdatePositions(FullScreenInputHandler& handler);
    bool AnyDown() const;
    void ResetDownPointers();
    /// The normalised position of the pointer that went down last, if any is down.
    std::optional<wm::Vector2> NewestNormalizedPointer() const;
    /// The first held pointer's movement since its down, in pixels.
    wm::Vector2 DownPointerDeltaSum() const;
    wm::Vector2 DownNormalizedPointerDeltaSum() const;
    wm::Vector2 NormalizedPointerDeltaSum() const;
    /// In the order they were first mentioned.
    std::vector<const IPointer*> GetPointers() const;

private:
    std::vector<Pointer> pointers;
};

}  // namespace Drumo
