/*
 * Bridges a game object to its Bullet body. While `state` is set, reads and writes go to that
 * body; without it, velocities rest in `savedVelocity` and `savedAngularVelocity`, and positions
 * come from the transform. Vectors and rotations handed in are checked for finiteness before they
 * are stored or passed on. Forces, accelerations and move targets are collected in `state`, while
 * impulses and velocity changes alter the body's velocity at once. Calls that change motion also
 * wake the body, except the two moves, which only record their target.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/world_internal.h"

namespace wm {

using detail::FromBt;
using detail::ToBt;

namespace {
// Turns away NaN and infinity, which would otherwise spread from one body through the solver to
// whatever it touches.
bool Usable(const Vector3& v, const Rigidbody& rb, const char* what) {
    if (Vec3::IsFinite(v)) return true;
    Log::Errorf("Rigidbody on '{}': {} is not finite; ignored", rb.gameObject().name, what);
    return false;
}

// The freezes as the fields hold them now, not as the last step synced them: a body freed and
// struck in one go moves at once.
btVector3 LinearFactor(RigidbodyConstraints c) {
    return {HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
            HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
            HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f};
}
btVector3 AngularFactor(RigidbodyConstraints c) {
    return {HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
            HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
            HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f};
}
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // The world must not keep a reference to a destroyed component, so one that still has a state
    // is removed here.
    if (state) state->world->Remove(*this);
}

void Rigidbody::OnEnable() {
    scene().GetSubsystem<PhysicsWorld>().Add(*this);
}
void Rigidbody::OnDisable() {
    if (state) state->world->Remove(*this);
}
void Rigidbody::OnDestroy() {
    OnDisable();
}

// Only settings are visited; current and saved velocities are left out, so a visitor neither sees
// nor restores motion.
void Rigidbody::VisitFields(FieldVisitor& v) {
    v("mass", mass);
    v("drag", drag);
    v("angularDrag", angularDrag);
    v("useGravity", useGravity);
    v("isKinematic", isKinematic);
    v("constraints", constraints);
    v("interpolation", interpolation);
    v("collisionDetectionMode", collisionDetectionMode);
    v("maxAngularVelocity", maxAngularVelocity);
    v("maxDepenetrationVelocity", maxDepenetrationVelocity);
    v("sleepSpeed", sleepSpeed);
    v("sleepTime", sleepTime);
}

Vector3 Rigidbody::velocity() const {
    return state ? FromBt(state->body->getLinearVelocity()) : savedVelocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!Usable(v, *this, "velocity")) return;
    if (!state) {
        savedVelocity = v;
        return;
    }
    if (state->kinematic) return;
    state->body->setLinearVelocity(ToBt(v));
    // Setting a velocity does not wake a sleeping Bullet body, which would stay put without this.
    state->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return state ? FromBt(state->body->getAngularVelocity()) : savedAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!Usable(w, *this, "angular velocity")) return;
    if (!state) {
        savedAngularVelocity = w;
        return;
    }
    if (state->kinematic) return;
    // Limits the speed but keeps the axis: with a limit of 7, (0, 14, 0) becomes (0, 7, 0). A
    // negative limit counts as zero.
    Vector3 clamped = Vec3::ClampMagnitude(w, std::max(0.0f, maxAngularVelocity));
    state->body->setAngularVelocity(ToBt(clamped));
    state->body->activate(true);
}

Vector3 Rigidbody::position() const {
    // Bullet places a body by its centre of mass, so the object's own position is taken from
    // `ObjectPose` instead; compare `worldCenterOfMass`.
    return state ? FromBt(state->ObjectPose().getOrigin()) : transform().position();
}

Quaternion Rigidbody::rotation() const {
    return state ? glm::normalize(FromBt(state->ObjectPose().getRotation()))
                 : transform().rotation();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    return state ? FromBt(state->body->getCenterOfMassPosition()) : transform().position();
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
    if (!state) return savedVelocity;
    btRigidBody& rb = *state->body;
    // Bullet expects the offset from the centre of mass, in world axes, and adds spin × offset to
    // the linear velocity. Spin (0, 0, 2) at offset (1, 0, 0) adds (0, 2, 0).
    return FromBt(rb.getVelocityInLocalPoint(ToBt(p) - rb.getCenterOfMassPosition()));
}

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    // Either flag is enough to refuse: the field may have changed since `state->kinematic` was
    // set.
    if (!Usable(f, *this, "force") || !state || state->kinematic || isKinematic) return;
    btRigidBody& rb = *state->body;
    btVector3 v = ToBt(f);
    switch (mode) {
        case ForceMode::Force:
            state->force += v;
            break;
        case ForceMode::Acceleration:
            state->accel += v;
            break;
        case ForceMode::Impulse:
            // With mass 2 and Y frozen, an impulse of (4, 6, 0) adds (2, 0, 0).
            rb.setLinearVelocity(rb.getLinearVelocity() +
                                 v * LinearFactor(constraints) / state->mass);
            break;
        case ForceMode::VelocityChange:
            rb.setLinearVelocity(rb.getLinearVelocity() + v * LinearFactor(constraints));
            break;
    }
    rb.activate(true);
}

void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    if (!Usable(t, *this, "torque") || !state || state->kinematic || isKinematic) return;
    btRigidBody& rb = *state->body;
    btVector3 v = ToBt(t);
    switch (mode) {
        case ForceMode::Force:
            state->torque += v;
            break;
        case ForceMode::Acceleration:
            state->angularAccel += v;
            break;
        case ForceMode::Impulse:
            // The freeze is applied after the inertia tensor, which can mix axes: masking the
            // torque first could still leave spin about a frozen one.
            rb.setAngularVelocity(rb.getAngularVelocity() +
                                  (rb.getInvInertiaTensorWorld() * v) * AngularFactor(constraints));
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + v * AngularFactor(constraints));
            break;
    }
    rb.activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
    // Both vectors are checked before anything is applied, so a bad position cannot leave the push
    // without its torque.
    if (!Usable(f, *this, "force") || !Usable(p, *this, "position")) return;
    if (!state || state->kinematic || isKinematic) return;
    Vector3 arm = p - FromBt(state->body->getCenterOfMassPosition());
    // Mass-free modes act on a unit-mass equivalent: scale to a force, then share out.
    bool massFree = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
    // With mass 2, a velocity change of (0, 3, 0) becomes an impulse of (0, 6, 0), which
    // `AddForce` divides back to 3. At arm (1, 0, 0) the torque impulse is (0, 0, 6).
    Vector3 force = massFree ? f * state->mass : f;
    ForceMode asForce = mode == ForceMode::Acceleration     ? ForceMode::Force
                        : mode == ForceMode::VelocityChange ? ForceMode::Impulse
                                                            : mode;
    AddForce(force, asForce);
    AddTorque(Vec3::Cross(arm, force), asForce);
}

void Rigidbody::MovePosition(const Vector3& p) {
    if (!Usable(p, *this, "target position")) return;
    if (!state) {
        transform().SetPosition(p);
        return;
    }
    // The body does not move yet, and a second call while the target is pending replaces the
    // first.
    state->hasMovePosition = true;
    state->movePosition = ToBt(p);
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    // A quaternion of almost no length has no direction to normalize; other lengths are accepted
    // and scaled to one.
    if (!Quat::IsFinite(q) || glm::length(q) < 1e-6f) {
        Log::Errorf("Rigidbody on '{}': target rotation is not usable; ignored", gameObject().name);
        return;
    }
    if (!state) {
        transform().SetRotation(glm::normalize(q));
        return;
    }
    state->hasMoveRotation = true;
    state->moveRotation = ToBt(glm::normalize(q));
}

bool Rigidbody::IsSleeping() const {
    return state && !state->body->isActive();
}

void Rigidbody::WakeUp() {
    if (state) state->body->activate(true);
}

void Rigidbody::Sleep() {
    if (!state || state->kinematic) return;
    // Velocities are cleared first, or the body would resume its old motion when woken.
    state->body->setLinearVelocity(btVector3(0, 0, 0));
    state->body->setAngularVelocity(btVector3(0, 0, 0));
    state->body->setActivationState(ISLAND_SLEEPING);
}

Vector3 Rigidbody::renderPosition() const {
    if (!state || interpolation != RigidbodyInterpolation::Interpolate)
        return transform().position();
    float t = state->world->interpolationAlpha();
    // Blends between two known poses, so drawing trails the physics by up to a step: from 2 to 4
    // at alpha 0.25 gives 2.5.
    return state->prevPosition + (state->currPosition - state->prevPosition) * t;
}

Quaternion Rigidbody::renderRotation() const {
    if (!state || interpolation != RigidbodyInterpolation::Interpolate)
        return transform().rotation();
    float t = state->world->interpolationAlpha();
    // Uses the same alpha as `renderPosition`, which keeps turn and travel in step within a frame.
    return Quat::Slerp(state->prevRotation, state->currRotation, t);
}

}  // namespace wm
