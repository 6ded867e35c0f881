#pragma once
// A fountain splashes where anything enters its volume.

#include <memory>

#include "engine/assets/template.h"
#include "engine/core/component.h"

class Fountain final : public wm::Component {
public:
    // Scene-set fields.
    /// Made at the entrant's position, unrotated, under the fountain; it should end itself
    /// (a particle effect with the Destroy stop action).
    std::shared_ptr<wm::Template> particle;

    void OnTriggerEnter(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
