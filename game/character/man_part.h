#pragma once
// One of the character's thirteen body parts: sums the hard impacts it takes and, past its
// threshold, breaks the joints that hold it to the body.

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

class RigidbodyEventNotifier;

class ManPart final : public wm::Component {
public:
    /// What KeepJoint sets: no impact reaches it.
    static constexpr float unbreakableThreshold = 1.0e12f;

    // Scene-set fields.
    /// Impacts below it are ignored; damage above it breaks the part.
    float damageThreshold = 0;
    /// The stretch band that ends at this part; hidden when the part breaks. Optional.
    wm::Ref<wm::GameObject> gom;
    /// The part's contact relay; removed when the part is detached. Optional.
    wm::Ref<RigidbodyEventNotifier> notifier;
    wm::Ref<wm::Rigidbody> rb;

    // State.
    float damage = 0;
    bool hasBroken = false;
    /// Taken out of the character's list of attached bodies.
    bool hasRemoved = false;
    /// While set the part takes no damage and cannot break.
    bool restrictBreak = false;

    /// The character's step calls it: breaks the part once damage exceeds the threshold.
    void ManualFixedUpdate();
    /// Destroys the part's own spring and character joints, slows the game for a moment and
    /// detaches the part. Nothing while restrictBreak is set or once broken.
    void BreakJoint();
    /// Time scale 0.1 for 0.2 s of real time, then 1.
    wm::Routine SlowGameSpeed();
    /// No longer counts as the player: untagged, relay destroyed.
    void OnRemoved();
    /// The body on the part's own object.
    wm::Rigidbody* GetRigidbody() const;
    void KeepJoint();
    void RestrictBreak(bool restrict);

    void OnCollisionEnter(const wm::Collision& collision) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
