/*
 * Initialize caches the renderer that SetAlpha works on, so it has to run first; until then, or
 * when there is no renderer or material, SetAlpha returns without effect.
 */
#include "game/objects/goal.h"

#include "engine/core/game_object.h"
#include "engine/render/material.h"

void Goal::Initialize() {
    gameObject().SetActive(false);
    renderer = GetComponent<wm::Renderer>();
}

void Goal::SetAlpha(float alpha) {
    if (alpha <= 0) return;
    wm::Renderer* r = renderer.Get();
    if (!r) return;
    std::shared_ptr<wm::Material> m = r->material();
    if (!m) return;
    wm::Color c = m->color;
    c.a = alpha;
    m->color = c;
}

void Goal::VisitFields(wm::FieldVisitor& v) {
    v("blockMaterials", blockMaterials);
    v("blocksRoot", blocksRoot);
}
