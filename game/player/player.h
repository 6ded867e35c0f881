#pragma once
// Turns the player's finger into the ragdoll's pulls and launches, probes the course for slopes
// and side walls, drives the follow cameras, and reports the goal and death to its level.
//
// The slingshot: a touch-down remembers the pointer; while the finger is held the hands are
// pressed down and the body is pulled back in proportion to the drag; lifting the finger launches
// the body forward, and 0.12 s later the hands let go with a second velocity. In the air a
// sideways drag steers the hips.
//
// Its sections: the finger's gesture (pull_gesture.h), the launch and the skins' force phases
// (launch_sequence.h), the course probes (ground_probes.h) and the cameras (camera_director.h),
// with their numbers in one data asset (player_tuning.h). This component holds them, runs them in
// the order of a frame and a fixed step, and answers for them to the level.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "game/context/ab_tests.h"
#include "game/player/camera_director.h"
#include "game/player/ground_probes.h"
#include "game/player/launch_sequence.h"
#include "game/player/player_level.h"
#include "game/player/player_tuning.h"
#include "game/player/pull_gesture.h"

namespace Drumo {
class FullScreenInputHandler;
}
class WobbelMan;

class Player final : public wm::Component {
public:
    // Scene-set fields.
    wm::Ref<::WobbelMan> wobbelMan;
    /// Scale from drag to pull.
    float threshold = 1;
    /// Scale from drag to launch velocity.
    float jumpForce = 0;
    /// Blend time of the slope cameras, seconds.
    float cameraMoveTime = 3;
    /// Offset of the probe origins from the character's centre.
    float rayThreshold = 0.5f;
    /// Length of the forward slope probes.
    float rayDistance = 50;
    /// Length of the side-wall probes.
    float rayDistance2 = 3;
    /// Invisible object kept on the character's centre of mass: the cameras follow and look at
    /// it and the probes start from it.
    wm::Ref<wm::GameObject> target;
    /// Skin models of the character, by skin index.
    std::vector<wm::Ref<wm::GameObject>> skinList;
    /// Length of the push phase of skin 1, seconds.
    float forceDuration = 1.5f;
    /// The controller's numbers; the defaults without one.
    std::shared_ptr<PlayerTuning> tuning;

    /// The A/B variables read; Main's when none is set.
    const ::AbTests* abTests = nullptr;

    /// Called once by the level right after it created the character.
    void init(PlayerLevel* lv, Drumo::FullScreenInputHandler* ih,
              const std::vector<wm::Ref<wm::GameObject>>& vCams, wm::Transform* goalTrans);
    /// Points every camera at `target`.
    void SetCameraParameter();
    /// Shows skin `index`; a skin chosen in the menu (not restored by a level) puffs smoke.
    void SetSkin(int index, bool isLoadLevelSkin);
    /// The character's life state by name ("Alive", "Drowned", "Fallen"), for the run's log.
    const char* LifeStateName() const;
    const PlayerTuning& Tuning() const { return tuning ? *tuning : PlayerTuning::Defaults(); }

    /// Time scale 2 while button 0 is held, else 1; for binding to a control.
    void AccelerateMove();
    static float EaseOutQuad(float x);
    static wm::Vector3 RotateVector80Degrees(const wm::Vector3& v, const wm::Vector3& axis);
    /// `v` turned by `degrees` about the unit `axis`.
    static wm::Vector3 RotateAboutAxis(const wm::Vector3& v, const wm::Vector3& axis,
                                       float degrees);
    /// The drag `d` (normalised units) as the drag vector of the pull and the launch.
    wm::Vector2 CalculateD(wm::Vector2 d) const { return gesture_.CalculateD(d); }
    /// The pull for the drag vector `D`: back and up from the touch-down position, never forward.
    wm::Vector3 CalculatePull(wm::Vector2 D) const;
    wm::Vector3 CalculateJumpVelocity0(const wm::Vector3& f) const;
    wm::Vector3 CalculateJumpVelocity1(const wm::Vector3& f) const;

    // Delayed calls, by these names.
    void LeaveHands();
    void RestrictBreak();
    void ResetAutomaticCoolTimeFlag();
    void LevelDeath();

    // Cameras.
    void RotateCamera5(float angle);
    void RotateCamera6();
    void RotateCamera7(float angle);
    void ResetDownCamera();
    void ResetCameraDamping();
    /// Relaxes the depth damping of the cameras one after the other, 0.5 s of fixed steps each.
    wm::Routine ChasePlayer();

    // Probes.
    void CheckUphill();
    void CheckAir();
    void CheckDownhill();
    void CheckLeftWall();
    void CheckRightWall();

    void SetGoalTransparency();
    void ManageTutorial();
    /// A contact of the character begins: landing dust and sound, ground contact.
    void OnCollisionEnter(const wm::Collision& other) override;

    // The sections, with their state.
    const PullGesture& gesture() const { return gesture_; }
    PullGesture& gesture() { return gesture_; }
    const LaunchSequence& launch() const { return launch_; }
    LaunchSequence& launch() { return launch_; }
    const GroundProbes& probes() const { return probes_; }
    const CameraDirector& cameras() const { return cameras_; }
    /// Game time of the last landing sound.
    float lastGroundSoundTime() const { return lastGroundSoundTime_; }
    /// Idle time for the drag tutorial.
    float inactiveTime() const { return inactiveTime_; }

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    void Move();
    void TouchDown(wm::Vector2 p);
    /// `held`: the finger holds a press whose touch-down was handled (its drag pulls).
    void Hold(wm::Vector2 p, bool held);
    void Release(wm::Vector2 p);
    /// The death is handled once: the level hears of it after the delay of its kind.
    void OnDeath(WobbelMan& man);
    void OnHardLanding(WobbelMan& man, const wm::Collision& other);
    wm::Vector2 PointerPosition() const;
    int SkinIndex() const;
    int Skinversion() const;
    int AutomaticPullVersion() const;
    /// The first row of the launch table: the skin variant is off, or skin 0 is worn.
    bool PlainLaunch(int skin) const { return Skinversion() == 0 || skin == 0; }

    PullGesture gesture_;
    LaunchSequence launch_;
    GroundProbes probes_;
    CameraDirector cameras_;

    wm::Ref<PlayerLevel> level;
    wm::Ref<Drumo::FullScreenInputHandler> inputHandler;
    wm::Ref<wm::Transform> goalTrans;
    float inactiveTime_ = 0;
    float lastGroundSoundTime_ = 0;
    /// The death was handled.
    bool dead = false;
};
