#include "game/character/wobbel_man.h"

#include "engine/core/transform.h"
#include "game/character/hip.h"
#include "game/character/man_part.h"

using namespace wm;

// Bodies follow; this first cut only gives the interface.
float WobbelMan::leftArmLength() const {
    return 0;
}
float WobbelMan::rightArmLength() const {
    return 0;
}
void WobbelMan::FixOneArm() {}
void WobbelMan::SetSpringJointParameter() {}
Transform* WobbelMan::FindInnerNode(Transform* root, int) {
    return root;
}
void WobbelMan::UpdateRigidbodyList() {}
void WobbelMan::RestrictBreak(bool) {}
void WobbelMan::CheckLeftHandsOnGround() {}
void WobbelMan::CheckRightHandsOnGround() {}
void WobbelMan::UpdateArmDir() {}
void WobbelMan::KeepAwayHand() {}
void WobbelMan::DisplayGrabEffect(const std::shared_ptr<Template>&) {}
Routine WobbelMan::ChangeRightHandSize() {
    co_return;
}
Routine WobbelMan::ChangeLeftHandSize() {
    co_return;
}
void WobbelMan::FixHands() {}
void WobbelMan::FixedHandsRotation() {}
void WobbelMan::ReleaseHands() {}
void WobbelMan::ResetSpringForce() {}
void WobbelMan::IncreaseSpringForce() {}
void WobbelMan::ResetEffectFlag() {}
void WobbelMan::DownHands() {}
void WobbelMan::CalmArms() {}
void WobbelMan::PullHead() {}
void WobbelMan::DragBackward(const Vector3&) {}
void WobbelMan::ChangeDrag(float) {}
void WobbelMan::ChangeAngularDrag(float) {}
void WobbelMan::EliminatePhysicsMaterialsFriction() {}
void WobbelMan::SetPhysicsMaterialsFriction() {}
void WobbelMan::LockLegs() {}
void WobbelMan::UnlockLegs() {}
void WobbelMan::Jump01(const Vector3&) {}
void WobbelMan::Jump02(const Vector3&) {}
void WobbelMan::BoostVelocity(float) {}
void WobbelMan::MoveInTheAir(const Vector3&, int) {}
bool WobbelMan::MoveInTheAirRecommended() const {
    return false;
}
void WobbelMan::RestrictVerticalVelopcity() {}
Routine WobbelMan::RestrictHipRotate() {
    co_return;
}
void WobbelMan::ResetRestrictingRotation() {}
void WobbelMan::AddForceHips(const Vector3&) {}
void WobbelMan::RestrictRotate() {}
void WobbelMan::RestrictRotate2() {}
void WobbelMan::RestrictRotation3() {}
Vector3 WobbelMan::GetHipVelocity() const {
    return Vector3(0);
}
Vector3 WobbelMan::GetHipPosition() const {
    return transform().position();
}
void WobbelMan::init() {}
PlayerState WobbelMan::State() const {
    return hip ? hip->State() : PlayerState::Alive;
}
bool WobbelMan::IsDead() const {
    return hip && hip->IsDead();
}
bool WobbelMan::CheckGoal() {
    return goal;
}
bool WobbelMan::CheckBodyNearGround() const {
    return false;
}
void WobbelMan::CheckHipsNearGround() {}
void WobbelMan::CheckClick(bool) {}
void WobbelMan::CheckWallFlag(bool, bool, float) {}
bool WobbelMan::CheckForceActiveFlag() const {
    return false;
}
void WobbelMan::CheckDead() {}
void WobbelMan::DrownInWater() {}
void WobbelMan::ShowSkinSmogEffect() {}
void WobbelMan::Awake() {}
void WobbelMan::FixedUpdate() {}
void WobbelMan::VisitFields(FieldVisitor&) {}
const InvokeTable* WobbelMan::GetInvokeTable() const {
    return nullptr;
}
Routine WobbelMan::ChangeHandSize(Rigidbody*, bool&) {
    co_return;
}
void WobbelMan::OrientHand(Rigidbody*, Rigidbody*, const Quaternion&, float) {}
bool WobbelMan::IsListed(const Rigidbody*) const {
    return false;
}
void WobbelMan::Unlist(const Rigidbody*) {}
ManPart* WobbelMan::FindPart(std::string_view) const {
    return nullptr;
}
void WobbelMan::KeepArmChain(bool) {}
GameObject* WobbelMan::CreateFixPoint(const char*, Rigidbody*) {
    return nullptr;
}
