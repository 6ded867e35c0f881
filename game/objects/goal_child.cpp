/*
 * A touch by the character does two things: it shows the splash once, guarded by a flag, and it
 * asks for the piece to be destroyed after a short delay. Other body parts may enter during that
 * delay; they repeat the request but not the splash. The splash is made under the piece's parent,
 * so it outlives the piece.
 */
#include "game/objects/goal_child.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/objects/effect_follow_player.h"

using namespace wm;

void GoalChild::SetParticleColors(ParticleSystem* particleSystem, Color color) {
    if (!particleSystem) {
        Log::Warning("パーティクルシステムが見つかりませんでした！");
        return;
    }
    particleSystem->startColor = color;
    particleSystem->colorOverLifetime = true;
    particleSystem->colorOverLifetimeEnd = Color{1, 1, 1, 1};
}

void GoalChild::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    // The flag is also a visited field, so a piece loaded with it set vanishes without a splash.
    if (!hasShowEffect) {
        // A part at z 12 gives a splash at z 11.
        Vector3 at = other.transform().position() + effectOffset;
        GameObject* splash = effectPrefab ? Instantiate(*effectPrefab, transform().parent(), at,
                                                        Quaternion{1, 0, 0, 0})
                                          : nullptr;
        // A part always has its body; without one the splash simply stays where it starts.
        auto* body = other.gameObject().GetComponent<Rigidbody>();
        Vector3 v = body ? body->velocity() : Vector3(0);
        if (splash) {
            // Without a material the tint is white, so start and end colour are the same.
            Color tint = effectMaterial ? effectMaterial->color : Color{1, 1, 1, 1};
            for (ParticleSystem* system : splash->GetComponentsInChildren<ParticleSystem>())
                SetParticleColors(system, tint);
            // The velocity is read once, at contact, and cut to nine tenths: a part moving at 10
            // gets a splash moving at 9, which slowly falls behind it.
            if (auto* follow = splash->GetComponent<EffectFollowPlayer>())
                follow->playerVelocity = v * 0.9f;
        }
        hasShowEffect = true;
    }
    // The first request wins: the object is gone before a later one comes due.
    Destroy(&gameObject(), destroyDelay);
}

void GoalChild::VisitFields(FieldVisitor& v) {
    v("number", number);
    v("score", score);
    v("hasGetScore", hasGetScore);
    v("scoreThreshold", scoreThreshold);
    v("effectPrefab", effectPrefab);
    v("effectMaterial", effectMaterial);
    v("renderer", renderer);
    v("objectColor", objectColor);
    v("testColor", testColor);
    v("hasShowEffect", hasShowEffect);
}
