#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/trail_renderer.h"

/// A speed trail on a body part: the trail shows as the part moves faster, from invisible at
/// `minSpeed` to its full start alpha at `maxSpeed`.
class Contrail final : public wm::Component {
public:
    // Scene-set fields.
    wm::Ref<wm::TrailRenderer> trailRenderer;
    float minSpeed = 0;
    float maxSpeed = 0;

    /// Follows `rigidbody` from now on; the trail's current start alpha becomes its full alpha.
    void Initialize(wm::Rigidbody* rigidbody);

    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

    wm::Rigidbody* Body() const { return rigidbody.Get(); }
    float DefaultAlpha() const { return defaultAlpha; }

private:
    wm::Ref<wm::Rigidbody> rigidbody;
    float defaultAlpha = 1;
};
