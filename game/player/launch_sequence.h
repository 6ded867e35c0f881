#pragma once
// From the release to the flight: the launch vector of the release's drag (by skin row), the
// first stage at once, the hands letting go with the second stage a moment later, and the timed
// force phases of the two special skins (skin 1 pushes then brakes, skin 2 glides until it lands).

#include "engine/core/math.h"
#include "game/player/player_tuning.h"

namespace wm {
class Component;
}
class WobbelMan;

class LaunchSequence {
public:
    /// The launch vector of the drag vector `D`: by the skin's row (`plain`: the first row, any
    /// skin), tilted up the slope of `groundAngle` when `lookingUp`, never backwards. Another
    /// skin keeps the previous vector.
    void Aim(wm::Vector2 D, float jumpForce, int skin, bool plain, bool lookingUp,
             float groundAngle, const LaunchTuning& tuning);
    /// The first stage, unless this hold launched already: the body may not break, skins other
    /// than 0 hold their hips, and "LeaveHands" and "RestrictBreak" are scheduled on `owner`.
    void Fire(wm::Component& owner, WobbelMan& man, int skin, bool plain,
              const LaunchTuning& tuning);
    /// The hands let go: flight drag and friction, then the second stage; skins 1 and 2 start
    /// their force phase if a hand still held the ground.
    void LeaveHands(WobbelMan& man, int skin, bool plain, bool lookingUp,
                    const LaunchTuning& tuning);
    /// One fixed step of the running force phase of `skin`.
    void ForcePhase(WobbelMan& man, int skin, float forceDuration, const LaunchTuning& tuning);
    /// Ground under the character: the glider's phase ends once it has taken off.
    void OnGround(int skin);
    /// A new press (or automatic pull): its release will launch.
    void Arm() { hasForce_ = false; }

    /// Puts the force phase at `seconds` into a run with launch velocity `v` (the glider's take-off
    /// as given), or stops it; the phase then runs on from there in the fixed steps.
    void SetForcePhase(bool active, const wm::Vector3& v, float seconds, bool gliderStarted);

    /// The second-stage velocity of the launch `f`; a slow climb is lifted when `lookingUp`.
    static wm::Vector3 JumpVelocity(const wm::Vector3& f, bool lookingUp,
                                    const LaunchTuning& tuning);

    /// Launch vector of the last release.
    const wm::Vector3& force() const { return force_; }
    /// Second-stage launch velocity; also drives the skin force phases.
    const wm::Vector3& velocity() const { return velocity_; }
    /// The launch of the current hold was done.
    bool hasForce() const { return hasForce_; }
    /// The hands have let go after the last launch.
    bool hasLeaveHands() const { return hasLeaveHands_; }
    bool isForceActive() const { return isForceActive_; }
    float forceTimer() const { return forceTimer_; }
    bool gliderActiveFlag() const { return gliderActiveFlag_; }

private:
    wm::Vector3 force_{0};
    wm::Vector3 velocity_{0};
    bool hasForce_ = false;
    bool hasLeaveHands_ = false;
    bool isForceActive_ = false;
    float forceTimer_ = 0;
    bool gliderActiveFlag_ = false;
};
