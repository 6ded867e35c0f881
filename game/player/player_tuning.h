#pragma once
// The player controller's numbers, one group per section, read from the data asset
// "PlayerTuning" that the character template names. The defaults are the game's own values: a
// Player without an asset plays exactly as with the shipped one.

#include "engine/assets/data_asset.h"
#include "engine/core/math.h"

/// The finger's drag and the hold it drives.
struct PullTuning {
    /// Drags shorter than this (normalised units) are scaled down; longer ones have length
    /// `dragMax`.
    float dragMin = 0.4f;
    float dragMax = 1.0f;
    /// Share of the drag's depth that lifts the pull.
    float lift = 0.25f;
    /// A sideways pull in the air below this steers nothing.
    float airSteerMin = 0.01f;
    /// An arm longer than at the previous step by more than this keeps the pull sound going.
    float armGrowth = 0.01f;
    float soundMinVolume = -20;
    float soundMaxVolume = -15;
    float soundAttack = 0.05f;
    float soundRelease = 0.1f;
    float soundPitchMin = 0.7f;
    float soundPitchMax = 1.2f;
    /// An automatic pull starts only at a hip speed below this.
    float automaticMaxHipSpeed = 20;
    /// Seconds after a release before an automatic pull may start again.
    float automaticCoolTime = 1;

    void VisitFields(wm::FieldVisitor& v);
};

/// The launch, the hands letting go and the skins' force phases.
struct LaunchTuning {
    /// Launch vector per unit of jumpForce: (x · D.x, y · |D|, z · D.y), by skin row.
    wm::Vector3 plainRow{1.5f, 2, 1.5f};
    wm::Vector3 rocketRow{0.75f, 0.6f, 0.6f};
    wm::Vector3 gliderRow{0.6f, 3, 0.3f};
    float leaveHandsDelay = 0.12f;
    /// Seconds after a launch before the body parts may break again.
    float restrictBreakDelay = 0.5f;
    float flightDrag = 0.15f;
    float flightAngularDrag = 0.05f;
    /// Second stage: the launch scaled per axis, then by `secondStageScale`.
    wm::Vector3 secondStage{1.15f, 0.28f, 1.15f};
    float secondStageScale = 1.12f;
    /// Looking up, a second-stage depth below `climbBoostBelow` gains `climbBoost`.
    float climbBoostBelow = 20;
    float climbBoost = 20;
    /// Skin 1: a push of `rocketPush` times the launch velocity for this share of forceDuration,
    /// then the brake for the rest.
    float rocketPush = 6;
    float rocketPushShare = 0.8f;
    wm::Vector3 rocketBrake{-3, -9, -9};
    // Skin 2, in seconds of its phase; compared in double, so that a timer of exactly 0.2f (just
    // above 0.2) has left the wait.
    double gliderWait = 0.2;
    double gliderTakeOff = 0.4;
    double gliderEnd = 2.5;
    /// Degrees the launch velocity is turned about its level normal.
    float gliderTurn = 80;
    /// The glide's force factor: gliderForce - gliderForceFade · t.
    double gliderForce = 5;
    double gliderForceFade = 2;

    void VisitFields(wm::FieldVisitor& v);
};

/// The course probes; counts are of consecutive fixed steps.
struct ProbeTuning {
    /// Hits of the uphill probe after which the look-up camera may come (more than this).
    int uphillHits = 10;
    /// Misses of the air probe that end looking up (more than this).
    int airMisses = 5;
    /// Hits of the downhill probe from which a slope may bring the look-down camera.
    int downhillHits = 6;
    /// Degrees a downhill slope must exceed.
    float downhillMinAngle = 20;
    float downhillLength = 5;
    /// The backward probe that ends looking down: its length and the misses that end it.
    float backLength = 10;
    int backMisses = 6;
    /// Hits of a side-wall probe after which each further hit marks the wall (more than this).
    int wallHits = 10;

    void VisitFields(wm::FieldVisitor& v);
};

/// The slope cameras and the depth damping.
struct CameraTuning {
    /// Slopes of at least these many degrees take the steep camera.
    float lookUpSteepAngle = 15;
    float lookDownSteepAngle = 30;
    /// No look-up camera at this hip speed or more.
    float lookUpMaxHipSpeed = 20;
    /// Share of cameraMoveTime the blend to a look-down camera takes.
    float lookDownBlendShare = 0.5f;
    /// Depth damping of every camera while the hands hold the ground.
    float holdDepthDamping = 0.5f;
    /// Seconds each camera takes to lose that damping after a launch.
    float chaseSeconds = 0.5f;

    void VisitFields(wm::FieldVisitor& v);
};

/// Hard landings, the goal's fade and the end of a dead character's level.
struct CourseTuning {
    /// Landings faster than this throw dust and may sound.
    float hardLandingSpeed = 25;
    /// Game seconds between landing sounds at least.
    float landingSoundInterval = 0.3f;
    float landingSoundVolume = -10;
    float landingPitchMin = 0.7f;
    float landingPitchMax = 1.3f;
    /// Landing sounds "ground_0" to "ground_<count - 1>".
    int landingSoundCount = 5;
    /// Goal alpha while far away, and what it gains on the way to the goal.
    float goalFarAlpha = 0.2f;
    float goalFadeAlpha = 0.5f;
    /// Seconds from a death to telling the level: a fall, any other death.
    float fallDeathDelay = 2;
    float deathDelay = 1;

    void VisitFields(wm::FieldVisitor& v);
};

/// When the drag tutorial shows and hides.
struct TutorialTuning {
    /// Slower than this without a finger down counts as idle.
    float idleSpeed = 5;
    float idleSeconds = 4;
    /// The tutorial hides above this hip speed, or after a downward drag held this long, while
    /// the hips' depth speed is above `minDepthSpeed`.
    float fastSpeed = 50;
    float dragSeconds = 0.7f;
    float minDepthSpeed = -10;
    float hideSpeed = 0.2f;

    void VisitFields(wm::FieldVisitor& v);
};

class PlayerTuning final : public wm::DataAsset {
public:
    PullTuning pull;
    LaunchTuning launch;
    ProbeTuning probes;
    CameraTuning cameras;
    CourseTuning course;
    TutorialTuning tutorial;

    void VisitFields(wm::FieldVisitor& v) override;

    /// The values a Player uses without an asset.
    static const PlayerTuning& Defaults();
};
