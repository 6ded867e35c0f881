#pragma once
// Turns the player's finger into the ragdoll's pulls and launches, probes the course for slopes
// and side walls, drives the follow cameras, and reports the goal and death to its level.
//
// The slingshot: a touch-down remembers the pointer; while the finger is held the hands are
// pressed down and the body is pulled back in proportion to the drag; lifting the finger launches
// the body forward, and 0.12 s later the hands let go with a second velocity. In the air a
// sideways drag steers the hips.
//
// Touch-downs and releases are both noted every frame, with the pointer of that frame, and handled
// by the next fixed step in the order they happened: a frame without a fixed step (one in six at
// 60 frames per second, nearly all in slow motion) loses neither.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "game/context/ab_tests.h"
#include "game/player/player_level.h"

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

    /// The A/B variables read; Main's when none is set.
    const ::AbTests* abTests = nullptr;

    // Run-time state.
    /// Slope angle (degrees) that tilts the pull, the launch and the camera.
    float groundAngle = 0;
    /// Angle of the side wall last detected, degrees.
    float wallAngle = 0;
    /// Idle time for the drag tutorial.
    float inactiveTime = 0;
    /// Game time of the last landing sound.
    float lastGroundSoundTime = 0;
    /// Drags shorter than dragMin (normalised units) are scaled down; longer ones have length
    /// dragMax. Both are set at creation, whatever the scene says.
    float dragMin = 0.4f;
    float dragMax = 1.0f;
    wm::Ref<PlayerLevel> level;
    wm::Ref<Drumo::FullScreenInputHandler> inputHandler;
    /// Pointer at the last touch-down, normalised units.
    wm::Vector2 beforePointer{0};
    /// Local position of this object at the last touch-down.
    wm::Vector3 beforePosition{0};
    /// Launch vector of the last release.
    wm::Vector3 force{0};
    /// Second-stage launch velocity; also drives the skin force phases.
    wm::Vector3 velocity{0};
    /// A touch-down was seen in a frame and not yet handled by a fixed step.
    bool tap = false;
    /// A release was seen in a frame and not yet handled by a fixed step.
    bool release = false;
    /// Raw drag while the pointer is held (z = 0).
    wm::Vector3 d_dir{0};
    /// The pointer is held, or an automatic pull runs.
    bool hasClick = false;
    /// The launch of the current hold was done.
    bool hasForce = false;
    /// The hands have let go after the last launch.
    bool hasLeaveHands = false;
    /// Seconds the pointer has been held.
    float clickTime = 0;
    int wallRayCount = 0;
    int wallRayCount2 = 0;
    int leftWallRayCount = 0;
    int rightWallRayCount = 0;
    int airRayCount = 0;
    int airRayCount2 = 0;
    bool hasLookUp = false;
    bool hasLookDown = false;
    bool isLeftWall = false;
    bool isRightWall = false;
    wm::RaycastHit hitInfo;
    /// The level's virtual cameras by role: 0 main, 2 and 3 looking up, 4 and 5 looking down,
    /// 7 the still camera of a fall.
    std::vector<wm::Ref<wm::GameObject>> vCams;
    float beforeLeftArmLength = 0;
    float beforeRightArmLength = 0;
    /// The death was handled.
    bool dead = false;
    bool automaticFlag = false;
    bool automaticCoolTimeFlag = false;
    wm::Ref<wm::Transform> goalTrans;
    bool isForceActive = false;
    float forceTimer = 0;
    bool gliderActiveFlag = false;

    /// Called once by the level right after it created the character.
    void init(PlayerLevel* lv, Drumo::FullScreenInputHandler* ih,
              const std::vector<wm::Ref<wm::GameObject>>& vCams, wm::Transform* goalTrans);
    /// Points every camera at `target`.
    void SetCameraParameter();
    /// Shows skin `index`; a skin chosen in the menu (not restored by a level) puffs smoke.
    void SetSkin(int index, bool isLoadLevelSkin);
    /// The character's life state by name ("Alive", "Drowned", "Fallen"), for the run's log.
    const char* LifeStateName() const;

    /// Time scale 2 while button 0 is held, else 1; for binding to a control.
    void AccelerateMove();
    static float EaseOutQuad(float x);
    static wm::Vector3 RotateVector80Degrees(const wm::Vector3& v, const wm::Vector3& axis);
    /// `v` turned by `degrees` about the unit `axis`.
    static wm::Vector3 RotateAboutAxis(const wm::Vector3& v, const wm::Vector3& axis,
                                       float degrees);
    /// The drag `d` (normalised units) as the drag vector of the pull and the launch.
    wm::Vector2 CalculateD(wm::Vector2 d) const;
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
    void ForcePhase();
    void SetBlendTime(float seconds);
    void SetCameraActive(size_t index, bool on);
    wm::Vector2 PointerPosition() const;
    int SkinIndex() const;
    int Skinversion() const;
    int AutomaticPullVersion() const;

    // A release seen before the pending touch-down: it ends the hold before that one.
    bool releaseBeforeTap = false;
    wm::Vector2 tapPointer{0};
    wm::Vector2 releasePointer{0};
    wm::Vector2 releaseBeforeTapPointer{0};
};
