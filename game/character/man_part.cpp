#include "game/character/man_part.h"
void ManPart::ManualFixedUpdate() {}
void ManPart::BreakJoint() {}
wm::Routine ManPart::SlowGameSpeed() {
    co_return;
}
void ManPart::OnRemoved() {}
wm::Rigidbody* ManPart::GetRigidbody() const {
    return rb.Get();
}
void ManPart::KeepJoint() {
    damageThreshold = unbreakableThreshold;
}
void ManPart::RestrictBreak(bool r) {
    restrictBreak = r;
}
void ManPart::OnCollisionEnter(const wm::Collision&) {}
void ManPart::VisitFields(wm::FieldVisitor&) {}
