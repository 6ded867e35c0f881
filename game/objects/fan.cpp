/*
 * Pushes bodies along the fan's up axis on each trigger-stay call, finding a collider's body once
 * and remembering it by instance id. Separately, a group of fans is switched off at start and one
 * random entry switched back on.
 */
#include "game/objects/fan.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "game/context/game_context.h"
#include "game/objects/effect_manager.h"

using namespace wm;

void Fan::OnTriggerStay(Collider& other) {
    Rigidbody* body = nullptr;
    if (auto it = rigidbodies.find(other.GetInstanceID()); it != rigidbodies.end()) {
        body = it->second.Get();
    } else {
        body = other.gameObject().GetComponent<Rigidbody>();
        // A collider without a body is not remembered, so its component lookup runs again on the
        // next call.
        if (!body) return;
        rigidbodies.emplace(other.GetInstanceID(), body);
    }
    if (!body) return;  // met before, destroyed since
    body->AddForce(transform().up() * force, ForceMode::Acceleration);
    if (GameEffects* effects = GameContext::Effects())
        effects->KeepLoopSe("wind", -30, 5, 0.1f, 0.5f, 1);
}

void Fan::VisitFields(FieldVisitor& v) {
    v("force", force);
}

void FanManager::Start() {
    for (const Ref<GameObject>& fan : fans)
        if (fan) fan->SetActive(false);
    if (fans.empty()) return;
    // Drawing an entry that is none leaves the whole group off.
    if (GameObject* chosen = fans[size_t(Random::Range(0, int(fans.size())))].Get())
        chosen->SetActive(true);
}

void FanManager::VisitFields(FieldVisitor& v) {
    v("fans", fans);
}
