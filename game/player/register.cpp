/*
 * Makes the player component and its tuning asset known to the type registry by name.
 */
#include "game/player/register.h"

#include "engine/core/registry.h"
#include "game/player/player.h"
#include "game/player/player_tuning.h"

void RegisterGamePlayerTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<Player>("Player");
    r.RegisterAsset<PlayerTuning>("PlayerTuning");
}
