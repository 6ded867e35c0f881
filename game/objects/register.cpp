/*
 * Registers the level objects' component types by name and connects goal blocks to the character
 * code. A goal block knows only a function from a body part to an optional velocity, and the one
 * installed here answers it from the WobbelMan found through the part's parents. This has to run
 * before a block breaks, because the block asks for the velocity at that moment.
 */
#include "game/objects/register.h"

#include "engine/core/registry.h"
#include "game/character/wobbel_man.h"
#include "game/objects/bison.h"
#include "game/objects/effect_follow_player.h"
#include "game/objects/effect_manager.h"
#include "game/objects/fan.h"
#include "game/objects/fountain.h"
#include "game/objects/fragile_object.h"
#include "game/objects/goal.h"
#include "game/objects/goal_block.h"
#include "game/objects/goal_child.h"
#include "game/objects/goals.h"
#include "game/objects/simple_motion.h"
#include "game/objects/smash.h"
#include "game/objects/stone.h"
#include "game/objects/trajectory.h"

void RegisterGameObjectsTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<EffectManager>("EffectManager");
    // Goal pieces fly on with the character whose part broke the block.
    GoalBlock::SetCharacterVelocitySource(
        [](const wm::GameObject& part) -> std::optional<wm::Vector3> {
            // The collider that hits a block belongs to a single body part, so the character is
            // looked up through the parents rather than on the part alone.
            if (const WobbelMan* man = part.GetComponentInParent<WobbelMan>())
                return man->Velocity();
            // The block turns this into zero velocity: an object tagged Player that belongs to no
            // character still breaks it, but gives the pieces no push.
            return std::nullopt;
        });
    r.RegisterComponent<EffectFollowPlayer>("EffectFollowPlayer");
    r.RegisterComponent<Trajectory>("Trajectory");
    r.RegisterComponent<Goal>("Goal");
    r.RegisterComponent<Bison>("Bison");
    r.RegisterComponent<BisonsManager>("BisonsManager");
    r.RegisterComponent<Stone>("Stone");
    r.RegisterComponent<StonesManager>("StonesManager");
    r.RegisterComponent<Fan>("Fan");
    r.RegisterComponent<FanManager>("FanManager");
    r.RegisterComponent<Fountain>("Fountain");
    r.RegisterComponent<FragileObject>("FragileObject");
    r.RegisterComponent<SimpleMoveLoop>("SimpleMoveLoop");
    r.RegisterComponent<SimpleRotation>("SimpleRotation");
    r.RegisterComponent<Smash>("Smash");
    r.RegisterComponent<SmashWithRemovingCollider>("SmashWithRemovingCollider");
    r.RegisterComponent<DeathTrigger>("DeathTrigger");
    r.RegisterComponent<Enemy>("Enemy");
    r.RegisterComponent<GoalBlock>("GoalBlock");
    r.RegisterComponent<GoalPiece>("GoalPiece");
    r.RegisterComponent<GoalChild>("GoalChild");
    r.RegisterComponent<Goals>("Goals");
}
