/*
 * Integrates playerVelocity by hand; a z of exactly zero also cancels sideways and vertical
 * motion.
 */
#include "game/objects/effect_follow_player.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"

void EffectFollowPlayer::FixedUpdate() {
    if (playerVelocity.z == 0) return;
    transform().SetPosition(transform().position() + playerVelocity * wm::Time::deltaTime);
}
