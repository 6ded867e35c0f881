// What the skins do to the shipped character, measured on its bodies: the launch each skin's row
// gives a full pull, and the push of the rocket and the glider as momentum the body gains beyond
// what it gains without it.

#include <cmath>

#include "framework/services/ab_tests.h"
#include "game/context/ab_tests.h"
#include "tests/game/player/player_fixture.h"

namespace player_test {
namespace {

using wm::Vector2;
using wm::Vector3;

constexpr float k60 = 1.0f / 60;

std::unique_ptr<AbTests> SkinVariant() {
    auto ab = std::make_unique<AbTests>();
    ab->CreateEntries();
    std::vector<std::string> stored = {"", "", "Skin_1", "AutomaticPull_0"};
    ab->FetchAssigned(Drumo::HyperCasual::AbTestValueList(&stored));
    return ab;
}

class SkinnedPlayer : public PlayerScene {
protected:
    void Wear(int skin) {
        ab = SkinVariant();
        player->abTests = ab.get();
        level->SetSkin(skin, true);
    }
    void TearDown() override {
        if (player) player->abTests = nullptr;
        PlayerScene::TearDown();
    }
    std::unique_ptr<AbTests> ab;
};

struct LaunchRow {
    int skin;
    Vector3 perJf;  // second launch stage for D = (0, 1), per unit of jumpForce
};

class SkinLaunch : public SkinnedPlayer, public testing::WithParamInterface<LaunchRow> {};

TEST_P(SkinLaunch, AFullPullSetsTheBodyToTheSecondStageOfTheSkinsRow) {
    const LaunchRow row = GetParam();
    LoadLevel("Levels/Test/Flat");
    Run(1, k60);
    Wear(row.skin);
    const Vector2 start(270, 600), drag(0, -216);  // 0.4 down: D = (0, 1)
    Press(start);
    Frame(k60);
    MoveTo(start + drag * 0.5f);
    Frame(k60);
    MoveTo(start + drag);
    Run(0.3f, k60);
    Lift(start + drag);
    for (int i = 0; i < 60 && !player->launch().hasLeaveHands(); ++i) Frame(k60);
    ASSERT_TRUE(player->launch().hasLeaveHands());
    ASSERT_TRUE(man->isHandsOnGround()) << "the grip held until the hands let go";
    // The hands let go in a delayed call after the frame's physics: the velocities set there are
    // still as set.
    const Vector3 expected = row.perJf * player->jumpForce;
    for (wm::Rigidbody* rb : {man->hips.Get(), man->body.Get(), man->head.Get(), man->leftLeg.Get(),
                              man->rightThigh.Get()}) {
        EXPECT_NEAR(rb->velocity().x, expected.x, 1e-3f) << rb->gameObject().name;
        EXPECT_NEAR(rb->velocity().y, expected.y, 1e-3f) << rb->gameObject().name;
        EXPECT_NEAR(rb->velocity().z, expected.z, 1e-3f) << rb->gameObject().name;
    }
    EXPECT_EQ(player->launch().isForceActive(), row.skin != 0) << "skins 1 and 2 start their push";
}

// Rows for D = (0, 1): force = (a D.x, b |D|, c D.y) jf, then (1.15 x, 0.28 y, 1.15 z) x 1.12.
INSTANTIATE_TEST_SUITE_P(Rows, SkinLaunch,
                         testing::Values(LaunchRow{0, {0, 2 * 0.3136f, 1.5f * 1.288f}},
                                         LaunchRow{1, {0, 0.6f * 0.3136f, 0.6f * 1.288f}},
                                         LaunchRow{2, {0, 3 * 0.3136f, 0.3f * 1.288f}}),
                         [](const testing::TestParamInfo<LaunchRow>& info) {
                             return "Skin" + std::to_string(info.param.skin);
                         });

/// The character high above the flat course, where nothing touches it, so that its momentum
/// changes only by gravity, the head pull, drag and the skin's push.
class SkinPush : public SkinnedPlayer {
protected:
    void SetUp() override {
        SkinnedPlayer::SetUp();
        LoadLevel("Levels/Test/Flat");
        wm::Transform& hips = man->hips->transform();
        hips.SetPosition(hips.position() + Vector3(0, 150, 0));
        wm::Physics::SyncTransforms();
    }
    Vector3 Momentum() const {
        Vector3 p(0);
        for (const wm::Ref<wm::Rigidbody>& rb : man->rigidbodyList)
            if (rb) p += rb->mass * rb->velocity();
        return p;
    }
    /// Momentum gained in one fixed step.
    Vector3 Step() {
        Vector3 before = Momentum();
        scene->FixedStep();
        return Momentum() - before;
    }
    /// The gain of the next step had it no push, carried on from three steps without one: drag
    /// takes a little more of it step by step as the body falls faster.
    Vector3 Unpushed() {
        player->launch().SetForcePhase(false, {0, 0, 0}, 0, false);
        Vector3 gains[3];
        for (Vector3& g : gains) g = Step();
        return gains[2] + (gains[2] - gains[0]) / 2.0f;
    }
    float PushedMass() const { return man->hips->mass + man->body->mass; }
};

struct PushCase {
    const char* what;
    int skin;
    float timer;
    Vector3 velocity;
    Vector3 acceleration;  // of pelvis and torso in the phase's next step
};

TEST_F(SkinPush, EachPhaseAcceleratesPelvisAndTorsoAsItsTimerSays) {
    const float dt = wm::Time::fixedDeltaTime;
    const PushCase cases[] = {
        {"rocket: pushes along the launch velocity", 1, 0, {2, 5, 20}, {12, 30, 120}},
        {"rocket: still pushing", 1, 1.18f, {2, 5, 20}, {12, 30, 120}},
        {"rocket: brakes in its last fifth", 1, 1.2f, {2, 5, 20}, {-6, -45, -180}},
        {"rocket: over", 1, 1.5f, {2, 5, 20}, {0, 0, 0}},
        {"glider: waits", 2, 0.1f, {3, 30, 12}, {0, 0, 0}},
        {"glider: only takes off", 2, 0.3f, {3, 30, 12}, {0, 0, 0}},
        // The launch velocity turned 80 degrees about its level normal, times 5 - 2t.
        {"glider: glides", 2, 0.5f, Vector3(3, 30, 12),
         Vector3(7.68647f, -6.97195f, 30.74589f) * 4.0f},
        {"glider: fading", 2, 2.25f, Vector3(3, 30, 12),
         Vector3(7.68647f, -6.97195f, 30.74589f) * 0.5f},
        {"glider: over", 2, 2.5f, {3, 30, 12}, {0, 0, 0}},
    };
    for (const PushCase& c : cases) {
        Wear(c.skin);
        const Vector3 unpushed = Unpushed();
        player->launch().SetForcePhase(true, c.velocity, c.timer, false);
        const Vector3 gained = Step() - unpushed;
        const Vector3 expected = PushedMass() * c.acceleration * dt;
        // Drag and the head pull differ a little from the unpushed steps.
        const float tolerance = 0.02f * glm::length(expected) + 0.02f;
        EXPECT_NEAR(gained.x, expected.x, tolerance) << c.what;
        EXPECT_NEAR(gained.y, expected.y, tolerance) << c.what;
        EXPECT_NEAR(gained.z, expected.z, tolerance) << c.what;
    }
}

}  // namespace
}  // namespace player_test
