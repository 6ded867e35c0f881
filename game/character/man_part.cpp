/*
 * Collisions only add to `damage`; the break itself waits for ManualFixedUpdate. It leaves
 * `hasBroken` set, from which the character's step learns that the body must leave its list.
 */
#include "game/character/man_part.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/joint.h"
#include "game/character/rigidbody_event_notifier.h"

using namespace wm;

void ManPart::ManualFixedUpdate() {
    // Strictly greater: with a threshold of 10, one impact of 10 is summed but holds, and a second
    // makes 20 and breaks.
    if (damage > damageThreshold) BreakJoint();
}

void ManPart::OnCollisionEnter(const Collision& collision) {
    const Rigidbody* body = rb.Get();
    if (!body) return;
    // Speed counts squared: mass 2 at relative speed 3 gives 18.
    float impact = body->mass * Vec3::SqrMagnitude(collision.relativeVelocity);
    // Soft knocks never add up to a break: only a hard hit counts, and all of it.
    if (impact >= damageThreshold && !restrictBreak) damage += impact;
}

void ManPart::BreakJoint() {
    if (restrictBreak || hasBroken) return;
    if (auto* spring = GetComponent<SpringJoint>()) {
        Destroy(spring);
        if (GameObject* band = gom.Get()) band->SetActive(false);
    }
    if (auto* character = GetComponent<CharacterJoint>()) {
        Destroy(character);
        if (GameObject* band = gom.Get()) band->SetActive(false);
    }
    StartRoutine(SlowGameSpeed());
    OnRemoved();
    hasBroken = true;
}

Routine ManPart::SlowGameSpeed() {
    Time::timeScale = 0.1f;
    // Waits in real time, since 0.2 s of scaled time would last 2 s at scale 0.1.
    co_await WaitForSecondsRealtime(0.2f);
    Time::timeScale = 1;
}

void ManPart::OnRemoved() {
    gameObject().tag = "Untagged";
    if (RigidbodyEventNotifier* relay = notifier.Get()) Destroy(relay);
}

Rigidbody* ManPart::GetRigidbody() const {
    return GetComponent<Rigidbody>();
}

void ManPart::KeepJoint() {
    // Summed damage is kept, but no longer exceeds the limit. A direct call to BreakJoint still
    // breaks the part.
    damageThreshold = unbreakableThreshold;
}

void ManPart::RestrictBreak(bool restrict) {
    restrictBreak = restrict;
}

void ManPart::VisitFields(FieldVisitor& v) {
    v("damageThreshold", damageThreshold);
    v("gom", gom);
    v("notifier", notifier);
    v("rb", rb);
}
