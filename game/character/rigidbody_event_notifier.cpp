/*
 * Passes an object's physics callbacks on to its events; collisions are filtered by the part's
 * state, while trigger contacts always go through.
 */
#include "game/character/rigidbody_event_notifier.h"

#include "engine/core/game_object.h"
#include "game/character/man_part.h"

using namespace wm;

void RigidbodyEventNotifier::OnCollisionEnter(const Collision& collision) {
    // An object without a ManPart is never silenced.
    if (const ManPart* part = GetComponent<ManPart>(); part && part->hasBroken) return;
    onCollisionEnter.Invoke(collision);
}

void RigidbodyEventNotifier::OnTriggerEnter(Collider& other) {
    onTriggerEnter.Invoke(&other);
}

void RigidbodyEventNotifier::OnTriggerExit(Collider& other) {
    onTriggerExit.Invoke(&other);
}

void RigidbodyEventNotifier::VisitFields(FieldVisitor& v) {
    v("onCollisionEnter", onCollisionEnter);
    v("onTriggerEnter", onTriggerEnter);
    v("onTriggerExit", onTriggerExit);
}
