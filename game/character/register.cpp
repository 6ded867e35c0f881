#include "game/character/register.h"

#include "engine/core/registry.h"
#include "game/character/bone_map_reset.h"
#include "game/character/gom.h"
#include "game/character/hip.h"
#include "game/character/man_part.h"
#include "game/character/rigidbody_event_notifier.h"
#include "game/character/wobbel_man.h"
#include "game/objects/goal_block.h"

void RegisterGameCharacterTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<WobbelMan>("WobbelMan");
    r.RegisterComponent<ManPart>("ManPart");
    r.RegisterComponent<Hip>("Hip");
    r.RegisterComponent<RigidbodyEventNotifier>("RigidbodyEventNotifier");
    r.RegisterComponent<BoneMapReset>("BoneMapReset");
    r.RegisterComponent<Gom>("Gom");
    // Goal pieces fly on with the character whose part broke the block.
    GoalBlock::SetCharacterVelocitySource(
        [](const wm::GameObject& part) -> std::optional<wm::Vector3> {
            if (const WobbelMan* man = part.GetComponentInParent<WobbelMan>())
                return man->Velocity();
            return std::nullopt;
        });
}
