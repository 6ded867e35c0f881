#pragma once
// A breakable block of the goal area: when a body part of the character runs into its trigger, its
// mesh shatters into pieces that fly on with the character's speed.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

class GoalBlock final : public wm::Component {
public:
    /// Cuts of one break: every piece is cut again, this many times in all.
    static constexpr int sliceGenerations = 7;
    static constexpr float pieceDrag = 0.15f;
    static constexpr float pieceMass = 0.1f;
    /// A piece counts as at rest below this speed (its surface's too, as it turns), and sleeps
    /// after so many seconds at rest with what it touches.
    static constexpr float pieceSleepSpeed = 0.8f;
    static constexpr float pieceSleepTime = 0.5f;
    /// How far below the block's bottom a piece that fell off the course is removed.
    static constexpr float pieceFallDepth = 10;

    /// The velocity of the character that `part` belongs to (its pelvis' velocity), or none when it
    /// belongs to no character. The character's library lies below this one, whose registration
    /// provides the answer; without a source, or for no character, the pieces start at rest.
    using CharacterVelocitySource =
        std::function<std::optional<wm::Vector3>(const wm::GameObject& part)>;
    static void SetCharacterVelocitySource(CharacterVelocitySource source);

    // Scene-set fields.
    /// The mesh that shatters: this object's or a child's.
    wm::Ref<wm::MeshRenderer> renderer;

    wm::MeshRenderer* Renderer() const { return renderer.Get(); }

    /// Cuts `target` through its world box's centre along a random plane, then every resulting
    /// object again, `count` generations deep, and appends what each cut made to `pieces` (never
    /// the object that was cut). Only this first cut may keep `target`'s own object as a piece;
    /// the later ones replace what they cut, which the slicer destroys at the end of the frame.
    /// Up to 2^count - 1 cuts.
    static void Cut(wm::MeshRenderer* target, const std::shared_ptr<wm::Material>& capMaterial,
                    int count, bool keepVictim, std::vector<wm::Ref<wm::GameObject>>& pieces);

    void OnTriggerEnter(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};

/// A piece of a broken block: removed once it has fallen off the course, below `floor`.
class GoalPiece final : public wm::Component {
public:
    float floor = 0;
    void FixedUpdate() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
