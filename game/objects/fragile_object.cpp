/*
 * Swaps a touched prop for a pooled burst: the prop goes inactive, then the burst takes its scale
 * and position, the main camera's rotation and, if a renderer is set, a material colour. A named
 * sound follows. Without an effect service the burst is skipped, and without a sound manager the
 * sound is.
 */
#include "game/objects/fragile_object.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "framework/sound/sound_manager.h"
#include "game/context/game_context.h"
#include "game/objects/effect_manager.h"

using namespace wm;

void FragileObject::OnTriggerEnter(Collider&) {
    gameObject().SetActive(false);
    if (effectPrefab) {
        GameEffects* effects = GameContext::Effects();
        if (ParticleSystem* burst = effects ? effects->GetEffectInstance(effectPrefab) : nullptr) {
            Transform& t = burst->transform();
            // A pooled burst can still carry the placement of its previous use, so it is placed
            // anew each time.
            t.SetLocalScale(transform().localScale());
            t.SetPosition(transform().position());
            if (Camera* cam = Camera::main()) t.SetRotation(cam->transform().rotation());
            if (Renderer* r = syncEffectColorRenderer.Get())
                if (std::shared_ptr<Material> m = r->sharedMaterial()) burst->startColor = m->color;
        }
    }
    if (!seName.empty())
        if (Drumo::SoundManager* sound = Drumo::SoundManager::Instance())
            sound->PlaySe(seName, 0, false, true, 1, 0, false);
}

void FragileObject::VisitFields(FieldVisitor& v) {
    v("effectPrefab", effectPrefab);
    v("syncEffectColorRenderer", syncEffectColorRenderer);
    v("seName", seName);
}
