#pragma once
// Updrafts: a fan accelerates every body whose collider is in its trigger volume along the fan's
// up axis, whatever the body's mass or tag, and keeps the wind sound going while it blows.

#include <map>
#include <vector>

#include "engine/core/component.h"
#include "engine/physics/physics.h"

class Fan final : public wm::Component {
public:
    // Scene-set fields.
    float force = 0;

    /// Bodies met so far, by the instance id of the collider that brought them; only grows.
    std::map<int, wm::Ref<wm::Rigidbody>> rigidbodies;

    /// Only a body on the collider's own object is pushed: a child collider of a compound body
    /// does not push its parent.
    void OnTriggerStay(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};

/// Alternative fans of one spot: at start one of them, chosen at random, stays active.
class FanManager final : public wm::Component {
public:
    // Scene-set fields.
    std::vector<wm::Ref<wm::GameObject>> fans;

    void Start() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
