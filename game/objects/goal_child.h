#pragma once
// A splash piece of the goal area: the first body part of the character that passes through it
// bursts it into a splash in the piece's colour, which travels on with that part; the piece then
// vanishes.

#include <memory>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

class GoalChild final : public wm::Component {
public:
    /// Seconds from the first contact to the piece's destruction.
    static constexpr float destroyDelay = 0.05f;
    /// Where the splash starts, from the entering part: a little behind it.
    static constexpr wm::Vector3 effectOffset{0, 0, -1};

    // Scene-set fields.
    /// The splash: a root with an EffectFollowPlayer and one or more particle systems.
    std::shared_ptr<wm::Template> effectPrefab;
    /// Its colour tints the splash.
    std::shared_ptr<wm::Material> effectMaterial;
    // Kept for the templates; nothing reads them.
    int number = 0;
    int score = 0;
    bool hasGetScore = false;
    int scoreThreshold = 100;
    wm::Ref<wm::Renderer> renderer;
    wm::Color objectColor{1, 1, 1, 1};
    wm::Color testColor{1, 1, 1, 1};

    /// The splash of this piece has been shown.
    bool hasShowEffect = false;

    /// Particles of `particleSystem` start in `color` and turn opaque white over their lives.
    /// None: a warning.
    static void SetParticleColors(wm::ParticleSystem* particleSystem, wm::Color color);

    void OnTriggerEnter(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
