/*
 * Ties the flow types to the names they are registered under, and makes AdKeysPrototype the
 * registered derivative of the services' AdKeys.
 */
#include "game/flow/register.h"

#include "engine/core/registry.h"
#include "game/flow/ad_keys_prototype.h"
#include "game/flow/level.h"
#include "game/flow/level_table.h"
#include "game/flow/main.h"

void RegisterGameFlowTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<Main>("Main");
    r.RegisterComponent<Level>("Level");
    r.RegisterComponent<Cam>("Cam");
    r.RegisterAsset<LevelTable>("LevelTable");
    Drumo::RegisterDerivative<Drumo::AdKeys, AdKeysPrototype>();
}
