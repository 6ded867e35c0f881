#pragma once
// Stones from a spawner: dropped in a row at a fixed pace and left to the physics until their time
// is up.

#include <memory>

#include "engine/assets/template.h"
#include "engine/core/component.h"

class Stone final : public wm::Component {
public:
    // Scene-set fields.
    int deathTime = 5;

    void Die();

    void Start() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;
};

class StonesManager final : public wm::Component {
public:
    // Scene-set fields.
    std::shared_ptr<wm::Template> stone;
    int interval = 3;

    /// One stone at a whole-unit offset in [-3, 2] along x, unrotated, as a child; the next one
    /// `interval` seconds later.
    void CreateStone();

    void Start() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;
};
