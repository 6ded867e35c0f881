// The camera rig and how the player controller drives it: roles by index, targets, the depth
// damping held while pulling and relaxed camera by camera after a launch.

#include <gtest/gtest.h>

#include "app/setup.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/vcam/vcam.h"
#include "game/flow/level.h"
#include "game/flow/register.h"
#include "game/player/player.h"
#include "game/player/register.h"

namespace {

using wm::FollowBody;
using wm::GameObject;
using wm::Ref;
using wm::VirtualCamera;

// Tests the shipped camera rig with a bare Player, without a level or a character. An index into
// cams is a camera's role; index 7 is the camera without a FollowBody.
class CameraRig : public ::testing::Test {
protected:
    // Exact in binary, so that eight steps make exactly the half second of a camera's relaxing.
    static constexpr float kStep = 0.0625f;

    void SetUp() override {
        wm::app::RegisterAllTypes();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        scene = std::make_unique<wm::Scene>();
        // ChasePlayer advances by this fixed step per frame, so the step counts expected below
        // hold only with this value.
        wm::Time::fixedDeltaTime = kStep;
        auto prefab = wm::Resources::Load<wm::Template>("Prefabs/Cam");
        ASSERT_TRUE(prefab);
        GameObject* rig = wm::Instantiate(*prefab);
        ASSERT_TRUE(rig);
        Cam* cam = rig->GetComponent<Cam>();
        ASSERT_TRUE(cam);
        cams = cam->vCams;
        player = scene->CreateGameObject("Player")->AddComponent<Player>();
        player->target = scene->CreateGameObject("Target");
        player->init(nullptr, nullptr, cams, nullptr);
    }
    // The clock and the asset root are static state shared by the whole test program, so they are
    // put back for the next test. Once the scene is gone, player and cams must not be used.
    void TearDown() override {
        scene.reset();
        wm::Time::Reset();
        wm::Resources::SetRoot("");
    }
    FollowBody* Body(size_t i) const { return cams[i]->GetComponent<FollowBody>(); }

    std::unique_ptr<wm::Scene> scene;
    std::vector<Ref<GameObject>> cams;
    Player* player = nullptr;
};

TEST_F(CameraRig, HoldsEightCamerasInTheirRoles) {
    // An assertion, not an expectation: the loops and the fixed indices up to 7 below don't check
    // their range.
    ASSERT_EQ(cams.size(), 8u);
    for (size_t i = 0; i < cams.size(); ++i) {
        ASSERT_TRUE(cams[i].Get()) << i;
        ASSERT_TRUE(cams[i]->GetComponent<VirtualCamera>()) << i;
        EXPECT_EQ(cams[i]->activeSelf(), i == 0) << "only the main camera is on at start: " << i;
        EXPECT_EQ(Body(i) != nullptr, i != 7)
            << "the still camera of a fall follows nothing: " << i;
    }
    auto priority = [&](size_t i) { return cams[i]->GetComponent<VirtualCamera>()->priority; };
    for (size_t slope : {2, 3, 4, 5}) {
        EXPECT_GT(priority(slope), priority(0)) << "a slope camera takes the view: " << slope;
        EXPECT_GT(priority(7), priority(slope)) << "the fall's camera outranks it: " << slope;
    }
}

TEST_F(CameraRig, EveryCameraFollowsAndLooksAtTheTarget) {
    player->SetCameraParameter();
    // Includes camera 7: it has no FollowBody, yet its follow and lookAt are set like the others'.
    for (size_t i = 0; i < cams.size(); ++i) {
        auto* v = cams[i]->GetComponent<VirtualCamera>();
        EXPECT_EQ(v->follow.Get(), &player->target->transform()) << i;
        EXPECT_EQ(v->lookAt.Get(), &player->target->transform()) << i;
    }
}

TEST_F(CameraRig, HoldingSetsEveryDepthDampingAndALaunchRelaxesThemOneAfterAnother) {
    // Starts away from 0.5, so that the check after the reset can't pass on values left untouched.
    for (size_t i = 0; i < 7; ++i) Body(i)->zDamping = 0.9f;
    player->ResetCameraDamping();
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Body(i)->zDamping, 0.5f) << i;
    for (size_t i = 0; i < 7; ++i) Body(i)->xDamping = Body(i)->yDamping = 0.25f;

    // Starting the routine already runs its first step, so the loop checks before it calls Frame:
    // at frame 0 camera 0 is expected at 0.5 x (7/8)^2 = 0.3828125.
    player->StartRoutine(player->ChasePlayer());
    // Step k of a camera writes 0.5 (1 - k/8)^2; the resumption after its eighth step sets 0 and
    // writes the next camera's first step.
    const float expected[8] = {0.3828125f, 0.28125f, 0.1953125f, 0.125f,
                               0.0703125f, 0.03125f, 0.0078125f, 0};
    // Eight frames for each of seven cameras. At frame 10, current is 1: camera 0 is at 0, camera
    // 1 at its third value, 0.1953125, and cameras 2 to 6 still wait at 0.5.
    for (int frame = 0; frame < 7 * 8; ++frame) {
        size_t current = size_t(frame / 8);
        for (size_t i = 0; i < 7; ++i) {
            float want = i < current ? 0 : i > current ? 0.5f : expected[frame % 8];
            ASSERT_EQ(Body(i)->zDamping, want) << "camera " << i << " after frame " << frame;
            ASSERT_EQ(Body(i)->xDamping, 0.25f) << "only depth changes";
        }
        scene->Frame(kStep);
    }
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Body(i)->zDamping, 0) << i;
    EXPECT_EQ(scene->runningRoutineCount(), 0u);
}

TEST_F(CameraRig, EachFrameAddsOneFixedStepWhateverTheFrameLength) {
    // Frames a quarter of a fixed step long: a camera still takes eight frames, not 32.
    Body(0)->zDamping = 0.5f;
    Body(1)->zDamping = 0.75f;
    player->StartRoutine(player->ChasePlayer());
    // Seven frames plus the step made on starting are eight steps, which bring camera 0 to 0 while
    // camera 1 hasn't begun.
    for (int frame = 1; frame < 8; ++frame) scene->Frame(kStep / 4);
    EXPECT_EQ(Body(0)->zDamping, 0);
    EXPECT_EQ(Body(1)->zDamping, 0.75f);
    scene->Frame(kStep / 4);
    EXPECT_EQ(Body(1)->zDamping, 0.75f * 0.765625f) << "from its own value when its turn came";
}

TEST_F(CameraRig, WithoutFollowBodiesNothingChangesAndTheRoutineEndsAtOnce) {
    // Neither object has a FollowBody, so the routine has nothing to relax and finishes inside
    // StartRoutine, before a frame has run.
    std::vector<Ref<GameObject>> still = {cams[7], scene->CreateGameObject("Empty")};
    player->init(nullptr, nullptr, still, nullptr);
    player->ResetCameraDamping();
    player->StartRoutine(player->ChasePlayer());
    EXPECT_EQ(scene->runningRoutineCount(), 0u);
}

}  // namespace
