/*
 * Registers a light with its scene's RenderSystem while the component is enabled, and exposes its
 * fields to visitors by name.
 */
#include "engine/render/light.h"

#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"

namespace wm {

void Light::OnEnable() {
    scene().GetSubsystem<RenderSystem>().Add(this);
}
void Light::OnDisable() {
    scene().GetSubsystem<RenderSystem>().Remove(this);
}

void Light::VisitFields(FieldVisitor& v) {
    v("type", type);
    v("color", color);
    v("intensity", intensity);
    v("shadows", shadows);
    v("shadowStrength", shadowStrength);
    v("shadowBias", shadowBias);
    v("shadowNormalBias", shadowNormalBias);
}

// The ambient colour repeats the initialiser in light.h, so change both together.
void RenderSettings::Reset() {
    skybox.reset();
    ambientLight = {0.42f, 0.45f, 0.5f, 1};
    sun.Reset();
}

}  // namespace wm
