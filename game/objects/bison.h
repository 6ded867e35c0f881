#pragma once
// Stampeding animals: a herd spawner drops them in a row, each runs straight ahead until its time
// is up, and one that the character hits flies off in the direction of the hit and vanishes.

#include <memory>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/physics/physics.h"

class Bison final : public wm::Component {
public:
    /// Speed of the fling after a hit, along the direction the hitting part moved.
    static constexpr float flySpeed = 200;
    /// Seconds an animal lasts after it was hit.
    static constexpr float flyTime = 1;

    // Scene-set fields.
    float speed = 100;
    int deathTime = 10;

    bool dead = false;

    void Die();

    void Start() override;
    void FixedUpdate() override;
    /// Runs on the disabled component too: every hit flings the animal again.
    void OnCollisionEnter(const wm::Collision& collision) override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    wm::Ref<wm::Rigidbody> _rigidbody;
};

class BisonsManager final : public wm::Component {
public:
    /// Spawns are spaced uniformly in [minInterval, maxInterval] seconds.
    static constexpr float minInterval = 0.1f;
    static constexpr float maxInterval = 0.5f;

    // Scene-set fields.
    std::shared_ptr<wm::Template> bison;
    wm::Quaternion initRotation{1, 0, 0, 0};

    /// One animal at a whole-unit offset in [-5, 4] along x, as a child; then the next one.
    void CreateBison();

    void Start() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;
};
