// The ragdoll driven through one whole slingshot as the player controller drives it: settle,
// press and pull back with the finger dragged fully down, release, let go 0.12 s later. These
// pin the template's tuning: a full pull launches the body in an arc some tens of units forward,
// stretches the arms and leaves the body whole; a hard crash tears something off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/game/character/character_fixture.h"

using namespace wm;
using character_test::CharacterScene;

namespace {

/// One slingshot by fixed-step time, through the controller's own pull, launch and letting go;
/// only the finger is scripted here (a full drag down, D = (0, 1)).
class Puller final : public Component {
public:
    WobbelMan* man = nullptr;
    Player* player = nullptr;
    float pressAt = 1.5f, releaseAt = 2.5f;
    // What it saw.
    bool grabbed = false;
    float longestArm = 0, restArm = 0;
    float apex = -1e9f, startZ = 0, startY = 0;

    void FixedUpdate() override {
        float t = Time::fixedTime;
        bool held = t >= pressAt && t < releaseAt;
        if (t < pressAt) restArm = std::max(man->leftArmLength(), man->rightArmLength());
        if (!pressed && held) {
            pressed = true;
            man->ResetSpringForce();
            man->ResetEffectFlag();
            startZ = man->GetHipPosition().z;
            startY = man->GetHipPosition().y;
        }
        if (held) {
            man->DownHands();
            if (man->isHandsOnGround()) man->DragBackward(player->CalculatePull(kFullDrag));
            grabbed = grabbed || man->hasDisplayEffect();
            longestArm = std::max({longestArm, man->leftArmLength(), man->rightArmLength()});
        }
        if (pressed && !released && !held) {
            released = true;
            man->IncreaseSpringForce();
            if (man->isHandsOnGround()) man->RestrictBreak(false);
            // The launch of a full drag down: (1.5 D.x, 2 |D|, 1.5 D.y) x jumpForce.
            player->launch().Aim(kFullDrag, player->jumpForce, 0, true, false, 0,
                                 player->Tuning().launch);
            man->Jump01(player->launch().force());
            leaveAt = t + 0.12f;
            unrestrictAt = t + 0.5f;
        }
        if (released && !left && t >= leaveAt) {
            left = true;
            player->LeaveHands();
        }
        if (released && t >= unrestrictAt) player->RestrictBreak();
        if (released) apex = std::max(apex, man->GetHipPosition().y);
        man->CheckClick(held);
        man->CheckWallFlag(false, false, 0);
        man->RestrictVerticalVelopcity();
        man->FixedUpdate();
    }

private:
    static constexpr Vector2 kFullDrag{0, 1};
    bool pressed = false, released = false, left = false;
    float leaveAt = 0, unrestrictAt = 0;
};

}  // namespace

class Slingshot : public CharacterScene {
protected:
    Puller* Drive() {
        // The controller comes first in the template, so its step runs before the character's.
        man->SetEnabled(false);
        auto* p = root->AddComponent<Puller>();
        p->man = man;
        p->player = root->GetComponent<Player>();
        return p;
    }
    int Broken() const {
        int n = 0;
        for (const Ref<ManPart>& part : man->manParts) {
            if (!part->hasBroken) continue;
            std::printf("  torn: %s (damage %.0f, threshold %.0f)\n",
                        part->gameObject().name.c_str(), part->damage, part->damageThreshold);
            ++n;
        }
        return n;
    }
};

TEST_F(Slingshot, AFullPullFlingsTheBodyTensOfUnitsForwardInOnePiece) {
    Puller* p = Drive();
    Frames(int(p->releaseAt / kDt));
    EXPECT_TRUE(p->grabbed);
    EXPECT_GT(p->longestArm, p->restArm + 0.5f) << "the arms stretch visibly";
    // Fly and land: 3 s is well past the touch-down.
    Frames(150);
    float travelled = man->GetHipPosition().z - p->startZ;
    std::printf(
        "slingshot: rest arm %.2f, longest %.2f, apex %.2f above the start, "
        "%.1f units forward, %d parts torn\n",
        p->restArm, p->longestArm, p->apex - p->startY, travelled, Broken());
    EXPECT_GT(p->apex - p->startY, 2.0f) << "an arc, not a skid";
    EXPECT_GT(travelled, 20.0f);
    EXPECT_LT(travelled, 90.0f);
    EXPECT_EQ(Broken(), 0);
    EXPECT_FALSE(man->IsDead());
}

TEST_F(Slingshot, ThrownIntoAWallAtSpeedItTearsAndAtALandingsSpeedItHolds) {
    struct Case {
        float speed;
        bool tears;
    };
    for (Case c : {Case{45, false}, Case{110, true}}) {
        TearDown();
        SetUp();
        Frames(50);  // settled on the ground
        GameObject* wall = scene->CreateGameObject("Wall");
        wall->transform().SetPosition(man->GetHipPosition() + Vector3(0, 0, 6));
        wall->AddComponent<BoxCollider>()->size = {40, 40, 2};
        for (const Ref<Rigidbody>& rb : man->rigidbodyList) rb->SetVelocity({0, 0, c.speed});
        Frames(60);
        std::printf("wall at %.0f: %d parts torn\n", c.speed, Broken());
        EXPECT_EQ(Broken() > 0, c.tears) << c.speed;
        Time::timeScale = 1;
    }
}
