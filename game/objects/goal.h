#pragma once
// The level's goal object: hidden while the level is built, then faded in by the player
// controller as the character approaches.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

class Goal final : public wm::Component {
public:
    // Scene-set fields, kept for the templates; nothing reads them.
    std::vector<std::shared_ptr<wm::Material>> blockMaterials =
        std::vector<std::shared_ptr<wm::Material>>(2);
    wm::Ref<wm::Transform> blocksRoot;

    /// Deactivates the goal object and caches its renderer; the level shows it again.
    void Initialize();
    /// The alpha of the goal's own material; nothing for alpha <= 0.
    void SetAlpha(float alpha);

    wm::Renderer* GoalRenderer() const { return renderer.Get(); }

    void VisitFields(wm::FieldVisitor& v) override;

private:
    wm::Ref<wm::Renderer> renderer;
};
