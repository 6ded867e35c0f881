// The staging: the tutorial hand shared by the first-touch and the in-the-air hints, each waiting
// for the other; the money container, the sun's moods, the arrow and the shipped template.

#include "game/ui/scene_setting.h"

#include <gtest/gtest.h>

#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "game/context/game_context.h"
#include "game/ui/main_ui.h"
#include "tests/game/ui/hud_fixture.h"

namespace hud_test {
namespace {

using namespace wm;

// The local position the fixture gives the hand before a hint runs. The air hint lowers the hand
// by 0.3 from here, so y goes from -0.35 to -0.65, and hiding it must bring back exactly this
// value.
const Vector3 kHome{0.1f, -0.35f, 1.6f};

// Stands where the game's root stands: the A/B variables read from a player's stored groups.
class Variants final : public GameContext {
public:
    // Can be called again in the middle of a test: each call replaces the whole set, so no group
    // from an earlier variant lingers. The entries have to exist before the group names are
    // fetched into them, and the context is installed last, once its answers are ready.
    void Use(int moveTutorial) {
        tests = std::make_unique<::AbTests>();
        tests->CreateEntries();
        std::vector<std::string> groups{"", "MoveTutorial_" + std::to_string(moveTutorial)};
        tests->FetchAssigned(Drumo::HyperCasual::AbTestValueList(&groups));
        Install(this);
    }
    // After this the code under test finds no A/B variables at all. TearDown calls it too, so it
    // runs twice in a test that has already dropped the context.
    void Drop() { Withdraw(this); }

private:
    ::AbTests* ContextAbTests() const override { return tests.get(); }
    ::GameEffects* ContextEffects() const override { return nullptr; }
    // Owned here; ContextAbTests lends out a plain pointer that the next Use makes stale.
    std::unique_ptr<::AbTests> tests;
};

// A hand-built stage: a SceneSetting whose child hand has a sprite to fade and an animator with
// both hint states. It starts in variant 1, where the air hint is allowed.
class Staging : public HudScene {
protected:
    void SetUp() override {
        HudScene::SetUp();
        variants.Use(1);
        GameObject* root = scene.CreateGameObject("SceneSetting");
        staging = root->AddComponent<SceneSetting>();
        hand = scene.CreateGameObject("TutorialHand", &root->transform());
        hand->transform().SetLocalPosition(kHome);
        sprite = hand->AddComponent<SpriteRenderer>();
        animator = hand->AddComponent<Animator>();
        // Both clips only hold the scale at 1 from 0 to 1 s. They touch neither position nor
        // colour, so each movement or fade a test sees comes from SceneSetting itself.
        for (const char* name : {"Tap", "InTheAir"}) {
            AnimatorState s;
            s.name = name;
            s.tracks.push_back(
                {"", AnimatedProperty::LocalScale, {{0, Vector3(1)}, {1, Vector3(1)}}});
            animator->states.push_back(s);
        }
        // The hints treat an active hand as taken, so it has to start hidden for the first one to
        // get it.
        hand->SetActive(false);
        staging->tutorialHand = hand;
    }
    // The context is withdrawn first, because the object behind it is a member that dies with the
    // fixture and must not stay installed.
    void TearDown() override {
        variants.Drop();
        HudScene::TearDown();
    }
    Vector3 HandAt() const { return hand->transform().localPosition(); }
    bool AirHintShows() const { return staging->showingMoveInTheAirTutorial; }

    Variants variants;
    SceneSetting* staging = nullptr;
    GameObject* hand = nullptr;
    SpriteRenderer* sprite = nullptr;
    Animator* animator = nullptr;
};

TEST_F(Staging, AirHintOffInVariantZero) {
    // A negative group number has to read as off too, not just zero.
    for (int v : {0, -1}) {
        variants.Use(v);
        staging->ShowMoveInTheAirTutorial();
        EXPECT_FALSE(hand->activeSelf()) << v;
        EXPECT_FALSE(AirHintShows()) << v;
    }
    variants.Drop();
    staging->ShowMoveInTheAirTutorial();
    EXPECT_FALSE(hand->activeSelf()) << "no A/B variables read as variant 0";
}

TEST_F(Staging, AirHintWaitsUntilTheFirstTouchHandHasFadedOut) {
    // A leftover alpha, as from a fade cut short: showing the hand must set it back to 1.
    sprite->color.a = 0.3f;
    staging->ShowTutorialHand();
    EXPECT_TRUE(hand->activeSelf());
    EXPECT_EQ(sprite->color.a, 1);
    // The test plays this state itself, so the check below would notice if the refused air hint
    // had switched the animation.
    animator->Play("Tap");

    staging->ShowMoveInTheAirTutorial();
    EXPECT_FALSE(AirHintShows()) << "the first-touch hint has the hand";
    EXPECT_EQ(HandAt(), kHome);
    EXPECT_EQ(animator->currentStateName(), "Tap");

    staging->HideTutorialHand(0.2f);
    // Two frames are 0.1 s, half of the 0.2 s fade; the next two finish it and deactivate the
    // hand, which frees it for the other hint.
    Frames(2);
    staging->ShowMoveInTheAirTutorial();
    EXPECT_FALSE(AirHintShows()) << "still fading: the hand is active";
    Frames(2);
    ASSERT_FALSE(hand->activeSelf());

    staging->ShowMoveInTheAirTutorial();
    EXPECT_TRUE(AirHintShows());
    EXPECT_TRUE(hand->activeSelf());
    EXPECT_EQ(sprite->color.a, 1);
    EXPECT_EQ(animator->currentStateName(), "InTheAir");
    // The place is remembered when the hint starts, before the hand is lowered; hiding the hint
    // later restores it from here.
    EXPECT_EQ(staging->tutorialHandPosition, kHome);
    EXPECT_NEAR(HandAt().y, kHome.y - 0.3f, 1e-6);
}

TEST_F(Staging, FirstTouchCallsLeaveTheAirHintAlone) {
    staging->ShowMoveInTheAirTutorial();
    ASSERT_TRUE(AirHintShows());
    // A marker value: had ShowTutorialHand taken over the active hand, it would have reset the
    // alpha to 1.
    sprite->color.a = 0.5f;
    staging->ShowTutorialHand();
    EXPECT_EQ(sprite->color.a, 0.5f) << "an active hand is left alone";
    sprite->color.a = 1;
    staging->HideTutorialHand(0.2f);
    // Eight frames are 0.4 s, twice the requested fade, so a fade started by mistake would have
    // hidden the hand by now.
    Frames(8);
    EXPECT_TRUE(hand->activeSelf());
    EXPECT_EQ(sprite->color.a, 1);
    EXPECT_TRUE(staging->handSwing().IsActive());
    EXPECT_EQ(animator->currentStateName(), "InTheAir");
}

// One leg takes 1 s and covers 0.6 units. At 0.25 s the curve gives 2 * 0.25 * 0.25 = 0.125, so x
// = -0.3 + 0.6 * 0.125 = -0.225; the way back mirrors it, giving 0.225 at 1.25 s.
TEST_F(Staging, HandSwingsSidewaysInOutQuadBackAndForth) {
    staging->ShowMoveInTheAirTutorial();
    struct Probe {
        int frames;  // of 0.05 s, counted from the start
        float x;
    } probes[] = {
        {5, -0.225f},  // 0.25 s: in-out-quad 0.125 of the way from -0.3 to 0.3
        {10, 0},       // 0.5 s
        {20, 0.3f},    // 1 s: the end of the first leg
        {25, 0.225f},  // 1.25 s: coming back along the same curve
        {40, -0.3f},   // 2 s: back at the start
    };
    // The probes count frames from the start, so only the difference is run each time: 5, 5, 10, 5
    // and 15 frames.
    int done = 0;
    for (const Probe& p : probes) {
        Frames(p.frames - done);
        done = p.frames;
        EXPECT_NEAR(HandAt().x, p.x, 1e-4) << p.frames;
        EXPECT_NEAR(HandAt().y, kHome.y - 0.3f, 1e-6) << p.frames;
    }
}

TEST_F(Staging, HidingTheAirHintPutsTheHandBackAndStopsTheSwing) {
    staging->ShowMoveInTheAirTutorial();
    // At 0.35 s the hand is off its designed place in both x and y, so finding it at kHome later
    // proves that it was put back.
    Frames(7);
    staging->HideMoveInTheAirTutorial();
    EXPECT_FALSE(AirHintShows());
    Frames(2);
    EXPECT_TRUE(hand->activeSelf()) << "0.1 s into a 0.2 s fade";
    // Out-quad has done 1 - 0.5 * 0.5 = 0.75 of the fade at half time, which leaves an alpha of
    // 0.25.
    EXPECT_NEAR(sprite->color.a, 0.25f, 1e-4) << "out-quad at half time";
    Frames(2);
    EXPECT_FALSE(hand->activeSelf());
    EXPECT_EQ(HandAt(), kHome);
    EXPECT_FALSE(staging->handSwing().IsActive());

    // The first-touch hint comes back at the designed place, standing still.
    staging->ShowTutorialHand();
    // Half a second is long enough for a swing left running to carry the hand visibly away.
    Frames(10);
    EXPECT_EQ(HandAt(), kHome);
    EXPECT_EQ(sprite->color.a, 1);
}

TEST_F(Staging, AirHintNeverReturnsOnceThePlayerMovedInTheAir) {
    staging->ShowMoveInTheAirTutorial();
    staging->ShowMoveInTheAirTutorial();  // already showing: no second remembered position
    EXPECT_EQ(staging->tutorialHandPosition, kHome);
    staging->HideMoveInTheAirTutorial();
    // The fade has to end first. With the hand still active the next call would be refused for
    // that reason, and the test would say nothing about the moved flag.
    Frames(4);
    staging->SetHasMovedInTheAir(true);
    staging->ShowMoveInTheAirTutorial();
    EXPECT_FALSE(hand->activeSelf());
    EXPECT_TRUE(staging->HasMovedInTheAir());
}

TEST_F(Staging, HideCallsOnAHiddenHandDoNothing) {
    staging->HideTutorialHand(0);
    staging->HideMoveInTheAirTutorial();
    Frames(1);
    EXPECT_FALSE(hand->activeSelf());
    // A hidden hand must not even get a tween: one that started later would act on whichever hint
    // shows the hand next.
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(Staging, DestroyAllMoneyEmptiesTheContainer) {
    GameObject* parent = scene.CreateGameObject("MoneyParent");
    staging->moneyParent = parent;
    staging->DestroyAllMoney();  // empty: nothing happens
    Frames(1);
    for (int i = 0; i < 3; ++i) scene.CreateGameObject("Coin", &parent->transform());
    staging->DestroyAllMoney();
    // Destroyed objects leave their parent at the end of the frame, so the count is read only
    // after one has run. The container itself must survive for the next coins.
    Frames(1);
    EXPECT_EQ(parent->transform().childCount(), 0);
    EXPECT_TRUE(parent->activeSelf());
}

TEST_F(Staging, SunMoodsAndStar) {
    GameObject* sun = scene.CreateGameObject("Sun");
    Light* light = sun->AddComponent<Light>();
    staging->directionalLight = sun;
    struct Case {
        void (*mood)(SceneSetting&);
        Vector3 euler;
        float intensity;
    } cases[] = {
        {[](SceneSetting& s) { s.SetBright(); }, {67.23801f, -34.761f, -5.156f}, 1},
        {[](SceneSetting& s) { s.SetSmallDark(); }, {67.23801f, -34.761f, -5.156f}, 0.9f},
        {[](SceneSetting& s) { s.SetDark(); }, {-8.339f, 30.942f, 28.752f}, 0.8f},
    };
    // One sun goes through the moods in turn, so each mood must set both angle and intensity
    // rather than rely on what the last one left.
    for (const Case& c : cases) {
        c.mood(*staging);
        EXPECT_FLOAT_EQ(light->intensity, c.intensity);
        // Directions are compared instead of angles, since different Euler triples can describe
        // the same rotation. A dot product of 1 means both lights shine the same way.
        Vector3 f = sun->transform().forward();
        GameObject* probe = scene.CreateGameObject("Probe");
        probe->transform().SetEulerAngles(c.euler);
        Vector3 g = probe->transform().forward();
        EXPECT_NEAR(glm::dot(f, g), 1, 1e-5);
    }
    GameObject* star = scene.CreateGameObject("Star");
    staging->star = star;
    staging->DeactivateStar();
    EXPECT_FALSE(star->activeSelf());
    staging->ActivateStar();
    staging->SetStarPos();
    EXPECT_TRUE(star->activeSelf());
    EXPECT_EQ(star->transform().position(), Vector3(0, -200, 3800));
}

TEST_F(Staging, ArrowSitsAboveTheMeterAtItsDistanceFromTheCamera) {
    GameObject* camObject = scene.CreateGameObject("Camera");
    camObject->tag = "MainCamera";
    camObject->AddComponent<Camera>();
    GameObject* arrow = scene.CreateGameObject("Arrow");
    staging->arrow = arrow;
    GameObject* hud = scene.CreateGameObject("Hud");
    MainUi* ui = hud->AddComponent<MainUi>();
    GameObject* meter = scene.CreateGameObject("ForMeter");
    ui->for_meter = meter;
    // The screen's centre (540 x 960) lies on the camera's axis.
    meter->transform().SetPosition({270, 480, 0});
    // The camera stands at the origin, so the point on its axis at distance 1.6 is (0, 0, 1.6);
    // the arrow is then raised by 0.145.
    staging->SetArrow(*ui);
    Vector3 p = arrow->transform().position();
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, 0.145f, 1e-4);
    EXPECT_NEAR(p.z, 1.6f, 1e-4);
}

TEST_F(Staging, ShippedTemplateHasTheHandAndItsAirState) {
    GameObject* root = Load("Prefabs/SceneSetting");
    ASSERT_TRUE(root);
    auto* s = root->GetComponent<SceneSetting>();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->tutorialHand.Get()) << "the scene puts its hand under the camera";
    GameObject* h = Load("Prefabs/TutorialHand");
    ASSERT_TRUE(h);
    // The template leaves this reference empty, so the test joins the two prefabs as the scene
    // would.
    s->tutorialHand = h;
    EXPECT_FALSE(h->activeSelf());
    ASSERT_TRUE(h->GetComponent<SpriteRenderer>());
    EXPECT_TRUE(h->GetComponent<SpriteRenderer>()->sprite);
    ASSERT_TRUE(h->GetComponent<Animator>());
    EXPECT_TRUE(h->GetComponent<Animator>()->HasState("InTheAir"));
    for (const Ref<GameObject>* r : {&s->arrow, &s->star, &s->directionalLight, &s->moneyParent})
        EXPECT_TRUE(r->Get());
    EXPECT_TRUE(s->directionalLight->GetComponent<Light>());
    EXPECT_FLOAT_EQ(s->arrowDiffY, 0.145f);
    EXPECT_FLOAT_EQ(s->arrowDiffZ, 1.6f);

    // Variant 1 from SetUp and the hand's inactive start are both needed for the hint to be
    // accepted here.
    s->ShowMoveInTheAirTutorial();
    Frames(3);
    EXPECT_EQ(h->GetComponent<Animator>()->currentStateName(), "InTheAir");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace hud_test
