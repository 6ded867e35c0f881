#pragma once
// The level's follow cameras as the player controller drives them: every camera follows and looks
// at the character's target, a slope brings its look-up or look-down camera (and tilts the pull by
// its angle), and the depth damping is held while the hands hold and relaxed camera by camera
// after a launch.

#include <cstddef>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/player/player_tuning.h"

namespace wm {
class GameObject;
class Transform;
}  // namespace wm

/// What each camera of the rig does, by its place in the level's list.
enum class CameraRole : size_t {
    Main = 0,
    Spare1 = 1,  // switched off at level start
    LookUpGentle = 2,
    LookUpSteep = 3,
    LookDownGentle = 4,
    LookDownSteep = 5,
    Spare6 = 6,
    Fall = 7,  // the still camera of a fall, placed by the level
};

class CameraDirector {
public:
    void SetCameras(const std::vector<wm::Ref<wm::GameObject>>& cameras) { vCams_ = cameras; }
    /// The level's cameras in the rig's order: the i-th plays CameraRole(i).
    const std::vector<wm::Ref<wm::GameObject>>& vCams() const { return vCams_; }
    /// The camera of `role`; none where the rig has none.
    wm::GameObject* Camera(CameraRole role) const;

    /// Every camera follows and looks at `target`.
    void FollowAndLookAt(wm::Transform* target) const;

    /// Uphill: the look-up camera of the slope `angle`, unless the character is as fast as the
    /// tuning's limit.
    void LookUp(float angle, float hipSpeed, float blendTime, const CameraTuning& tuning);
    /// The look-up cameras off; the slope is forgotten in the air. Looking up ends with
    /// StopLookingUp, after this.
    void DropLookUpCameras(float blendTime, bool handsOnGround);
    void StopLookingUp() { hasLookUp_ = false; }
    /// Downhill: the look-down camera of the slope `angle`.
    void LookDown(float angle, float blendTime, const CameraTuning& tuning);
    /// Back from downhill; the slope is forgotten in the air.
    void StopLookingDown(float blendTime, bool handsOnGround);

    /// The depth damping of every camera while the hands hold the ground.
    void HoldDepth(const CameraTuning& tuning) const;
    /// Relaxes the depth damping of `cameras` one after the other, `seconds` of fixed steps each.
    static wm::Routine Chase(std::vector<wm::Ref<wm::GameObject>> cameras, float seconds);

    /// Slope angle (degrees) that tilts the pull, the launch and the camera.
    float groundAngle() const { return groundAngle_; }
    /// The look-up camera is on: the pull and the launch are tilted up the slope.
    bool hasLookUp() const { return hasLookUp_; }
    /// The look-down camera is on: the pull is tilted down the slope.
    bool hasLookDown() const { return hasLookDown_; }

private:
    static void SetBlendTime(float seconds);
    void SetActive(CameraRole role, bool on) const;

    std::vector<wm::Ref<wm::GameObject>> vCams_;
    float groundAngle_ = 0;
    bool hasLookUp_ = false;
    bool hasLookDown_ = false;
};
