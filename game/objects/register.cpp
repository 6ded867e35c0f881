#include "game/objects/register.h"

#include "engine/core/registry.h"
#include "game/objects/contrail.h"
#include "game/objects/effect_follow_player.h"
#include "game/objects/effect_manager.h"
#include "game/objects/goal.h"
#include "game/objects/goal_block.h"
#include "game/objects/goal_child.h"
#include "game/objects/goals.h"
#include "game/objects/trajectory.h"

void RegisterGameObjectsTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<EffectManager>("EffectManager");
    r.RegisterComponent<Contrail>("Contrail");
    r.RegisterComponent<EffectFollowPlayer>("EffectFollowPlayer");
    r.RegisterComponent<Trajectory>("Trajectory");
    r.RegisterComponent<Goal>("Goal");
    r.RegisterComponent<GoalBlock>("GoalBlock");
    r.RegisterComponent<GoalChild>("GoalChild");
    r.RegisterComponent<Goals>("Goals");
}
