/*
 * Turns the pelvis's height and trigger contacts into the life state that other code polls.
 */
#include "game/character/hip.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "framework/sound/sound_manager.h"

using namespace wm;

void Hip::OnEnable() {
    if (!source) source = GetComponent<CameraImpulseSource>();
}

void Hip::Update() {
    // A drowned character sinking below the limit stays Drowned, whereas a fallen one that meets
    // water becomes Drowned.
    if (state == PlayerState::Alive && transform().position().y < fallHeight)
        state = PlayerState::Fallen;
}

void Hip::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Water")) return;
    state = PlayerState::Drowned;
    // Shake and sound repeat for each water collider entered.
    if (CameraImpulseSource* s = source.Get()) s->GenerateImpulse();
    if (Drumo::SoundManager* sound = Drumo::SoundManager::Instance())
        sound->PlaySe("water", -5, false, true, Random::Range(0.8f, 1.2f), 0, false);
}
