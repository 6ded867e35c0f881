/*
 * Computes where a virtual camera stands, looks and how wide it sees, once per UpdateState call.
 * The follow step runs first and gives the position, the aim step then turns the camera from that
 * new position, and the result goes to the transform and to the state that brains blend. Damping
 * needs the goals of the previous call, so these are stored with two history flags; while a flag
 * is false, its step jumps straight to the goal.
 */
#include "engine/vcam/virtual_camera.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/vcam/camera_impulse.h"
#include "engine/vcam/damping.h"
#include "engine/vcam/vcam_system.h"

namespace wm {

CameraState Lerp(const CameraState& a, const CameraState& b, float t) {
    t = Mathf::Clamp01(t);
    return {Vec3::Lerp(a.position, b.position, t), Quat::Slerp(a.rotation, b.rotation, t),
            Mathf::Lerp(a.fieldOfView, b.fieldOfView, t)};
}

// Widens the vertical angle on views narrower than the reference, so that the horizontal extent
// stays the same. For 60 degrees, reference 16:9 and a square view, tan(30) * 1.778 = 1.026, which
// gives about 91.5 degrees. Wider views, and aspects that are not positive, return `fov`
// unchanged.
float FitFieldOfView(float fov, float referenceAspect, float aspect) {
    if (!(referenceAspect > 0) || !(aspect > 0) || aspect >= referenceAspect) return fov;
    double half = double(Mathf::Clamp(fov, 0.01f, 179.0f)) * 0.5 * M_PI / 180;
    double fitted = 2 * std::atan(std::tan(half) * double(referenceAspect) / double(aspect));
    return Mathf::Clamp(float(fitted * 180 / M_PI), 0.01f, 179.0f);
}

void FollowBody::VisitFields(FieldVisitor& v) {
    v("followOffset", followOffset);
    v("xDamping", xDamping);
    v("yDamping", yDamping);
    v("zDamping", zDamping);
}

void AimComposer::VisitFields(FieldVisitor& v) {
    v("horizontalDamping", horizontalDamping);
    v("verticalDamping", verticalDamping);
    v("screenPosition", screenPosition);
    v("softZone", softZone);
}

namespace {

constexpr double kMaxPitch = 89;  // degrees; straight up or down has no yaw

double TanHalfFov(float fov) {
    return std::tan(double(Mathf::Clamp(fov, 1.0f, 179.0f)) * 0.5 * M_PI / 180);
}

/// Yaw and pitch (Euler y and x, degrees) that show the direction `toTarget` at viewport point
/// `screen`, with no roll. False when the direction is too short to aim along.
bool AimAngles(const Vector3& toTarget, const Vector2& screen, float fov, float aspect,
               float currentYaw, float& yaw, float& pitch) {
    double len = glm::length(toTarget);
    if (!(len > 1e-4)) return false;
    double dx = toTarget.x / len, dy = toTarget.y / len, dz = toTarget.z / len;
    double tanV = TanHalfFov(fov);
    double tanH = tanV * aspect;
    // The target's direction seen from the camera, then the pitch that lifts it to the world
    // direction's height (yaw keeps heights), then the yaw that brings it round.
    double cx = (screen.x - 0.5) * 2 * tanH, cy = (screen.y - 0.5) * 2 * tanV, cz = 1;
    double r = std::hypot(cy, cz), length = std::sqrt(cx * cx + cy * cy + cz * cz);
    // Pitching by p gives the screen ray the height r * sin(atan2(cy, cz) - p), which must equal
    // dy * length; this is solved for p. At the screen centre it reduces to -asin(dy), so a target
    // above gives a negative pitch. The clamp covers heights that no pitch can reach.
    double p = std::atan2(cy, cz) - std::asin(std::clamp(dy * length / r, -1.0, 1.0));
    p = std::clamp(p, -kMaxPitch * M_PI / 180, kMaxPitch * M_PI / 180);
    double pz = cy * std::sin(p) + cz * std::cos(p);
    pitch = float(p * 180 / M_PI);
    // A target straight above or below has no heading, so the current yaw is kept instead of a
    // meaningless one.
    if (std::hypot(dx, dz) < 1e-6) {
        yaw = currentYaw;
        return true;
    }
    yaw = float((std::atan2(dx, dz) - std::atan2(cx, pz)) * 180 / M_PI);
    return true;
}

/// Half the soft zone as an angle from the screen position; infinite for 2 or more.
float SoftLimit(float zone, double tanHalf) {
    if (!(zone < 2)) return INFINITY;
    // At a 60 degree field of view a zone of 1 allows 30 degrees either way, and a zone of 0 pins
    // the camera to its goal.
    return float(std::atan(std::max(0.0f, zone) * tanHalf) * 180 / M_PI);
}

}  // namespace

// Makes the next UpdateState snap to its goals, as after a teleport, instead of gliding there.
void VirtualCamera::ResetDamping() {
    bodyHistory = false;
    aimHistory = false;
}

void VirtualCamera::UpdateState(float deltaTime, float aspect) {
    const float fov = FitFieldOfView(fieldOfView, referenceAspect, aspect);
    settledFrame = Time::frameCount;
    Transform& t = transform();

    FollowBody* body = GetComponent<FollowBody>();
    if (body && body->enabled() && follow) {
        Vector3 goal = follow->position() + body->followOffset;
        if (bodyHistory) {
            const float damping[3] = {body->xDamping, body->yDamping, body->zDamping};
            for (int i = 0; i < 3; ++i)
                position[i] = float(
                    vcam::Damp(position[i], lastGoalPosition[i], goal[i], damping[i], deltaTime));
        } else {
            position = goal;
        }
        lastGoalPosition = goal;
        bodyHistory = true;
    } else {
        // Without a follow target the transform is the input, so code may move the camera freely.
        // Dropping the history makes a later follow start at its goal.
        position = t.position();
        bodyHistory = false;
    }

    Quaternion rotation = t.rotation();
    AimComposer* aim = GetComponent<AimComposer>();
    float goalYaw = 0, goalPitch = 0;
    if (aim && aim->enabled() && lookAt &&
        AimAngles(lookAt->position() - position, aim->screenPosition, fov, aspect, yaw, goalYaw,
                  goalPitch)) {
        if (aimHistory) {
            // Angles taken next to the last goal, so that turning never goes the long way round.
            float cur = lastGoalYaw + Mathf::DeltaAngle(lastGoalYaw, yaw);
            // With a last goal of 170 and a new one of -170, the difference is 20 and `next`
            // becomes 190, so the camera turns 20 degrees on rather than 340 back.
            float next = lastGoalYaw + Mathf::DeltaAngle(lastGoalYaw, goalYaw);
            yaw = float(vcam::Damp(cur, lastGoalYaw, next, aim->horizontalDamping, deltaTime));
            pitch =
                float(vcam::Damp(pitch, lastGoalPitch, goalPitch, aim->verticalDamping, deltaTime));
            double tanV = TanHalfFov(fov);
            float yawLimit = SoftLimit(aim->softZone.x, tanV * aspect);
            float pitchLimit = SoftLimit(aim->softZone.y, tanV);
            // However slow the damping, the camera may trail the goal by no more than the soft
            // zone's angle.
            yaw = next + Mathf::Clamp(yaw - next, -yawLimit, yawLimit);
            pitch = goalPitch + Mathf::Clamp(pitch - goalPitch, -pitchLimit, pitchLimit);
        } else {
            yaw = goalYaw;
            pitch = goalPitch;
        }
        lastGoalYaw = goalYaw;
        lastGoalPitch = goalPitch;
        aimHistory = true;
        rotation = Quat::Euler(pitch, yaw, 0);
    } else {
        aimHistory = false;
    }

    t.SetPositionAndRotation(position, rotation);
    state.position = position;
    state.rotation = rotation;
    state.fieldOfView = fov;
    // The shake is added after the transform is written. A camera without a follow target reads
    // its position back from there, so a shake stored in it would add up frame after frame.
    auto* listener = GetComponent<CameraImpulseListener>();
    if (listener && listener->enabled())
        if (auto* system = scene().FindSubsystem<VirtualCameraSystem>())
            state.position += system->ImpulseDisplacement(Time::timeAsDouble) * listener->gain;
}

// Gives State() a usable value before the first UpdateState.
void VirtualCamera::Awake() {
    state.position = transform().position();
    state.rotation = transform().rotation();
    state.fieldOfView = fieldOfView;
}

// If the camera settled in frame 99 and is enabled in frame 100, the history survives; if it last
// settled in frame 98, it is dropped.
void VirtualCamera::OnEnable() {
    // A camera that settled last frame (kept up while blending out) carries on where it was.
    if (settledFrame < Time::frameCount - 1) ResetDamping();
    scene().GetSubsystem<VirtualCameraSystem>().AddCamera(*this);
}

void VirtualCamera::OnDisable() {
    if (auto* system = scene().FindSubsystem<VirtualCameraSystem>()) system->RemoveCamera(*this);
}

void VirtualCamera::VisitFields(FieldVisitor& v) {
    v("priority", priority);
    v("follow", follow);
    v("lookAt", lookAt);
    v("fieldOfView", fieldOfView);
    v("referenceAspect", referenceAspect);
}

}  // namespace wm
