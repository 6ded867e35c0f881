#include "game/character/rigidbody_event_notifier.h"
void RigidbodyEventNotifier::OnCollisionEnter(const wm::Collision&) {}
void RigidbodyEventNotifier::OnTriggerEnter(wm::Collider&) {}
void RigidbodyEventNotifier::OnTriggerExit(wm::Collider&) {}
void RigidbodyEventNotifier::VisitFields(wm::FieldVisitor&) {}
