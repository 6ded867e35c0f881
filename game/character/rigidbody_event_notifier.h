#pragma once
// Relays a body part's contacts to the handlers wired in the character template.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/physics/collider.h"

/// Its argument is the contact record, valid during the call only.
using CollisionEvent = wm::Event<const wm::Collision&>;
/// Its argument is the other collider.
using ColliderEvent = wm::Event<wm::Collider*>;

class RigidbodyEventNotifier final : public wm::Component {
public:
    // Scene-set events.
    CollisionEvent onCollisionEnter;
    ColliderEvent onTriggerEnter;
    ColliderEvent onTriggerExit;

    /// Silent once the part on this object has broken.
    void OnCollisionEnter(const wm::Collision& collision) override;
    void OnTriggerEnter(wm::Collider& other) override;
    void OnTriggerExit(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
