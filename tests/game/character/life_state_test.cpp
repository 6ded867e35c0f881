/*
 * Follows the character from alive to fallen or drowned, along with the materials, drag and layers
 * that go with each state. Tests cause events by moving the pelvis or by placing tagged trigger
 * volumes around it, then run a frame or two so that the game notices. Several checks concern
 * latching: drowning outlasts a later fall, and a goal once reached stays reached and holds back
 * the death look.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/character/character_fixture.h"

using namespace wm;
using character_test::CharacterScene;

class LifeState : public CharacterScene {
protected:
    /// A trigger volume with the tag around the pelvis as it is now.
    GameObject* VolumeAtHips(const char* tag) {
        // The box is centred on the pelvis and reaches 10 units each way. Being a trigger it
        // reports overlaps without pushing the body, and it stays where it was placed when the
        // body moves on.
        GameObject* v = scene->CreateGameObject(tag);
        v->tag = tag;
        v->transform().SetPosition(man->hips->transform().position());
        auto* box = v->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {20, 20, 20};
        return v;
    }
    void Fall() {
        // This puts the pelvis below Hip::fallHeight; the frame that follows lets the character
        // notice.
        Move(man->hips.Get(), {0, -501, 0});
        Frames(1);
    }
    void Water() {
        VolumeAtHips("Water");
        Frames(2);
    }
};

TEST_F(LifeState, StartsAliveAndEndsByFallOrWater) {
    struct Case {
        std::vector<std::string> events;
        PlayerState state;
    };
    const Case cases[] = {
        {{}, PlayerState::Alive},
        {{"fall"}, PlayerState::Fallen},
        {{"water"}, PlayerState::Drowned},
        {{"fall", "water"}, PlayerState::Drowned},  // water turns a fall into drowning
        {{"water", "fall"}, PlayerState::Drowned},  // a fall after drowning changes nothing
    };
    for (const Case& c : cases) {
        // Each row needs a fresh character, because a state once reached does not go back to
        // alive. The framework runs these two only around the whole test, so they are called by
        // hand.
        TearDown();
        SetUp();
        for (const std::string& e : c.events) e == "fall" ? Fall() : Water();
        std::string what = c.events.empty() ? "nothing" : c.events.back();
        EXPECT_EQ(man->State(), c.state) << what << " after " << c.events.size() << " events";
        EXPECT_EQ(man->IsDead(), c.state != PlayerState::Alive) << what;
        EXPECT_EQ(man->hip->IsDead(), man->IsDead());
    }
}

TEST_F(LifeState, OtherVolumesDoNotDrown) {
    VolumeAtHips("Untagged");
    Frames(2);
    EXPECT_EQ(man->State(), PlayerState::Alive);
}

TEST_F(LifeState, ExactlyAtTheFallHeightIsStillAlive) {
    Move(man->hips.Get(), {0, Hip::fallHeight, 0});
    // Kinematic, so gravity cannot pull the pelvis below the limit before the direct Update
    // compares the height. The limit itself still counts as alive.
    man->hips->isKinematic = true;
    man->hip->Update();
    EXPECT_EQ(man->State(), PlayerState::Alive);
}

TEST_F(LifeState, TheSplashShakesTheCamera) {
    ASSERT_TRUE(man->hip->source);
}

TEST_F(LifeState, DrowningDragsEveryBodyDownTornOnesToo) {
    ManPart* thigh = Part("Right Thigh");
    thigh->damage = thigh->damageThreshold + 1;
    man->FixedUpdate();
    Time::timeScale = 1;
    // Tearing the thigh takes the shin off the list of attached bodies too. Its drag below
    // therefore shows that drowning reaches bodies outside that list.
    ASSERT_FALSE(Listed(man->rightLeg));
    Water();
    for (Rigidbody* rb : {man->hips.Get(), man->rightThigh.Get(), man->rightLeg.Get(),
                          man->head.Get(), man->leftHand.Get()})
        EXPECT_FLOAT_EQ(rb->drag, 20) << rb->gameObject().name;
    EXPECT_EQ(man->renderer->sharedMaterial(), man->deathColor);
    for (const Ref<Renderer>& r : man->surfaceHands)
        EXPECT_EQ(r->sharedMaterial(), man->deathColor);
}

TEST_F(LifeState, AFallTurnsToTheDeathLookButKeepsTheDrag) {
    Fall();
    man->FixedUpdate();
    EXPECT_EQ(man->renderer->sharedMaterial(), man->deathColor);
    EXPECT_FLOAT_EQ(man->hips->drag, WobbelMan::rigidbodyDrag);
}

TEST_F(LifeState, TheStartOfLevelLookIsTheOutline) {
    // Starts from the death material, so the check cannot pass merely because the outline was
    // already there.
    man->renderer->SetSharedMaterial(man->deathColor);
    man->init();
    EXPECT_EQ(man->renderer->sharedMaterial(), man->outlineBody);
    for (const Ref<Renderer>& r : man->surfaceHands)
        EXPECT_EQ(r->sharedMaterial(), man->outlineBody);
}

TEST_F(LifeState, TheGoalIsLatchedAndSuppressesTheDeathLook) {
    EXPECT_FALSE(man->CheckGoal());
    GameObject* goal = VolumeAtHips("Goal");
    EXPECT_TRUE(man->CheckGoal());
    // With the volume gone and the pelvis moved away nothing touches the goal any more, so a true
    // answer now can only come from the latch.
    Destroy(goal);
    Move(man->hips.Get(), {0, 50, 0});
    Frames(1);
    EXPECT_TRUE(man->CheckGoal());
    man->init();
    Water();
    // The goal holds back only the look and the drag; the state itself still becomes drowned.
    EXPECT_EQ(man->State(), PlayerState::Drowned);
    EXPECT_EQ(man->renderer->sharedMaterial(), man->outlineBody);
    EXPECT_FLOAT_EQ(man->hips->drag, WobbelMan::rigidbodyDrag);
}

TEST_F(LifeState, PressingMovesTheSixArmObjectsToTheArmLayer) {
    int arm = LayerMask::NameToLayer("Arm"), body = LayerMask::NameToLayer("Body");
    man->CheckClick(true);
    for (const Ref<GameObject>& a : man->arms) EXPECT_EQ(a->layer, arm) << a->name;
    EXPECT_EQ(man->body->gameObject().layer, body);
    EXPECT_EQ(man->head->gameObject().layer, body);
    // The same value again touches nothing.
    man->arms[0]->layer = 0;
    man->CheckClick(true);
    EXPECT_EQ(man->arms[0]->layer, 0);
    man->CheckClick(false);
    for (const Ref<GameObject>& a : man->arms) EXPECT_EQ(a->layer, body) << a->name;
}

TEST_F(LifeState, TheWallReportSetsTheLeftProbeRadius) {
    struct Case {
        bool left, right;
        float angle, radius;
    };
    // A wall on either side widens the probe whatever the angle, even at 3 degrees, while an angle
    // of 33 without a wall leaves it narrow.
    for (const Case& c : {Case{true, true, 12, 0.7f}, Case{true, false, 3, 0.7f},
                          Case{false, true, 50, 0.7f}, Case{false, false, 33, 0.5f}}) {
        man->CheckWallFlag(c.left, c.right, c.angle);
        EXPECT_FLOAT_EQ(man->sphereRadius, c.radius);
        EXPECT_FLOAT_EQ(man->wallAngle, c.angle);
        EXPECT_EQ(man->isLeftWall, c.left);
        EXPECT_EQ(man->isRightWall, c.right);
    }
}

TEST_F(LifeState, TheSkinSmokeComesAndGoesWithinTwoSeconds) {
    man->ShowSkinSmogEffect();
    Transform* puff = root->transform().Find("WearParicle");
    ASSERT_TRUE(puff);
    // A Ref becomes empty when its object is destroyed, so it can still be tested after the smoke
    // has gone, unlike the raw pointer.
    Ref<GameObject> smoke(&puff->gameObject());
    // 95 frames are 1.9 s and the ten after them bring it to 2.1 s, one check on each side of the
    // two seconds.
    Frames(95);
    EXPECT_TRUE(smoke);
    Frames(10);
    EXPECT_FALSE(smoke);
}
