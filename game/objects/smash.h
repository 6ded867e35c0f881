#pragma once
// Knock-away props: the character's hit frees the prop's body and throws it along `forceVec`;
// after `destroyTime` it vanishes in a puff. The variant also stops colliding once hit.

#include <memory>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

class Smash : public wm::Component {
public:
    /// The puff every prop vanishes in.
    static constexpr const char* effectPath = "Prefabs/Poof_generic";
    /// Seconds the puff lasts.
    static constexpr float effectTime = 0.5f;

    // Scene-set fields.
    wm::Vector3 forceVec{0, 0, 1};
    float forcePower = 0;
    /// 0 or less: the prop is thrown and stays.
    float destroyTime = 0;

    /// Taken from `effectPath` at start.
    std::shared_ptr<wm::Template> effectPrefab;

    void DestroyObject();

    void Start() override;
    /// Every hit by the character throws the prop again.
    void OnCollisionEnter(const wm::Collision& collision) override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

protected:
    /// Runs during a hit, after the shuttle stopped and before the removal is scheduled.
    virtual void OnSmashed() {}
};

class SmashWithRemovingCollider final : public Smash {
protected:
    /// The first box, capsule and mesh collider are disabled; sphere colliders stay.
    void OnSmashed() override;
};

/// Marks a volume as deadly in the level content; no behaviour of its own.
class DeathTrigger final : public wm::Component {};

/// Marks a hazard in the level content; no behaviour of its own.
class Enemy final : public wm::Component {
public:
    float power = 10;
    void VisitFields(wm::FieldVisitor& v) override { v("power", power); }
};
