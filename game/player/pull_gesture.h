#pragma once
// The finger as the slingshot reads it. Touch-downs and releases are noted every frame with the
// pointer of that frame and taken by the next fixed step in the order they happened, so that a
// frame without a fixed step (one in six at 60 frames per second, nearly all in slow motion)
// loses neither. A touch-down remembers the pointer and the character's position; while held the
// drag from there becomes the drag vector of the pull, and at the release that of the launch.

#include <optional>

#include "engine/core/math.h"
#include "game/player/player_tuning.h"

class WobbelMan;

class PullGesture {
public:
    /// The drag range, set once at creation.
    void SetDragRange(float min, float max);

    // Per frame: what the pointer did, with where it was.
    void NotePress(wm::Vector2 pointer);
    void NoteRelease(wm::Vector2 pointer);

    // Per fixed step, in this order: a release noted before the pending touch-down (it ends the
    // hold before that one), the touch-down, the release.
    std::optional<wm::Vector2> TakeEarlierRelease();
    std::optional<wm::Vector2> TakeTouchDown();
    std::optional<wm::Vector2> TakeRelease();

    /// Where the finger is before any touch-down.
    void SetBeforePointer(wm::Vector2 pointer) { beforePointer_ = pointer; }
    /// A touch-down at `pointer` with the character's local position `position`.
    void TouchDown(wm::Vector2 pointer, const wm::Vector3& position);
    /// One fixed step of a hold; the drag vector of the finger at `pointer` when `held` (a press
    /// whose touch-down was handled), else of no drag.
    wm::Vector2 Hold(wm::Vector2 pointer, bool held, float stepSeconds);
    /// The end of the hold: the drag vector of the launch.
    wm::Vector2 End(wm::Vector2 pointer);

    void StartAutomaticPull() { automaticFlag_ = true; }
    /// May an automatic pull start now (none runs and none is cooling down).
    bool AutomaticPullMayStart() const { return !automaticFlag_ && !automaticCoolTimeFlag_; }
    /// A release ends the automatic pull and blocks the next one until EndCoolTime.
    void EndAutomaticPull();
    void EndCoolTime() { automaticCoolTimeFlag_ = false; }

    /// Whether either arm (of those left) grew by more than `growth` since the last step.
    bool ArmsStretched(const WobbelMan& man, float growth);

    /// The drag `d` (normalised units) as the drag vector of the pull and the launch.
    wm::Vector2 CalculateD(wm::Vector2 d) const;
    /// The pull for the drag vector `D`: back and up from the touch-down position, never forward.
    wm::Vector3 CalculatePull(wm::Vector2 D, float threshold, const PullTuning& tuning) const;

    /// The pointer is held, or an automatic pull runs.
    bool hasClick() const { return hasClick_; }
    /// Seconds the pointer has been held.
    float clickTime() const { return clickTime_; }
    /// Raw drag while the pointer is held (z = 0).
    const wm::Vector3& d_dir() const { return d_dir_; }
    /// Pointer at the last touch-down, normalised units.
    wm::Vector2 beforePointer() const { return beforePointer_; }
    /// Local position of the character at the last touch-down.
    const wm::Vector3& beforePosition() const { return beforePosition_; }
    bool automaticFlag() const { return automaticFlag_; }
    bool automaticCoolTimeFlag() const { return automaticCoolTimeFlag_; }
    float dragMin() const { return dragMin_; }
    float dragMax() const { return dragMax_; }

private:
    float dragMin_ = 0.4f;
    float dragMax_ = 1.0f;
    // Noted in a frame, not yet taken by a fixed step.
    bool tap_ = false;
    bool release_ = false;
    bool releaseBeforeTap_ = false;
    wm::Vector2 tapPointer_{0};
    wm::Vector2 releasePointer_{0};
    wm::Vector2 releaseBeforeTapPointer_{0};

    wm::Vector2 beforePointer_{0};
    wm::Vector3 beforePosition_{0};
    wm::Vector3 d_dir_{0};
    bool hasClick_ = false;
    float clickTime_ = 0;
    bool automaticFlag_ = false;
    bool automaticCoolTimeFlag_ = false;
    float beforeLeftArmLength_ = 0;
    float beforeRightArmLength_ = 0;
};
