// The player controller on the shipped character in the test courses: touch-down, hold and
// release through the real pointer path, the launch table, releases in frames without a fixed
// step, landings, the goal's fade, the skin force phases, the slope cameras and a whole pull on
// the flat course.

#include <algorithm>
#include <cmath>

#include "framework/services/ab_tests.h"
#include "game/context/ab_tests.h"
#include "game/objects/goal.h"
#include "tests/game/player/player_fixture.h"
#include "tests/support/expect_near.h"

namespace player_test {
namespace {

using wm::Vector2;
using wm::Vector3;
using wm::test::ExpectNear;

// Shorter than the 0.02 s fixed step, so at this rate about one frame in six runs no fixed step at
// all.
constexpr float k60 = 1.0f / 60;
// In pixels with y up, centred across the 540 wide screen. The drags below, up to 300 down, 270 up
// and 216 right, stay on the screen from here.
const Vector2 kStart(270, 600);

/// A's variables with Skin and AutomaticPull at the given groups.
std::unique_ptr<AbTests> Variables(int skin, int automaticPull) {
    auto ab = std::make_unique<AbTests>();
    ab->CreateEntries();
    // The position in this list picks the entry: the third is Skin and the fourth AutomaticPull,
    // each written as the name, an underscore and the group number.
    std::vector<std::string> stored = {"", "", "Skin_" + std::to_string(skin),
                                       "AutomaticPull_" + std::to_string(automaticPull)};
    ab->FetchAssigned(Drumo::HyperCasual::AbTestValueList(&stored));
    // The caller owns the result. The player gets only a raw pointer to it, so a test has to clear
    // player->abTests before its local goes out of scope.
    return ab;
}

// The shipped character at rest on flat ground. Pull plays a complete gesture through queued mouse
// events, and the tests then read the outcome from the player's gesture and launch state.
class FlatCourse : public PlayerScene {
protected:
    void SetUp() override {
        PlayerScene::SetUp();
        LoadLevel("Levels/Test/Flat");
        Run(1, k60);  // the body settles on the ground
    }
    /// Press at kStart, drag by `drag` pixels over `holdSeconds`, lift there; then frames until
    /// the release was handled and `afterSeconds` more of real time have passed.
    void Pull(Vector2 drag, float holdSeconds, float afterSeconds, float dt = k60) {
        // Press, half drag and full drag each get frames of their own, so the controller sees a
        // press, then a moving pointer, then a hold. A holdSeconds that rounds to no frames would
        // put the last move and the lift into the same frame.
        Press(kStart);
        Frame(dt);
        MoveTo(kStart + drag * 0.5f);
        Frame(dt);
        MoveTo(kStart + drag);
        Run(holdSeconds, dt);
        Lift(kStart + drag);
        // A limb torn off on the way slows the game down: wait for the release to be handled.
        for (int i = 0; i < 120 && player->gesture().hasClick(); ++i) Frame(dt);
        Run(afterSeconds, dt);
    }
    // Read from the loaded character, so expected launches are written as multiples of it and
    // don't depend on its number.
    float jf() const { return player->jumpForce; }
};

// ---- The launch ---------------------------------------------------------------------------------

TEST_F(FlatCourse, AReleaseWithoutADragLaunchesWithTheShortestDragVector) {
    // With a jumpForce of 0 the expected and actual launches would all be zero and the comparisons
    // below would prove nothing.
    ASSERT_GT(jf(), 0);
    // The 0.05 s afterwards is long enough for the launch to exist but shorter than the 0.12 s
    // until the hands let go, so the first stage can be checked by itself.
    Pull({0, 0}, 0.3f, 0.05f);
    EXPECT_TRUE(player->launch().hasForce());
    EXPECT_FALSE(player->gesture().hasClick());
    ExpectNear(player->launch().force(), {0, 0.8f * jf(), 0.6f * jf()}, 1e-4f, "D = (0, 0.4)");
    EXPECT_FALSE(player->launch().hasLeaveHands()) << "the hands let go 0.12 s after the release";
    Run(0.12f, k60);
    EXPECT_TRUE(player->launch().hasLeaveHands());
    // (1.15 x, 0.28 y, 1.15 z) x 1.12 of the launch, on the flat.
    ExpectNear(player->launch().velocity(), Vector3(0, 0.8f * 0.28f, 0.6f * 1.15f) * 1.12f * jf(),
               1e-3f, "second stage");
}

TEST_F(FlatCourse, TheLaunchFollowsTheDragAndNeverGoesBackwards) {
    struct Case {
        const char* what;
        Vector2 drag;  // pixels, y up
        Vector3 perJf;
    } cases[] = {
        // 0.2 down: D = (0, 0.7).
        {"a short drag down", {0, -108}, {0, 1.4f, 1.05f}},
        // 0.4 down: D = (0, 1).
        {"a drag of exactly 0.4 down", {0, -216}, {0, 2, 1.5f}},
        // 0.3 down and 0.4 right, length 0.5: D = (-0.8, 0.6), launched to the left.
        {"a long drag down and right", {216, -162}, {-1.2f, 2, 0.9f}},
        // 0.5 up: D = (0, -1), no backward launch.
        {"a long drag up", {0, 270}, {0, 2, 0}},
    };
    // With D from the drag, the expected launch is (1.5 D.x, 2 |D|, 1.5 D.y) times jumpForce, with
    // z not below 0. For the third case, 216 and 162 pixels are 0.4 and 0.3 of 540, so D = (-0.8,
    // 0.6) and the launch is (-1.2, 2, 0.9).
    for (const Case& c : cases) {
        Pull(c.drag, 0.2f, 0.05f);
        ExpectNear(player->launch().force(), c.perJf * jf(), 1e-3f, c.what);
        Run(1.5f, k60);  // lands before the next one
    }
}

// One row of the launch table: the test group, the skin worn, the expected force as a multiple of
// jumpForce, and whether a first stage runs at all.
struct Variant {
    int skinversion, skin;
    Vector3 perJf;  // for D = (0, 0.4)
    bool launches;
};

class LaunchTable : public FlatCourse, public testing::WithParamInterface<Variant> {};

TEST_P(LaunchTable, FollowsTheSkinVariant) {
    const Variant c = GetParam();
    auto ab = Variables(c.skinversion, 0);
    // The group and the skin are both in place before the pull, because the launch is worked out
    // when the release is handled.
    player->abTests = ab.get();
    level->SetSkin(c.skin, true);
    // 0.2 s is past the 0.12 s delay of the hands, so a missing LeaveHands below means that it was
    // never scheduled, not that it is still to come.
    Pull({0, 0}, 0.2f, 0.2f);
    ExpectNear(player->launch().force(), c.perJf * jf(), 1e-4f, "force");
    // True even for the row whose vector is zero: the flag says that a release was handled, not
    // that the body was given a push.
    EXPECT_TRUE(player->launch().hasForce());
    EXPECT_EQ(player->launch().hasLeaveHands(), c.launches)
        << "LeaveHands comes only with the first stage";
    // The scene is destroyed in TearDown, after this function has returned and ab is gone, so the
    // player must not keep the pointer.
    player->abTests = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, LaunchTable,
    testing::Values(Variant{0, 0, {0, 0.8f, 0.6f}, true}, Variant{0, 2, {0, 0.8f, 0.6f}, true},
                    Variant{1, 0, {0, 0.8f, 0.6f}, true}, Variant{1, 1, {0, 0.24f, 0.24f}, true},
                    Variant{1, 2, {0, 1.2f, 0.12f}, true},
                    // Another skin keeps the previous launch's vector: none yet in a new level.
                    Variant{1, 3, {0, 0, 0}, false}),
    [](const testing::TestParamInfo<Variant>& info) {
        // gtest needs unique names made of letters, digits and underscores; the pair of numbers is
        // different in each row.
        return "Skinversion" + std::to_string(info.param.skinversion) + "Skin" +
               std::to_string(info.param.skin);
    });

// ---- Releases in frames without a fixed step
// ------------------------------------------------------

struct Rate {
    // Also the source of the test's name, so two rates must still differ once the spaces are
    // removed.
    const char* what;
    float dt;
    float timeScale;
};

class ReleaseMend : public FlatCourse, public testing::WithParamInterface<Rate> {};

// A release is noted in a frame but launched in a fixed step, and many frames have none. The test
// shifts the lift by one more frame per round and expects the same launch each time.
TEST_P(ReleaseMend, EveryReleaseLaunchesOnceWhicheverFrameItFallsIn) {
    const Rate rate = GetParam();
    const Vector2 drag(0, -108);  // 0.2 down: D = (0, 0.7)
    // Releases at a run of consecutive frames cover every phase of the fixed steps.
    const int phases = rate.timeScale < 1 ? 12 : 6;
    // At 60 fps in slow motion a frame advances the game by 1/600 s, so twelve frames make one
    // fixed step of 0.02 s. At full speed six frames last 0.1 s, the time of five steps.
    for (int phase = 0; phase < phases; ++phase) {
        SCOPED_TRACE(phase);
        wm::Time::timeScale = rate.timeScale;
        Press(kStart);
        Frame(rate.dt);
        MoveTo(kStart + drag);
        // Long enough for a fixed step to see the touch-down, whatever the rate.
        Run(0.25f, rate.dt);
        Frames(phase, rate.dt);
        // Preconditions of the round: the hold is recognised and the flag of the previous round's
        // launch is down again, so a true hasForce after the lift belongs to this release.
        ASSERT_TRUE(player->gesture().hasClick());
        ASSERT_FALSE(player->launch().hasForce());
        Lift(kStart + drag);
        // Run counts real time. At a tenth of the speed, 0.25 s is 0.025 s of game time, still
        // more than one fixed step of 0.02 s.
        Run(0.25f, rate.dt);
        EXPECT_TRUE(player->launch().hasForce()) << "the release was handled";
        EXPECT_FALSE(player->gesture().hasClick());
        ExpectNear(player->launch().force(), Vector3(0, 1.4f, 1.05f) * jf(), 1e-4f,
                   "from the drag of the hold");
        // Back to full speed first: in slow motion the 1.5 s would be only 0.15 s of flight and
        // the next round would begin in the air.
        wm::Time::timeScale = 1;
        Run(1.5f, k60);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ReleaseMend,
                         testing::Values(Rate{"30 fps", 1.0f / 30, 1}, Rate{"60 fps", k60, 1},
                                         Rate{"144 fps", 1.0f / 144, 1},
                                         Rate{"60 fps slow motion", k60, 0.1f},
                                         Rate{"144 fps slow motion", 1.0f / 144, 0.1f}),
                         [](const testing::TestParamInfo<Rate>& info) {
                             // Test names can't contain spaces, so "60 fps slow motion" becomes
                             // "60fpsslowmotion". The cast in the loop is needed because isalnum
                             // is undefined for negative char values.
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// One fixed step finds both the end of the first hold and the start of the second. It has to
// launch with the first hold's drag and leave the second hold running.
TEST_F(FlatCourse, AReleaseAndANewPressBetweenTwoFixedStepsLaunchTheFirstHoldThenHoldAgain) {
    wm::Time::timeScale = 0.1f;  // a fixed step every twelfth frame at 60 fps
    const Vector2 drag(0, -108);
    Press(kStart);
    Frame(k60);
    MoveTo(kStart + drag);
    // Half a real second is 0.05 s of game time, enough for two fixed steps to see the hold.
    Run(0.5f, k60);
    ASSERT_TRUE(player->gesture().hasClick());
    // Find a frame right after a fixed step, so that the next three frames have none.
    float stepped = wm::Time::fixedTime;
    while (wm::Time::fixedTime == stepped) Frame(k60);
    // Lift and new press take one frame each, 2/600 s of game time together, so both fall into the
    // gap of twelve frames before the next fixed step.
    Lift(kStart + drag);
    Frame(k60);
    const Vector2 second(400, 300);
    Press(second);
    Frame(k60);
    ASSERT_EQ(player->launch().force(), Vector3(0)) << "no fixed step yet";
    // Twelve frames, one fixed step's worth of game time, so the step that sees both events lies
    // within them.
    Run(0.2f, k60);
    ExpectNear(player->launch().force(), Vector3(0, 1.4f, 1.05f) * jf(), 1e-4f,
               "the first hold's launch");
    EXPECT_TRUE(player->gesture().hasClick()) << "the second press holds";
    EXPECT_FALSE(player->launch().hasForce()) << "and will launch when it ends";
    // Pointer positions are kept in units of the shorter screen side: (400, 300) / 540 is about
    // (0.741, 0.556).
    ExpectNear({player->gesture().beforePointer(), 0}, Vector3(second / kUnit, 0), 1e-4f,
               "from the second press");
}

// The fixed steps of a press's own frame run before the frame's Update notes the press: they must
// not pull with the previous press's touch-down point.
TEST_F(FlatCourse, AFixedStepInThePressFramePullsFromTheNewPressNotTheOldOne) {
    // Leaves a finished press at kStart behind, and 3 s for the body to land and come to rest, so
    // that a later change in velocity can only come from a new pull.
    Pull(Vector2(0, -108), 0.5f, 3);
    ASSERT_FALSE(player->gesture().hasClick());
    const Vector2 second(100, 200);  // far to the side of the first press: a sideways pull
    // Moves with the button up, so the pointer is already at the new place when the press comes.
    // Measured from the old press, the drag would be 170 and 400 pixels, about 0.31 and 0.74
    // units: a long drag with a clear sideways part.
    MoveTo(second);
    Frame(k60);
    const Vector3 lastDrag = player->gesture().d_dir();
    wm::Rigidbody* hips = man->hips.Get();
    // Taken just before the press frame; the comparison after it allows a change of no more than
    // 0.05.
    const float sideways = hips->velocity().x;
    Press(second);
    Frame(0.05f);  // two fixed steps before the Update that sees the press
    ExpectNear(player->gesture().d_dir(), lastDrag, 1e-4f, "no drag measured from the old press");
    EXPECT_NEAR(hips->velocity().x, sideways, 0.05f) << "no sideways push";
    // By now the press has been noted, so the touch-down point is the new one and a pointer that
    // hasn't moved gives a drag of zero.
    Frame(k60);
    ExpectNear({player->gesture().beforePointer(), 0}, Vector3(second / kUnit, 0), 1e-4f,
               "from the new press");
    ExpectNear(player->gesture().d_dir(), Vector3(0), 1e-4f, "and no drag since");
}

// ---- Landings
// ------------------------------------------------------------------------------------

class FreshLevel : public PlayerScene {
protected:
    // Unlike FlatCourse, no frame runs after loading: the hands haven't been probed and the body
    // hasn't fallen, so tests can call the player's handlers directly from a known state. The
    // contact built here by hand stands for a landing on the real ground object.
    void SetUp() override {
        PlayerScene::SetUp();
        LoadLevel("Levels/Test/Flat");
        ground = scene->Find("Flat/Objects/Ground");
        ASSERT_TRUE(ground);
        contact.gameObject = ground;
        contact.transform = &ground->transform();
        contact.collider = ground->GetComponent<wm::Collider>();
        wm::ContactPoint point;
        point.point = {1, 0, 5};
        // Its length is 2, so code that projects with the normal as it stands gives a wrong
        // result: for a velocity of -30 along y, v - n (v.n) would yield 90 instead of 0.
        point.normal = {0, 2, 0};
        contact.contacts = {point};
    }
    /// Dust effects in use.
    int Dust() const {
        // Null entries in the pool's active set are not counted.
        int n = 0;
        for (auto* item : effects->GroundEffectPool()->ActiveItems()) n += item ? 1 : 0;
        return n;
    }
    wm::Collision Hit(float speed) const {
        wm::Collision c = contact;
        // (0, -0.6, 0.8) has length 1, so the length of the relative velocity is exactly the speed
        // asked for, up to rounding: Hit(25) gives (0, -15, 20).
        c.relativeVelocity = Vector3(0, -0.6f, 0.8f) * speed;
        return c;
    }

    wm::GameObject* ground = nullptr;
    wm::Collision contact;
};

TEST_F(FreshLevel, OnlyFasterThan25MakesDustAndASound) {
    ASSERT_FALSE(man->isHandsOnGround()) << "no step has probed the hands yet";
    // Set by hand because no frame runs. A clock well away from 0 keeps a recorded sound time
    // apart from the initial 0.
    wm::Time::time = 10;
    // The limit itself still counts as a soft landing; the next call, 0.01 faster, is the first
    // hard one.
    player->OnCollisionEnter(Hit(25));
    EXPECT_EQ(Dust(), 0);
    EXPECT_EQ(player->lastGroundSoundTime(), 0);
    player->OnCollisionEnter(Hit(25.01f));
    EXPECT_EQ(Dust(), 1);
    EXPECT_EQ(player->lastGroundSoundTime(), 10);
    Frame(k60);  // the sound manager takes the request
    EXPECT_EQ(Sounding("ground_"), 1);
}

TEST_F(FreshLevel, DustRunsAlongTheSurfaceFromTheContactPoint) {
    // Only the part along the normal is removed: the -30 goes, while 3 and 4 stay and become the
    // dust's velocity.
    man->hips->SetVelocity({3, -30, 4});
    player->OnCollisionEnter(Hit(40));
    ASSERT_EQ(Dust(), 1);
    wm::Rigidbody* dust = *effects->GroundEffectPool()->ActiveItems().begin();
    ExpectNear(dust->transform().position(), {1, 0, 5}, 1e-4f, "at the contact");
    ExpectNear(dust->transform().forward(), {0, 1, 0}, 1e-4f, "facing along the normal");
    ExpectNear(dust->velocity(), {3, 0, 4}, 1e-4f, "the character's velocity along the ground");
}

TEST_F(FreshLevel, TwoLandingsWithinAThirdOfASecondMakeTwoDustsAndOneSound) {
    wm::Time::time = 10;
    player->OnCollisionEnter(Hit(30));
    // 0.2 s after the first sound is less than a third of a second: the dust appears, but the
    // sound is left out and its recorded time stays at 10.
    wm::Time::time = 10.2f;
    player->OnCollisionEnter(Hit(30));
    EXPECT_EQ(Dust(), 2);
    EXPECT_EQ(player->lastGroundSoundTime(), 10);
    // The wait runs from the last sound, not from the last landing: 10.35 - 10 is over a third of
    // a second, though the previous landing was only 0.15 s ago.
    wm::Time::time = 10.35f;
    player->OnCollisionEnter(Hit(30));
    EXPECT_EQ(player->lastGroundSoundTime(), 10.35f);
}

TEST_F(FreshLevel, NothingButGroundCounts) {
    // The same object and a speed far above 25, so only the tag can make the difference.
    ground->tag = "Untagged";
    player->OnCollisionEnter(Hit(60));
    EXPECT_EQ(Dust(), 0);
    EXPECT_EQ(player->lastGroundSoundTime(), 0);
}

TEST_F(FreshLevel, WithBothHandsHoldingTheGroundNothingShows) {
    // The body settles, then a press is held until both hands have gripped; the collision below is
    // fast enough to make dust under any other circumstances.
    Run(1, k60);
    Press(kStart);
    Run(0.5f, k60);
    ASSERT_TRUE(man->isHandsOnGround());
    const int before = Dust();  // the hands themselves may have slammed into the ground
    player->OnCollisionEnter(Hit(60));
    EXPECT_EQ(Dust(), before);
}

TEST_F(FreshLevel, GroundEndsTheGliderOnlyOnceItHasStarted) {
    struct Case {
        int skin;
        bool glider;
        bool stillActive;
    } cases[] = {{2, true, false}, {2, false, true}, {1, true, true}};
    for (const Case& c : cases) {
        level->SetSkin(c.skin, true);
        // The arguments are the active flag, the force, the timer and whether the glider has
        // started. Setting them again for each case removes what the previous collision left.
        player->launch().SetForcePhase(true, {0, 4, 20}, 0.5f, c.glider);
        // A speed of 1 is far below a hard landing, so the glider ends on touching the ground at
        // any speed, not just with dust.
        player->OnCollisionEnter(Hit(1));
        EXPECT_EQ(player->launch().isForceActive(), c.stillActive) << c.skin << " " << c.glider;
        EXPECT_EQ(player->launch().forceTimer(), c.stillActive ? 0.5f : 0)
            << c.skin << " " << c.glider;
    }
}

// ---- The goal's fade
// -----------------------------------------------------------------------------

TEST_F(FreshLevel, TheGoalFadesInOverTheLastStretch) {
    level->goalAppearDistance = 1500;
    Goal* goal = level->Goal();
    ASSERT_TRUE(goal && goal->GoalRenderer());
    struct Case {
        float ahead, alpha;
    } cases[] = {{2000, 0.2f}, {1500, 0.2f}, {750, 0.45f}, {0, 0.7f}, {-300, 0.8f}};
    // Between the ends, alpha is 0.7 - 0.5 x ahead / 1500: at 750 that is 0.45. It is held at 0.2
    // beyond 1500, but keeps rising behind the goal, so -300 gives 0.8.
    for (const Case& c : cases) {
        Vector3 at = goal->transform().position();
        // The distance counts along z only, from the hips to the goal.
        at.z = man->GetHipPosition().z + c.ahead;
        goal->transform().SetPosition(at);
        player->SetGoalTransparency();
        EXPECT_NEAR(goal->GoalRenderer()->material()->color.a, c.alpha, 1e-5) << c.ahead;
    }
}

// ---- The tuning asset
// ----------------------------------------------------------------------------

TEST_F(FreshLevel, TheShippedCharacterTakesItsNumbersFromTheTuningAsset) {
    ASSERT_TRUE(player->tuning);
    // Equal pointers: loading the asset again yields the same shared object, so a change made
    // through one player's pointer would reach the other users too.
    EXPECT_EQ(player->tuning, wm::Resources::Load<PlayerTuning>("PlayerTuning"));
    EXPECT_EQ(&player->Tuning(), player->tuning.get());
}

TEST_F(FreshLevel, ANumberChangedInTheTuningChangesWhatThePlayerDoes) {
    // A new object, not a change to the loaded asset, so other tests keep the shipped numbers.
    auto tuning = std::make_shared<PlayerTuning>();
    tuning->course.hardLandingSpeed = 40;
    tuning->cameras.lookUpSteepAngle = 25;
    tuning->course.goalFarAlpha = 0.1f;
    player->tuning = tuning;

    wm::Time::time = 10;
    player->OnCollisionEnter(Hit(39));
    EXPECT_EQ(Dust(), 0) << "a landing at 39 is soft now";
    player->OnCollisionEnter(Hit(41));
    EXPECT_EQ(Dust(), 1);

    // With the shipped limit of 15 degrees, 20 would take the steep camera 3; with the limit at 25
    // it takes camera 2.
    player->RotateCamera5(20);
    EXPECT_TRUE(level->vCams[2]->activeSelf()) << "20 degrees is a gentle slope now";
    EXPECT_FALSE(level->vCams[3]->activeSelf());

    Goal* goal = level->Goal();
    ASSERT_TRUE(goal && goal->GoalRenderer());
    Vector3 at = goal->transform().position();
    // Twice the appear distance is well past the start of the fade, so the goal shows the far
    // alpha itself.
    at.z = man->GetHipPosition().z + level->goalAppearDistance * 2;
    goal->transform().SetPosition(at);
    player->SetGoalTransparency();
    EXPECT_NEAR(goal->GoalRenderer()->material()->color.a, 0.1f, 1e-5);
}

// ---- Skin force phases
// ---------------------------------------------------------------------------

TEST_F(FreshLevel, TheGliderWaitsAFifthOfASecondThenGlidesUntil2Point5) {
    level->SetSkin(2, true);
    struct Case {
        float timer;
        bool glider, active;
        float after;
    } cases[] = {
        {0.19f, false, true, 0.19f + 0.02f},
        {0.2f, true, true, 0.2f + 0.02f},
        {0.45f, false, true, 0.45f + 0.02f},
        {2.5f, false, false, 0},
    };
    // Each case starts with the glider flag off, so a true afterwards was set by this single step:
    // it is at 0.2 but not at 0.19 or 0.45. At 2.5 the phase ends and the timer returns to 0
    // instead of gaining 0.02.
    for (const Case& c : cases) {
        player->launch().SetForcePhase(true, {0, 4, 20}, c.timer, false);
        scene->FixedStep();
        EXPECT_EQ(player->launch().gliderActiveFlag(), c.glider) << c.timer;
        EXPECT_EQ(player->launch().isForceActive(), c.active) << c.timer;
        EXPECT_FLOAT_EQ(player->launch().forceTimer(), c.after) << c.timer;
    }
}

TEST_F(FreshLevel, SkinOnePushesThenBrakesUntilItsDurationIsOver) {
    level->SetSkin(1, true);
    struct Case {
        float timer;
        bool active;
        float after;
    } cases[] = {{1.18f, true, 1.2f}, {1.48f, true, 1.5f}, {1.5f, false, 0}};
    // The limit is tested before the timer advances: from 1.48 the step reaches 1.5 and the phase
    // is still active; only the next step, starting at 1.5, ends it.
    for (const Case& c : cases) {
        player->launch().SetForcePhase(true, {0, 0, 10}, c.timer, false);
        scene->FixedStep();
        EXPECT_EQ(player->launch().isForceActive(), c.active) << c.timer;
        EXPECT_FLOAT_EQ(player->launch().forceTimer(), c.after) << c.timer;
    }
}

TEST_F(FreshLevel, OtherSkinsHaveNoForcePhase) {
    level->SetSkin(0, true);
    // A phase set by hand for a skin that has none: the step neither advances nor clears it.
    player->launch().SetForcePhase(true, {0, 0, 10}, 0.3f, false);
    scene->FixedStep();
    EXPECT_TRUE(player->launch().isForceActive());
    EXPECT_EQ(player->launch().forceTimer(), 0.3f) << "the timer stands still";
}

// ---- Slope cameras
// -------------------------------------------------------------------------------

TEST_F(FreshLevel, ASlopeOf15DegreesUpOr30DownTakesTheSteepCamera) {
    struct Case {
        bool up;
        float angle;
        size_t camera;
        float blend;
    } cases[] = {
        {true, 14.9f, 2, 3}, {true, 15, 3, 3}, {false, 29.9f, 4, 1.5f}, {false, 30, 5, 1.5f}};
    // Both limits belong to the steep side: 15 up takes camera 3 and 30 down takes camera 5, while
    // 14.9 and 29.9 take the gentle cameras 2 and 4. The blend is 3 s uphill and 1.5 s downhill.
    for (const Case& c : cases) {
        // Cameras left on by the previous case and its blend time are cleared, since neighbouring
        // cases expect the same blend and an old value would pass unnoticed.
        for (size_t i = 2; i < 6; ++i) level->vCams[i]->SetActive(false);
        brain->defaultBlendTime = 0;
        if (c.up)
            player->RotateCamera5(c.angle);
        else
            player->RotateCamera7(c.angle);
        for (size_t i = 2; i < 6; ++i)
            EXPECT_EQ(level->vCams[i]->activeSelf(), i == c.camera) << c.angle << " camera " << i;
        EXPECT_EQ(brain->defaultBlendTime, c.blend);
        EXPECT_EQ(player->cameras().groundAngle(), c.angle);
        EXPECT_TRUE(c.up ? player->cameras().hasLookUp() : player->cameras().hasLookDown());
    }
}

TEST_F(FreshLevel, AFastCharacterNeverLooksUp) {
    // A forward speed of 20 is already too fast; at 19.9 the same slope brings the look-up state.
    man->hips->SetVelocity({0, 0, 20});
    player->RotateCamera5(20);
    EXPECT_FALSE(player->cameras().hasLookUp());
    EXPECT_FALSE(level->vCams[3]->activeSelf());
    man->hips->SetVelocity({0, 0, 19.9f});
    player->RotateCamera5(20);
    EXPECT_TRUE(player->cameras().hasLookUp());
}

TEST_F(FreshLevel, LookingUpLiftsASlowSecondStage) {
    const Vector3 f(10, 40, 10);
    ExpectNear(player->CalculateJumpVelocity0(f), {12.88f, 12.544f, 12.88f}, 1e-5f, "flat");
    // 18 degrees is past the steep limit, and the hips are still slow enough for the look-up state
    // that the launch reads: 10 x 1.15 + 20 = 31.5, times 1.12 is 35.28.
    player->RotateCamera5(18);
    ASSERT_TRUE(player->cameras().hasLookUp());
    ExpectNear(player->CalculateJumpVelocity0(f), {12.88f, 12.544f, 35.28f}, 1e-5f, "uphill");
    ExpectNear(player->CalculateJumpVelocity1(f), {12.88f, 12.544f, 35.28f}, 1e-5f, "the same");
}

TEST_F(FreshLevel, LeavingTheUphillStateInTheAirForgetsTheAngle) {
    player->RotateCamera5(18);
    // With the hands off the ground, leaving the state also sets the angle back to 0 along with
    // switching the camera off.
    player->RotateCamera6();
    EXPECT_FALSE(level->vCams[3]->activeSelf());
    EXPECT_EQ(player->cameras().groundAngle(), 0) << "no step has put the hands on the ground";
}

// ---- Death
// ---------------------------------------------------------------------------------------

TEST_F(FreshLevel, AFallFreezesTheCameraAndEndsTheLevelTwoSecondsLater) {
    Run(0.5f, k60);
    player->transform().Translate({0, -600, 0}, true);  // the whole body, parts nested
    Run(0.1f, k60);
    ASSERT_STREQ(player->LifeStateName(), "Fallen");
    EXPECT_TRUE(level->vCams[7]->activeSelf());
    // At most 1.9 s since the body was moved, so still inside the two seconds; the next 0.3 s
    // passes them wherever in the first frames the fall was noticed.
    Run(1.8f, k60);
    EXPECT_FALSE(level->Dead());
    Run(0.3f, k60);
    EXPECT_TRUE(level->Dead());
}

// ---- A whole pull
// --------------------------------------------------------------------------------

TEST_F(FlatCourse, AFullPullFlingsTheBodyForwardAndItLands) {
    const Vector3 start = man->GetHipPosition();
    float highest = start.y;
    Press(kStart);
    Frame(k60);
    // Ten moves of 30 pixels make 300, or 0.56 units: beyond 0.4, so the pull has its full length
    // of 1.
    for (int i = 1; i <= 10; ++i) {
        MoveTo(kStart + Vector2(0, -30.0f * float(i)));  // 300 px: past the longest short drag
        Frame(k60);
    }
    Run(0.5f, k60);
    EXPECT_TRUE(man->isHandsOnGround()) << "both hands hold the ground";
    EXPECT_LT(man->GetHipPosition().z, start.z) << "pulled back";
    EXPECT_GT(man->GetHipPosition().z, start.z - 6) << "by the arms' stretch, not dragged along";
    EXPECT_GT(std::max(man->leftArmLength(), man->rightArmLength()), 3.5f) << "arms stretched";
    EXPECT_EQ(level->vCams[0]->GetComponent<wm::FollowBody>()->zDamping, 0.5f);
    Lift(kStart + Vector2(0, -300));
    // One second of flight, sampled every frame for its highest point. It also covers the half
    // second that camera 0, the first in the chain, needs to relax.
    for (int i = 0; i < 60; ++i) {
        Frame(k60);
        highest = std::max(highest, man->GetHipPosition().y);
    }
    EXPECT_GT(highest, start.y + 2) << "an arc";
    EXPECT_EQ(level->vCams[0]->GetComponent<wm::FollowBody>()->zDamping, 0) << "relaxed";
    Run(3, k60);
    const Vector3 end = man->GetHipPosition();
    EXPECT_GT(end.z, start.z + 15) << "some tens of units forward";
    EXPECT_LT(std::fabs(end.x - start.x), 2) << "straight ahead";
    EXPECT_NEAR(end.y, start.y, 2) << "back on the ground";
    EXPECT_LT(glm::length(man->GetHipVelocity()), 5) << "at rest";
    EXPECT_STREQ(player->LifeStateName(), "Alive");
}

TEST_F(FlatCourse, AnAutomaticPullAtRestHoldsTheBodyNearWhereItLies) {
    auto ab = Variables(0, 1);
    player->abTests = ab.get();
    const Vector3 start = man->GetHipPosition();
    // No pointer event is sent in this test, so whatever grabs and pulls here comes from the
    // AutomaticPull group.
    Run(5, k60);
    EXPECT_TRUE(player->gesture().automaticFlag());
    EXPECT_TRUE(man->hasDisplayEffect()) << "the hands grabbed";
    // The pull of the legs stretches the arms and then they hold: no slide off the course.
    EXPECT_GT(man->GetHipPosition().z, start.z - 10);
    EXPECT_LT(glm::length(man->GetHipVelocity()), 2);
    EXPECT_STREQ(player->LifeStateName(), "Alive");
    player->abTests = nullptr;
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

class ShortCourse : public PlayerScene {
protected:
    // No time passes after loading, so the tests see the slope probes count their hits from zero.
    void SetUp() override {
        PlayerScene::SetUp();
        LoadLevel("Levels/Test/Short");
    }
};

TEST_F(ShortCourse, TheSlopeAheadBringsTheSteepLookUpCamera) {
    // 0.1 s covers only about five fixed steps, too few for eleven hits; after 0.6 s there have
    // been about thirty.
    Run(0.1f, k60);
    EXPECT_FALSE(player->cameras().hasLookUp()) << "eleven hits first";
    Run(0.5f, k60);
    EXPECT_TRUE(player->cameras().hasLookUp());
    EXPECT_NEAR(player->cameras().groundAngle(), 18, 0.01);
    EXPECT_TRUE(level->vCams[3]->activeSelf());
    EXPECT_FALSE(level->vCams[2]->activeSelf());
    // The blend time comes from the player's own field, so the check follows the shipped value.
    EXPECT_EQ(brain->defaultBlendTime, player->cameraMoveTime);
    EXPECT_EQ(player->cameras().Camera(CameraRole::LookUpSteep), level->vCams[3].Get());
}

TEST_F(ShortCourse, LeavingTheUphillStateCountsItsHitsFromNothingAgain) {
    Run(0.6f, k60);
    ASSERT_TRUE(player->cameras().hasLookUp());
    EXPECT_GT(player->probes().wallRayCount(), 10);
    // Called directly, with no frame before the checks, so no new probe hit can be counted in
    // between.
    player->RotateCamera6();
    EXPECT_EQ(player->probes().wallRayCount(), 0);
    EXPECT_FALSE(level->vCams[3]->activeSelf());
}

TEST_F(ShortCourse, DrowningLetsTheViewGoAndEndsTheLevelASecondLater) {
    Run(0.3f, k60);
    player->transform().SetPosition({-24, 6, 115});  // over the pool beside the plateau
    Run(0.1f, k60);
    ASSERT_STREQ(player->LifeStateName(), "Drowned");
    // Includes camera 7: drowning switches off the whole rig, whereas a fall switches the still
    // camera on.
    for (size_t i = 0; i < level->vCams.size(); ++i)
        EXPECT_FALSE(level->vCams[i]->activeSelf()) << i;
    // 0.9 s since the move, short of the one second; another 0.2 s takes it past.
    Run(0.8f, k60);
    EXPECT_FALSE(level->Dead());
    Run(0.2f, k60);
    EXPECT_TRUE(level->Dead());
}

TEST_F(ShortCourse, ReachingTheGoalCompletesTheLevelAndNoDeathFollows) {
    Run(0.3f, k60);
    player->transform().SetPosition({0, 10, 150});  // the pelvis inside the goal volume
    Run(0.1f, k60);
    EXPECT_TRUE(level->Completed());
    // The same place over the pool that drowns the character in the test above. The 1.5 s is
    // longer than drowning's one second, so a death that was still possible would show by then.
    player->transform().SetPosition({-24, 6, 115});
    Run(1.5f, k60);
    EXPECT_FALSE(level->Dead()) << "a goal reached stays reached";
}

}  // namespace
}  // namespace player_test
