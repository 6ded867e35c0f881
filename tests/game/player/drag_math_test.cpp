// From the finger to vectors: the drag vector, the pull, the launch velocities and the rotations
// they are tilted by.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "game/player/player.h"
#include "tests/support/expect_near.h"

namespace {

using wm::Vector2;
using wm::Vector3;
using wm::test::ExpectNear;

// The arithmetic needs no init, rig or character, only the component. The scene is declared before
// player because members are initialised in that order and player is created in it.
class DragMath : public ::testing::Test {
protected:
    wm::Scene scene;
    Player* player = scene.CreateGameObject("Player")->AddComponent<Player>();
};

TEST_F(DragMath, ShortDragsAreScaledAndLongOnesHaveUnitLength) {
    struct Case {
        const char* what;
        Vector2 d, expected;
    } cases[] = {
        {"no drag still pulls and launches", {0, 0}, {0, 0.4f}},
        {"0.4 straight down is exactly the longest short drag", {0, 0.4f}, {0, 1.0f}},
        {"just past 0.4 down is a unit vector", {0, 0.41f}, {0, 1}},
        {"a long drag keeps its direction", {0.3f, 0.4f}, {0.6f, 0.8f}},
        {"a short drag to the side", {0.2f, 0}, {0.3f, 0.4f}},
        {"a short drag up still pulls back", {0, -0.2f}, {0, 0.1f}},
        {"a longer short drag up turns forward", {0, -0.3f}, {0, -0.05f}},
        {"a long drag up points forward", {0, -0.5f}, {0, -1}},
    };
    // The short cases follow 1.5 d + (0, 0.4): {0.2, 0} gives {0.3, 0.4} and {0, -0.3} gives {0,
    // -0.05}. Past a length of 0.4 the result is d / |d|, so {0.3, 0.4}, of length 0.5, gives
    // {0.6, 0.8}.
    for (const Case& c : cases) {
        Vector2 D = player->CalculateD(c.d);
        EXPECT_NEAR(D.x, c.expected.x, 1e-6) << c.what;
        EXPECT_NEAR(D.y, c.expected.y, 1e-6) << c.what;
    }
}

TEST_F(DragMath, ThePullGoesBackAndUpButNeverForward) {
    // At threshold 2 the pull is twice D, with the sign turned, along x and z, while y gains half
    // of |D.y|. Until a touch-down is recorded it starts from the origin.
    player->threshold = 2;
    struct Case {
        const char* what;
        Vector2 D;
        Vector3 expected;
    } cases[] = {
        {"straight down", {0, 1}, {0, 0.5f, -2}},
        {"finger to the right pulls to the right", {-0.6f, 0.8f}, {1.2f, 0.4f, -1.6f}},
        {"upwards: no forward pull, still lifted", {0, -1}, {0, 0.5f, 0}},
    };
    for (const Case& c : cases) ExpectNear(player->CalculatePull(c.D), c.expected, 1e-5f, c.what);

    player->gesture().TouchDown({0, 0}, {1, 2, 3});
    // From z = 3 a pull of 2 back would end at 1, which is clamped to 0; the next one, 8 back,
    // ends at -5 and is kept.
    ExpectNear(player->CalculatePull({0, 1}), {1, 2.5f, 0}, 1e-5f,
               "from the touch-down position; z is clamped at 0, not at the start");
    ExpectNear(player->CalculatePull({0, 4}), {1, 4, -5}, 1e-5f, "behind the origin");
}

TEST_F(DragMath, RotationsTurnForwardTowardsRightAboutUpAndTowardsUpAboutMinusX) {
    ExpectNear(Player::RotateAboutAxis({0, 0, 1}, {0, 1, 0}, 90), {1, 0, 0}, 1e-5f, "+90 about y");
    ExpectNear(Player::RotateAboutAxis({0, 0, 1}, {1, 0, 0}, -90), {0, 1, 0}, 1e-5f, "-90 about x");
    // An uphill tilt of 30 degrees: a pull straight back runs down the slope.
    ExpectNear(Player::RotateAboutAxis({0, 0, -1}, {1, 0, 0}, -30), {0, -0.5f, -0.8660254f}, 1e-5f,
               "back, tilted up the slope");
    ExpectNear(Player::RotateVector80Degrees({0, 0, 2}, {1, 0, 0}),
               {0, -2 * 0.98480775f, 2 * 0.17364818f}, 1e-5f, "80 degrees");
    // A zero axis removes the cross and dot products from the rotation formula, which leaves v cos
    // 80: finite, but shorter than v.
    ExpectNear(Player::RotateVector80Degrees({3, 4, 5}, {0, 0, 0}), Vector3(3, 4, 5) * 0.17364818f,
               1e-5f, "no axis: only the cosine term");
}

TEST_F(DragMath, TheSecondLaunchScalesTheFirstAndLiftsSlowClimbs) {
    Vector3 f(10, 40, 10);
    ExpectNear(player->CalculateJumpVelocity0(f), {12.88f, 12.544f, 12.88f}, 1e-5f, "flat");
    ExpectNear(player->CalculateJumpVelocity1(f), {12.88f, 12.544f, 12.88f}, 1e-5f, "the same");
    const LaunchTuning& tuning = player->Tuning().launch;
    // The 20 is added between the two factors: 10 x 1.15 = 11.5 is below 20 and becomes 31.5,
    // which times 1.12 gives 35.28.
    ExpectNear(LaunchSequence::JumpVelocity(f, true, tuning), {12.88f, 12.544f, 35.28f}, 1e-5f,
               "looking up, a z below 20 gains 20");
    ExpectNear(LaunchSequence::JumpVelocity({0, 0, 20}, true, tuning), {0, 0, 25.76f}, 1e-5f,
               "23 after the first factor: no gain");
}

// The curve is 1 - (1 - t)^2: at 0.5 that is 1 - 0.25 = 0.75.
TEST_F(DragMath, EaseOutQuad) {
    EXPECT_FLOAT_EQ(Player::EaseOutQuad(0), 0);
    EXPECT_FLOAT_EQ(Player::EaseOutQuad(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Player::EaseOutQuad(1), 1);
}

}  // namespace
