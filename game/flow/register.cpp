#include "game/flow/register.h"

#include "game/flow/ad_keys_prototype.h"

void RegisterGameFlowTypes() {
    Drumo::RegisterDerivative<Drumo::AdKeys, AdKeysPrototype>();
}
