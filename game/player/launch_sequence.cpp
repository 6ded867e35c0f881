/*
 * Computes and applies a launch in two stages, then runs the timed forces of skins 1 and 2. Aim
 * stores `force_`, Fire applies it and schedules the hands' release by name, and LeaveHands
 * derives `velocity_` from it for the second stage. ForcePhase then reads that velocity on each
 * fixed step while `isForceActive_` is set. `hasForce_` marks the hold as launched until Arm
 * clears it.
 */
#include "game/player/launch_sequence.h"

#include "engine/core/component.h"
#include "engine/core/time.h"
#include "game/character/wobbel_man.h"
#include "game/player/player_math.h"

using namespace wm;
using player_math::NormalizedOrZero;
using player_math::RotateAboutAxis;

void LaunchSequence::Aim(Vector2 D, float jumpForce, int skin, bool plain, bool lookingUp,
                         float groundAngle, const LaunchTuning& tuning) {
    const float length = glm::length(D);
    const float jf = jumpForce;
    const Vector3* row = plain       ? &tuning.plainRow
                         : skin == 1 ? &tuning.rocketRow
                         : skin == 2 ? &tuning.gliderRow
                                     : nullptr;
    // Height comes from the length of the drag, not its direction. With a row of (1, 1, 1), a
    // jumpForce of 10 and D = (0.3, 0.4), the length is 0.5 and the vector (3, 5, 4).
    if (row) force_ = {row->x * D.x * jf, row->y * length * jf, row->z * D.y * jf};
    if (lookingUp) force_ = RotateAboutAxis(force_, Vec3::right, -groundAngle);
    // Comes after the tilt, which can itself change the sign of z.
    if (force_.z < 0) force_.z = 0;
}

void LaunchSequence::Fire(Component& owner, WobbelMan& man, int skin, bool plain,
                          const LaunchTuning& tuning) {
    // Cleared before the scheduling, because the delayed "RestrictBreak" reads it to learn whether
    // the hands have let go since this launch.
    hasLeaveHands_ = false;
    man.RestrictBreak(false);
    if (skin != 0) owner.StartRoutine(man.RestrictHipRotate());
    if (plain || skin == 1 || skin == 2) {
        man.Jump01(force_);
        // Found by name in the owner's invoke table, so the owner has to list both this and
        // "RestrictBreak".
        owner.Invoke("LeaveHands", tuning.leaveHandsDelay);
    }
    owner.Invoke("RestrictBreak", tuning.restrictBreakDelay);
    hasForce_ = true;
}

void LaunchSequence::LeaveHands(WobbelMan& man, int skin, bool plain, bool lookingUp,
                                const LaunchTuning& tuning) {
    man.ReleaseHands();
    man.hasSetDragAndFriction = false;
    man.ChangeDrag(tuning.flightDrag);
    man.ChangeAngularDrag(tuning.flightAngularDrag);
    man.SetPhysicsMaterialsFriction();
    man.UnlockLegs();
    if (plain || skin == 1 || skin == 2) {
        man.Jump01(force_);
        // Kept in the member because ForcePhase goes on using it as the direction and size of its
        // pushes.
        velocity_ = JumpVelocity(force_, lookingUp, tuning);
        man.Jump02(velocity_);
        if (!plain) isForceActive_ = man.CheckForceActiveFlag();
    }
    hasLeaveHands_ = true;
}

Vector3 LaunchSequence::JumpVelocity(const Vector3& f, bool lookingUp, const LaunchTuning& tuning) {
    const Vector3& s = tuning.secondStage;
    const float k = tuning.secondStageScale;
    float z = f.z * s.z;
    // The limit is tested before the common scale `k`. With a limit of 10 and a boost of 5, a z of
    // 8 becomes 13, while 10 stays 10.
    if (lookingUp && z < tuning.climbBoostBelow) z = z + tuning.climbBoost;
    return {(f.x * s.x) * k, (f.y * s.y) * k, z * k};
}

void LaunchSequence::ForcePhase(WobbelMan& man, int skin, float forceDuration,
                                const LaunchTuning& tuning) {
    const Vector3 v = velocity_;
    switch (skin) {
        case 1: {
            // With a `forceDuration` of 1 and a share of 0.6, the push lasts until 0.6 and the
            // brake until 1; then the phase ends and the timer is back at 0 for the next launch.
            float t = forceTimer_;
            if (t < forceDuration * tuning.rocketPushShare)
                man.AddForceHips(tuning.rocketPush * v);
            else if (t < forceDuration)
                man.AddForceHips(tuning.rocketBrake * v);
            else {
                isForceActive_ = false;
                forceTimer_ = 0;
                return;
            }
            forceTimer_ += Time::fixedDeltaTime;
            break;
        }
        case 2: {
            double t = forceTimer_;
            if (t < tuning.gliderWait) {
            } else if (t < tuning.gliderTakeOff) {
                // From here on, ground contact may end the phase; see OnGround.
                gliderActiveFlag_ = true;
            } else if (t < tuning.gliderEnd) {
                // Horizontal and at right angles to the flight: v = (0, 5, 10) gives the axis (1,
                // 0, 0), so the turn changes the pitch and not the heading.
                Vector3 axis = NormalizedOrZero({v.z, 0, -v.x});
                // The fade counts from the start of the phase, wait included: a force of 2 and a
                // fade of 0.5 leave 1.5 at t = 1.
                man.AddForceHips(RotateAboutAxis(v, axis, tuning.gliderTurn) *
                                 float(tuning.gliderForce - tuning.gliderForceFade * t));
            } else {
                forceTimer_ = 0;
                isForceActive_ = false;
                return;
            }
            forceTimer_ += Time::fixedDeltaTime;
            break;
        }
        default:
            break;
    }
}

void LaunchSequence::OnGround(int skin) {
    // Without the take-off flag, a touch of the ground during the wait would cancel the glide
    // before it began.
    if (skin == 2 && gliderActiveFlag_) {
        isForceActive_ = false;
        forceTimer_ = 0;
        gliderActiveFlag_ = false;
    }
}

void LaunchSequence::SetForcePhase(bool active, const Vector3& v, float seconds,
                                   bool gliderStarted) {
    // ForcePhase compares `seconds` with the skin's limits, so a time past the end stops the phase
    // on its next step.
    isForceActive_ = active;
    velocity_ = v;
    forceTimer_ = seconds;
    gliderActiveFlag_ = gliderStarted;
}
