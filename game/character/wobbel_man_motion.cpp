// Forces, launches, caps and holds on the body as a whole.

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "game/character/wobbel_man.h"
#include "game/context/game_context.h"

using namespace wm;

// Draws the body out along z: the head goes up and forward while the lower legs are pulled back.
// Once the head is off rigidbodyList, the torso takes its share of the pull.
void WobbelMan::PullHead() {
    Rigidbody* top = IsListed(head.Get()) ? head.Get() : body.Get();
    if (top) top->AddForce(Vector3(0, float(pullHeadForce), float(pullForce)));
    // The casts come before the divisions, so int tuning values lose no fraction. With 50 and 200
    // each lower leg gets (0, 5, -40) against the head's (0, 50, 200).
    Vector3 legPull(0, float(pullHeadForce) / 10, -float(pullForce) / 5);
    if (leftLeg) leftLeg->AddForce(legPull);
    if (rightLeg) rightLeg->AddForce(legPull);
}

void WobbelMan::DragBackward(const Vector3& pos) {
    // The pull counts 600-fold while handsOnGround holds; otherwise the raw vector is applied, too
    // weak to haul the body.
    Vector3 f = handsOnGround ? pos * 600.0f : pos;
    bool left = IsListed(leftLeg.Get());
    bool right = IsListed(rightLeg.Get());
    if (left && right) {
        // With a hand lost the pelvis takes f once, half the total of the two-leg case, where each
        // leg takes f.
        if (destroyedLeftHand || destroyedRightHand) {
            hips->AddForce(f);
        } else {
            leftLeg->AddForce(f);
            rightLeg->AddForce(f);
        }
    } else if (left) {
        leftLeg->AddForce(f);
    } else if (right) {
        rightLeg->AddForce(f);
    } else {
        hips->AddForce(f);
    }
    // The force above acts on each call, but the set-up below runs once per pull, until the flag
    // is cleared.
    if (hasSetDragAndFriction) return;
    ChangeDrag(5);
    ChangeAngularDrag(5);
    EliminatePhysicsMaterialsFriction();
    LockLegs();
    hasSetDragAndFriction = true;
}

void WobbelMan::ChangeDrag(float drag) {
    for (Rigidbody* rb : {leftForearm.Get(), leftArm.Get(), rightForearm.Get(), rightArm.Get()})
        if (rb) rb->drag = drag;
}

void WobbelMan::ChangeAngularDrag(float drag) {
    for (Rigidbody* rb : {leftForearm.Get(), leftArm.Get(), rightForearm.Get(), rightArm.Get()})
        if (rb) rb->angularDrag = drag;
}

namespace {

void SetFriction(const std::vector<Ref<Rigidbody>>& bodies, float dynamic, float fixed) {
    for (const Ref<Rigidbody>& rb : bodies) {
        if (!rb) continue;
        // The collider's own material: the template gives every part one of its own.
        if (auto* collider = rb->GetComponent<Collider>()) {
            PhysicMaterial& m = collider->material();
            m.dynamicFriction = dynamic;
            m.staticFriction = fixed;
        }
    }
}

}  // namespace

// Works on the attached bodies, so a part that has left rigidbodyList keeps the friction it had.
void WobbelMan::EliminatePhysicsMaterialsFriction() {
    SetFriction(rigidbodyList, 0, 0);
}

void WobbelMan::SetPhysicsMaterialsFriction() {
    SetFriction(rigidbodyList, 0.3f, 0.8f);
}

// Snaps thighs and lower legs back to the rest pose, then freezes the lower legs about Y alone,
// leaving them free to turn about X and Z.
void WobbelMan::LockLegs() {
    leftThigh->transform().SetLocalRotation(initLeftThighQuat);
    leftLeg->transform().SetLocalRotation(initLeftLegQuat);
    rightThigh->transform().SetLocalRotation(initRightThighQuat);
    rightLeg->transform().SetLocalRotation(initRightLegQuat);
    leftLeg->constraints = RigidbodyConstraints::FreezeRotationY;
    rightLeg->constraints = RigidbodyConstraints::FreezeRotationY;
}

void WobbelMan::UnlockLegs() {
    leftLeg->constraints = RigidbodyConstraints::None;
    rightLeg->constraints = RigidbodyConstraints::None;
}

void WobbelMan::Jump01(const Vector3& jumpDir) {
    if (CheckForceActiveFlag()) {
        Rigidbody* top = IsListed(head.Get()) ? head.Get() : body.Get();
        top->SetVelocity(jumpDir);
    }
    BoostVelocity(1.36f);
}

// Scales what each attached body already has, so a resting body stays at rest and repeated calls
// compound.
void WobbelMan::BoostVelocity(float boostSpeed) {
    if (!handsOnGround) return;
    for (const Ref<Rigidbody>& rb : rigidbodyList)
        if (rb) rb->SetVelocity(rb->velocity() * boostSpeed);
}

// Replaces velocities instead of adding to them, so the first stage's boost is overwritten on
// these seven bodies, while the arms keep theirs.
void WobbelMan::Jump02(const Vector3& jumpDir) {
    if (!CheckForceActiveFlag()) return;
    for (const Ref<Rigidbody>* rb :
         {&head, &body, &hips, &leftThigh, &leftLeg, &rightThigh, &rightLeg})
        if (*rb) (*rb)->SetVelocity(jumpDir);
}

void WobbelMan::MoveInTheAir(const Vector3& pos, int skinIndex) {
    // VelocityChange ignores mass and adds up over calls: a pos.x of 0.5 adds 1 to the sideways
    // speed each time.
    hips->AddForce(Vector3(2 * pos.x, 0, 0), ForceMode::VelocityChange);
    const AbTests* ab = GameContext::AbTests();
    if (skinIndex != 0 && ab && ab->Skinversion() >= 1) ResetRestrictingRotation();
}

bool WobbelMan::MoveInTheAirRecommended() const {
    Vector3 v = GetHipVelocity();
    return !hipsNearGround && v.y < 1 && v.z > 15;
}

// Caps the rise alone: (0, 70, 20) becomes (0, 50, 20), while a fall of any speed passes
// unchanged.
void WobbelMan::RestrictVerticalVelopcity() {
    Vector3 v = hips->velocity();
    if (v.y <= float(maxVelocityY)) return;
    v.y = float(maxVelocityY);
    hips->SetVelocity(v);
}

Routine WobbelMan::RestrictHipRotate() {
    // The routine works on this local copy and touches no member after it, and it tests the copy
    // again after each wait because the pelvis may be gone by then.
    Ref<Rigidbody> pelvis = hips;
    if (!pelvis) co_return;
    const Quaternion held = pelvis->transform().localRotation();
    float elapsed = 0;
    while (elapsed < 0.5f) {
        elapsed += Time::deltaTime;
        pelvis->transform().SetLocalRotation(held);
        co_await NextFrame();
        if (!pelvis) co_return;
    }
    // This freeze outlasts the routine; ResetRestrictingRotation lifts it.
    pelvis->constraints =
        RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ;
    co_await NextFrame();
}

void WobbelMan::ResetRestrictingRotation() {
    if (hips) hips->constraints = RigidbodyConstraints::None;
}

// Acceleration mode leaves mass out, so pelvis and torso gain speed alike.
void WobbelMan::AddForceHips(const Vector3& force) {
    hips->AddForce(force, ForceMode::Acceleration);
    body->AddForce(force, ForceMode::Acceleration);
}

// Loosens in stages: all axes frozen for a second, then Y and Z, then Y, then none. Invoke finds
// the next step by its string, so renaming a step means changing that string too.
void WobbelMan::RestrictRotate() {
    hips->constraints = RigidbodyConstraints::FreezeRotation;
    hips->angularDrag *= 1000;
    body->angularDrag *= 1000;
    Invoke("RestrictRotate2", 1);
}

void WobbelMan::RestrictRotate2() {
    hips->constraints =
        RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ;
    Invoke("RestrictRotation3", 1);
}

void WobbelMan::RestrictRotation3() {
    // Undoes the factor of 1000 from the first step: an angular drag of 0.05 went to 50 and
    // returns to about 0.05.
    hips->angularDrag *= 0.001f;
    body->angularDrag *= 0.001f;
    hips->constraints = RigidbodyConstraints::FreezeRotationY;
    Invoke("ResetRestrictingRotation", 1);
}

Vector3 WobbelMan::GetHipVelocity() const {
    return hips ? hips->velocity() : Vec3::zero;
}

Vector3 WobbelMan::GetHipPosition() const {
    return hips ? hips->transform().position() : transform().position();
}
