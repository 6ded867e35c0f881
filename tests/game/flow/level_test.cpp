// One level from the inside, on the shipped scene: the stretch variant, the cameras and their
// dampings, gravity, and a level whose flags were set before its routine first ran.

#include <gtest/gtest.h>

#include "engine/vcam/virtual_camera.h"
#include "game/objects/goal.h"
#include "game/player/player.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

class LevelInit : public GameScene {};

TEST_F(LevelInit, TheStretchVariantScalesOnlyWhatIsUnderObjectsAndThePlayerRoot) {
    for (int stretch : {0, 1}) {
        SCOPED_TRACE(stretch);
        TearDown();
        SetUp();
        StoreGroups(6, 0, stretch);
        ASSERT_TRUE(LoadScene());
        Frames(1);
        Level* lv = CurrentLevel();
        ASSERT_TRUE(lv);
        const float k = stretch ? 1.3f : 1.0f;
        Transform* objects = lv->transform().Find("Objects");
        ASSERT_TRUE(objects);
        EXPECT_EQ(objects->localScale(), Vector3(k));
        EXPECT_EQ(lv->objectsTransform.Get(), stretch ? objects : nullptr);
        Vector3 root = lv->playerRoot->localPosition();
        EXPECT_NEAR(root.y, 0.5f * k, 1e-5f);
        // The goal stands at the end of the course under Objects: it moves out with the course.
        const Transform& goal = lv->goal->transform();
        ASSERT_EQ(goal.parent(), objects);
        EXPECT_NEAR(goal.position().z, k * goal.localPosition().z, 1e-3f);
        EXPECT_GT(goal.localPosition().z, 50);
        // The character is made at the moved root.
        EXPECT_NEAR(lv->playerGameObject->transform().position().y, 0.5f * k, 1e-5f);
    }
}

TEST_F(LevelInit, CamerasStartOnTheFirstAndTakeTheFixedDampingsAfterHalfASecond) {
    Physics::gravity = {0, -9.81f, 0};
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* lv = CurrentLevel();
    ASSERT_TRUE(lv);
    EXPECT_EQ(Physics::gravity, Vector3(0, -37, 0)) << "whatever it was before";
    ASSERT_GE(lv->vCams.size(), 8u);
    EXPECT_TRUE(lv->vCams[0]->activeSelf());
    EXPECT_FALSE(lv->vCams[1]->activeSelf());
    EXPECT_TRUE(lv->Goal() && lv->goal->activeSelf());
    ASSERT_TRUE(lv->vCams[0]->GetComponent<FollowBody>());
    EXPECT_EQ(lv->vCams[0]->GetComponent<VirtualCamera>()->follow.Get(),
              &lv->player->target->transform())
        << "every camera follows the character";
    // The rig's own dampings may already be the fixed ones: other values show when they come.
    for (const Ref<GameObject>& cam : lv->vCams) {
        if (auto* b = cam->GetComponent<FollowBody>()) b->xDamping = b->yDamping = b->zDamping = 3;
        if (auto* a = cam->GetComponent<AimComposer>())
            a->horizontalDamping = a->verticalDamping = 3;
    }

    // 0.5 s of game time: 16 frames of 1/32 s after the one in which the level was made.
    Frames(15);
    for (const Ref<GameObject>& cam : lv->vCams) {
        if (auto* b = cam->GetComponent<FollowBody>()) {
            EXPECT_EQ(b->zDamping, 3) << "not yet";
        }
        if (auto* a = cam->GetComponent<AimComposer>()) {
            EXPECT_EQ(a->verticalDamping, 3);
        }
    }
    Frames(1);
    for (const Ref<GameObject>& cam : lv->vCams) {
        if (auto* b = cam->GetComponent<FollowBody>()) {
            EXPECT_EQ(b->xDamping, 0.05f);
            EXPECT_EQ(b->yDamping, 0.15f);
            EXPECT_EQ(b->zDamping, 0.2f);
        }
        if (auto* a = cam->GetComponent<AimComposer>()) {
            EXPECT_EQ(a->horizontalDamping, 20);
            EXPECT_EQ(a->verticalDamping, 15);
        }
    }
    EXPECT_EQ(lv->vCams[7]->GetComponent<FollowBody>(), nullptr) << "the still camera has neither";
}

TEST_F(LevelInit, RemovingTheFollowStopsEveryCameraAndFreezingPlacesTheStillOne) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(5);
    Level* lv = CurrentLevel();
    ASSERT_TRUE(lv);
    Camera* rendering = Camera::main();
    ASSERT_TRUE(rendering);
    Vector3 at = rendering->transform().position();
    lv->FreezeCameraPosition();
    EXPECT_TRUE(lv->vCams[7]->activeSelf());
    EXPECT_EQ(lv->vCams[7]->transform().position(), at);
    lv->RemoveCamFollow();
    for (const Ref<GameObject>& cam : lv->vCams) EXPECT_FALSE(cam->activeSelf());
    Frames(3);
    EXPECT_EQ(rendering->transform().position(), at) << "the view stays where it was";
}

TEST_F(LevelInit, FlagsSetBeforeTheRoutineRunsEndItAtOnce) {
    Scene s;
    Level* lv = s.CreateGameObject("L")->AddComponent<Level>();
    lv->Complete();
    bool ended = false;
    auto wait = [&]() -> Routine {
        co_await lv->CoLevel();
        ended = true;
    };
    lv->StartRoutine(wait());
    EXPECT_TRUE(ended) << "in the first step, without a frame";
}

}  // namespace
}  // namespace flow_test
