/*
 * Binds the character's component classes to string names in the shared type registry, each name
 * spelled as its class. A component of this folder that is left out of the list is not registered
 * by this function.
 */
#include "game/character/register.h"

#include "engine/core/registry.h"
#include "game/character/bone_map_reset.h"
#include "game/character/contrail.h"
#include "game/character/gom.h"
#include "game/character/hip.h"
#include "game/character/man_part.h"
#include "game/character/rigidbody_event_notifier.h"
#include "game/character/wobbel_man.h"

void RegisterGameCharacterTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<WobbelMan>("WobbelMan");
    r.RegisterComponent<ManPart>("ManPart");
    r.RegisterComponent<Hip>("Hip");
    r.RegisterComponent<RigidbodyEventNotifier>("RigidbodyEventNotifier");
    r.RegisterComponent<BoneMapReset>("BoneMapReset");
    r.RegisterComponent<Gom>("Gom");
    r.RegisterComponent<Contrail>("Contrail");
}
