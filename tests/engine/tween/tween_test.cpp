/*
 * Plays tweens in a headless scene and compares the properties they drive with values worked out
 * by hand. A test makes a tween through Tweens, configures it through the returned handle, steps
 * the scene with Frames, then reads the property and the handle. The groups cover timing, driven
 * properties, loops, kill and pause, chained legs, links to objects, fixed steps with physics
 * bodies, and the first step of a new tween. Small components and a subsystem make or kill tweens
 * from inside a frame, where the order of updates matters. The suite names are mostly aliases of
 * one fixture; the physics suite extends it to switch off gravity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "tests/engine/tween/tween_fixture.h"

namespace wm {
namespace {

constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the component that is off. An eps of 0 demands exact
// equality.
void ExpectVec(const Vector3& actual, const Vector3& expected, float eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// ---- timing and easing ----

using TweenTiming = TweenTest;

TEST_F(TweenTiming, ValueFollowsTheCurveFrameByFrame) {
    struct Case {
        Ease ease;
        float atHalf;  // x after 4 frames of 0.125 s of a 1 s tween from 0 to 8
    };
    // Each expected value is 8 times the curve at half time: InQuad gives 8 * 0.25 = 2, and InExpo
    // gives 8 * 2^-5 = 0.25.
    const Case cases[] = {{Ease::Linear, 4},     {Ease::InQuad, 2},
                          {Ease::OutQuad, 6},    {Ease::InCubic, 1},
                          {Ease::OutCubic, 7},   {Ease::InOutQuad, 4},
                          {Ease::InExpo, 0.25f}, {Ease::OutBounce, 8 * 0.765625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ease));
        // A new object for each case keeps the start at 0; the previous one was left at 8.
        Transform& t = Object();
        Tween tw = Tweens::LocalMoveX(t, 8, 1).SetEase(c.ease);
        Frames(4);
        EXPECT_NEAR(t.localPosition().x, c.atHalf, kEps);
        Frames(4);
        EXPECT_FLOAT_EQ(t.localPosition().x, 8);
        EXPECT_FALSE(tw.IsActive());
    }
}

TEST_F(TweenTiming, TheDefaultCurveIsOutQuad) {
    Transform& t = Object();
    Tweens::LocalMoveX(t, 1, 1);
    Frames(2);  // 0.25 s: 1 - 0.75^2
    EXPECT_NEAR(t.localPosition().x, 0.4375f, kEps);
}

// Half a second is four frames, so the tween must still be running after the third and finish in
// the fourth. The further frames show that a finished tween neither calls back again nor stays in
// the active count.
TEST_F(TweenTiming, CompletesOnTimeAndCallsOnCompleteOnce) {
    Transform& t = Object();
    int completions = 0;
    Tween tw = Tweens::LocalMove(t, {1, 2, 3}, 0.5f).OnComplete([&] { ++completions; });
    Frames(3);
    EXPECT_TRUE(tw.IsActive());
    EXPECT_EQ(completions, 0);
    Frames(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tw.IsActive());
    // Zero tolerance: the last update has to write the end value itself, not a sum that comes
    // close to it.
    ExpectVec(t.localPosition(), {1, 2, 3}, 0);
    Frames(4);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Made during a frame, a tween first moves in the next one: no frame is counted twice.
struct MakesTweenInUpdate : Component {
    Tween tween;
    void Update() override {
        // A default-made handle reads inactive, so the first Update passes this test. Without the
        // made flag the component would start another tween as soon as the first one ended, and
        // the final inactive check would fail.
        if (!tween.IsActive() && !made) {
            made = true;
            tween = Tweens::LocalMoveX(transform(), 1, 0.5f).SetEase(Ease::Linear);
        }
    }
    bool made = false;
};

TEST_F(TweenTiming, AMadeDuringAFrameFirstMovesInTheNext) {
    auto* maker = Object().gameObject().AddComponent<MakesTweenInUpdate>();
    Frames(1);
    EXPECT_TRUE(maker->tween.IsActive());
    EXPECT_EQ(maker->transform().localPosition().x, 0);
    Frames(1);
    EXPECT_NEAR(maker->transform().localPosition().x, 0.25f, kEps);
    // Frames 2 to 5 make up the four moving frames of the 0.5 s tween; frame 1, in which it was
    // made, adds nothing.
    Frames(3);
    EXPECT_FLOAT_EQ(maker->transform().localPosition().x, 1);
    EXPECT_FALSE(maker->tween.IsActive());
}

TEST_F(TweenTiming, DelayWaitsThenTheRestOfTheFrameCounts) {
    Transform& t = Object("o", {5, 0, 0});
    // The delay ends in the middle of the second 0.25 s frame, and the remaining 0.125 s must go
    // to the movement instead of being dropped.
    Tween tw = Tweens::LocalMoveX(t, 9, 1).SetEase(Ease::Linear).SetDelay(0.375f);
    Frames(1, 0.25f);
    EXPECT_EQ(t.localPosition().x, 5);
    // Moved during the delay: the start value is read when the tween starts.
    t.SetLocalPosition({1, 0, 0});
    Frames(1, 0.25f);  // 0.125 s past the delay: 1 + 8 * 0.125
    // Had the start been read when the tween was made, x would be 5 + 4 * 0.125 = 5.5.
    EXPECT_NEAR(t.localPosition().x, 2, kEps);
    // Elapsed leaves the delay out: 0.5 s have passed since the tween was made, but only 0.125 s
    // of playing.
    EXPECT_NEAR(tw.Elapsed(), 0.125f, 1e-6);
}

TEST_F(TweenTiming, ZeroDurationLandsAtTheNextUpdate) {
    Transform& t = Object();
    bool done = false;
    // Endless loops of no length would never get anywhere in time, so such a tween completes after
    // one pass. Nothing is written at the call itself; the value arrives with the first update.
    Tweens::LocalMoveY(t, 3, 0).SetLoops(-1).OnComplete([&] { done = true; });
    EXPECT_EQ(t.localPosition().y, 0);
    Frames(1);
    EXPECT_EQ(t.localPosition().y, 3);
    EXPECT_TRUE(done);
}

// From replaces the current value as the start, so the 7 on the first object plays no part and
// half-way between -0.3 and 0.3 is 0. SetRelative adds the target to the start: {1, 1, 1} goes to
// {3, 1, 1}, with {2, 1, 1} at half time.
TEST_F(TweenTiming, FromAndRelativeSetTheEnds) {
    Transform& a = Object("a", {7, 0, 0});
    Tweens::LocalMoveX(a, 0.3f, 1).From(-0.3f).SetEase(Ease::Linear);
    Transform& b = Object("b", {1, 1, 1});
    Tweens::LocalMove(b, {2, 0, 0}, 1).SetRelative().SetEase(Ease::Linear);
    Frames(4);
    EXPECT_NEAR(a.localPosition().x, 0, kEps);
    ExpectVec(b.localPosition(), {2, 1, 1});
}

TEST_F(TweenTiming, UpdateKindsFollowTheirClocks) {
    Transform& normal = Object("n");
    Transform& unscaled = Object("u");
    Transform& fixed = Object("f");
    // Ten units in ten seconds make each position equal to the seconds its own clock has counted.
    Tweens::LocalMoveX(normal, 10, 10).SetEase(Ease::Linear);
    Tweens::LocalMoveX(unscaled, 10, 10).SetEase(Ease::Linear).SetUpdate(UpdateType::Unscaled);
    Tweens::LocalMoveX(fixed, 10, 10).SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    Time::timeScale = 0.5f;
    Frames(4, 0.25f);  // 1 s real, 0.5 s game, four fixed steps of 0.125
    EXPECT_NEAR(normal.localPosition().x, 0.5f, kEps);
    EXPECT_NEAR(unscaled.localPosition().x, 1, kEps);
    EXPECT_NEAR(fixed.localPosition().x, 0.5f, kEps);
    // With game time stopped no fixed steps run either, so only the unscaled tween gains another
    // second.
    Time::timeScale = 0;
    Frames(4, 0.25f);
    EXPECT_NEAR(normal.localPosition().x, 0.5f, kEps);
    EXPECT_NEAR(unscaled.localPosition().x, 2, kEps);
    EXPECT_NEAR(fixed.localPosition().x, 0.5f, kEps);
}

// ---- properties ----

using TweenProperties = TweenTest;

TEST_F(TweenProperties, WorldMoveUnderAMovedParent) {
    Transform& parent = Object("p", {10, 0, 0});
    // The child starts at the parent's world position, {10, 0, 0}, so half-way its world z is 2.
    // The parent's scale of 2 turns that into a local z of 1.
    parent.SetLocalScale(Vector3(2));
    Transform& child = Object("c", {0, 0, 0}, &parent);
    Tweens::Move(child, {10, 0, 4}, 1).SetEase(Ease::Linear);
    Frames(4);
    ExpectVec(child.position(), {10, 0, 2});
    ExpectVec(child.localPosition(), {0, 0, 1});
}

TEST_F(TweenProperties, OneAxisMoveLeavesTheOthersToOthers) {
    Transform& t = Object("o", {1, 2, 3});
    Tweens::LocalMoveZ(t, 7, 1).SetEase(Ease::Linear);
    Frames(4);
    // Another writer moves x while the tween is half-way. The tween may write back only z, so both
    // the new x of 5 and the old y of 2 must survive to the end.
    t.SetLocalPosition({5, t.localPosition().y, t.localPosition().z});
    Frames(4);
    ExpectVec(t.localPosition(), {5, 2, 7});
}

// The angles themselves have to be interpolated. As an orientation 720 degrees equals 0, so a
// blend between the two end rotations would not turn at all.
TEST_F(TweenProperties, RotationBeyond360TurnsAllTheWayRound) {
    Transform& t = Object();
    Tweens::LocalRotate(t, {0, 720, 0}, 1).SetEase(Ease::Linear);
    // Every 0.125 s a quarter turn: +z turns to +x, -z, -x, +z, ...
    const Vector3 forwards[] = {Vec3::right, Vec3::back, Vec3::left, Vec3::forward};
    for (int i = 0; i < 8; ++i) {
        Frames(1);
        SCOPED_TRACE(i);
        ExpectVec(t.forward(), forwards[i % 4]);
    }
}

TEST_F(TweenProperties, IncrementalRotationKeepsTurning) {
    Transform& t = Object();
    t.SetLocalEulerAngles({0, 30, 0});
    // The spinner: from the start angles to start + one cycle, again and again.
    Vector3 start = t.localEulerAngles();
    Tweens::LocalRotate(t, start + Vector3(0, 90, 0), 0.5f)
        .From(start)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Incremental);
    // Each 0.5 s cycle adds 90 degrees on top of the last, so 3.25 cycles give 292.5. Directions
    // are compared because one orientation can be written with different Euler angles.
    Frames(13);  // 1.625 s: 3.25 cycles, 30 + 292.5 degrees
    Vector3 expected = Quat::Euler(0, 322.5f, 0) * Vec3::forward;
    ExpectVec(t.forward(), expected);
}

// Covers the setter forms: the To calls read their start through a getter, while Float is given
// both ends. Starting f at -1, outside the range from 2 to 6, shows that its setter really ran.
TEST_F(TweenProperties, ScaleAndVectorAndPlainFloat) {
    Transform& t = Object();
    Tweens::Scale(t, 3, 1).SetEase(Ease::Linear);
    Vector3 v(0);
    Tweens::To([&] { return v; }, [&](const Vector3& x) { v = x; }, {4, 8, 12}, 1)
        .SetEase(Ease::Linear);
    float f = -1, g = 0;
    Tweens::Float(2, 6, 1, [&](float x) { f = x; }).SetEase(Ease::Linear);
    Tweens::To([&] { return g; }, [&](float x) { g = x; }, 1, 1).SetEase(Ease::InQuad);
    Frames(4);
    ExpectVec(t.localScale(), {2, 2, 2});
    ExpectVec(v, {2, 4, 6});
    EXPECT_NEAR(f, 4, kEps);
    EXPECT_NEAR(g, 0.25f, kEps);
}

TEST_F(TweenProperties, FadesChangeOnlyTheAlpha) {
    GameObject& g = Object().gameObject();
    auto* sprite = g.AddComponent<SpriteRenderer>();
    sprite->color = {0.1f, 0.2f, 0.3f, 1};
    auto material = std::make_shared<Material>();
    material->color = {0.5f, 0.6f, 0.7f, 0.8f};
    auto* image = g.AddComponent<Image>();
    image->color = {0.2f, 0.4f, 0.6f, 1};
    auto* text = g.AddComponent<Text>();
    text->color = {0.3f, 0.3f, 0.3f, 1};
    auto* group = g.AddComponent<CanvasGroup>();
    Tweens::Fade(*sprite, 0, 1).SetEase(Ease::Linear);
    Tweens::Fade(*material, 0, 1).SetEase(Ease::Linear);
    Tweens::Fade(*image, 0.5f, 1).SetEase(Ease::Linear);
    Tweens::Fade(*text, 0, 1).SetEase(Ease::Linear);
    Tweens::Fade(*group, 0, 1).SetEase(Ease::Linear);
    Frames(2);
    // A quarter of the way, alpha 1 going to 0 reads 0.75; the material goes from 0.8 to 0.6, and
    // the image, heading for 0.5, to 0.875. The colour channels are compared exactly, since a fade
    // must not rewrite them even with rounding.
    EXPECT_EQ(sprite->color, Color(0.1f, 0.2f, 0.3f, 0.75f));
    EXPECT_NEAR(material->color.a, 0.6f, kEps);
    EXPECT_EQ(material->color.r, 0.5f);
    EXPECT_NEAR(image->color.a, 0.875f, kEps);
    EXPECT_EQ(image->color.g, 0.4f);
    EXPECT_NEAR(text->color.a, 0.75f, kEps);
    EXPECT_NEAR(group->alpha, 0.75f, kEps);
}

// The material is owned only by the shared pointer and the sprite by its object, so two kinds of
// lifetime are covered. Neither fade may keep its target alive or write to it once it is gone, and
// both end without logging an error.
TEST_F(TweenProperties, AFadeDiesWithItsTarget) {
    auto material = std::make_shared<Material>();
    Tween onMaterial = Tweens::Fade(*material, 0, 1);
    GameObject& g = Object().gameObject();
    Tween onSprite = Tweens::Fade(*g.AddComponent<SpriteRenderer>(), 0, 1);
    Frames(1);
    material.reset();
    Destroy(&g);
    Frames(2);
    EXPECT_FALSE(onMaterial.IsActive());
    EXPECT_FALSE(onSprite.IsActive());
    EXPECT_TRUE(errors.empty());
}

// ---- loops ----

using TweenLoops = TweenTest;

TEST_F(TweenLoops, EachKindOverThreeLoops) {
    struct Case {
        LoopType type;
        Ease ease;
        float at[3];  // at 0.25, 1.25 and 2.25 s of three 1 s loops from 0 to 2
        float end;
    };
    // Restart begins each loop at 0 again, yoyo turns every second loop round, and incremental
    // starts each loop where the last one ended: at 1.25 s it stands at 2 + 0.5 = 2.5 and finishes
    // at 3 * 2 = 6. Three yoyo loops end on a forward leg, at 2.
    const Case cases[] = {
        {LoopType::Restart, Ease::Linear, {0.5f, 0.5f, 0.5f}, 2},
        {LoopType::Yoyo, Ease::Linear, {0.5f, 1.5f, 0.5f}, 2},
        {LoopType::Incremental, Ease::Linear, {0.5f, 2.5f, 4.5f}, 6},
        // Back legs play the curve backwards: 2 * OutQuad(0.75) on the way back.
        {LoopType::Yoyo, Ease::OutQuad, {0.875f, 1.875f, 0.875f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Transform& t = Object();
        int completions = 0;
        Tween tw = Tweens::LocalMoveX(t, 2, 1).SetEase(c.ease).SetLoops(3, c.type).OnComplete(
            [&] { ++completions; });
        Frames(2);
        EXPECT_NEAR(t.localPosition().x, c.at[0], kEps);
        Frames(8);
        EXPECT_NEAR(t.localPosition().x, c.at[1], kEps);
        EXPECT_EQ(tw.CompletedLoops(), 1);
        // Frames add up to 2, 10, 18 and 24, which is 0.25, 1.25, 2.25 and 3 s. The three samples
        // sit at the same place within successive loops, and the last lands on the end.
        Frames(8);
        EXPECT_NEAR(t.localPosition().x, c.at[2], kEps);
        Frames(6);
        EXPECT_NEAR(t.localPosition().x, c.end, kEps);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(tw.IsActive());
    }
}

TEST_F(TweenLoops, AnEvenYoyoEndsWhereItBegan) {
    Transform& t = Object("o", {1, 0, 0});
    Tweens::LocalMoveX(t, 3, 0.5f).SetLoops(2, LoopType::Yoyo);
    // Two legs of 0.5 s fill the eight frames; the second runs from 3 back to the start value of
    // 1.
    Frames(8);
    EXPECT_FLOAT_EQ(t.localPosition().x, 1);
}

TEST_F(TweenLoops, EndlessLoopsKeepTheirPhaseForMinutes) {
    Transform& t = Object();
    bool done = false;
    Tween tw = Tweens::LocalMoveX(t, -0.3f, 1)
                   .From(0.3f)
                   .SetEase(Ease::InOutQuad)
                   .SetLoops(-1, LoopType::Yoyo)
                   .OnComplete([&] { done = true; });
    // 600 finished one-second loops are an even number, so the next leg runs forward from 0.3
    // towards -0.3. A quarter into it x is 0.3 - 0.6 * 0.125 = 0.225.
    Frames(8 * 600 + 2);  // 600 s and a quarter: a forward leg, InOutQuad(0.25) = 0.125
    EXPECT_TRUE(tw.IsActive());
    EXPECT_FALSE(done);
    EXPECT_NEAR(t.localPosition().x, 0.3f - 0.6f * 0.125f, kEps);
}

// ---- kill, pause ----

using TweenKill = TweenTest;

// A plain Kill freezes the property at its last written value, here 4 * 0.25 = 1, and skips
// OnComplete.
TEST_F(TweenKill, WithoutCompletingStaysWhereItIs) {
    Transform& t = Object();
    bool done = false;
    Tween tw = Tweens::LocalMoveX(t, 4, 1).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    Frames(2);
    tw.Kill();
    Frames(4);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_FALSE(done);
    EXPECT_NEAR(t.localPosition().x, 1, kEps);
}

TEST_F(TweenKill, CompletingJumpsToTheEnd) {
    Transform& a = Object("a");
    Transform& b = Object("b");
    int done = 0;
    Tween finite =
        Tweens::LocalMoveX(a, 4, 1).SetLoops(3, LoopType::Incremental).OnComplete([&] { ++done; });
    // Endless: to the end of the loop it is in (the second, a back leg).
    Tween endless =
        Tweens::LocalMoveX(b, 4, 1).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++done; });
    Frames(10);
    // At 1.25 s two incremental loops are still unfinished. Completing a finite tween goes to the
    // end of all its loops, 3 * 4 = 12, not just of the current one.
    finite.Kill(true);
    endless.Kill(true);
    EXPECT_EQ(done, 2);
    EXPECT_FLOAT_EQ(a.localPosition().x, 12);
    EXPECT_FLOAT_EQ(b.localPosition().x, 0);
    // A second Kill on a finished tween does nothing, so the callback count stays at 2.
    finite.Kill(true);
    EXPECT_EQ(done, 2);
}

// No frame runs before the Kill, so the start has not been read yet. Completing must read it
// first, since a relative end depends on it: 2 + 1 = 3.
TEST_F(TweenKill, BeforeItStartsCompletingStillReadsTheStart) {
    Transform& t = Object("o", {2, 0, 0});
    Tween tw = Tweens::LocalMoveX(t, 1, 1).SetRelative().SetDelay(5);
    tw.Kill(true);
    EXPECT_FLOAT_EQ(t.localPosition().x, 3);
}

TEST_F(TweenKill, EveryTweenOfAnObject) {
    Transform& t = Object();
    Transform& other = Object("other");
    Tweens::LocalMoveX(t, 1, 1);
    Tweens::Scale(t, 2, 1);
    Tween kept = Tweens::LocalMoveX(other, 1, 1);
    // Tweens made on a transform belong to its object, so both go, whichever property they drive.
    // The counts are right straight away, with no frame needed to drop the killed ones.
    EXPECT_EQ(Tweens::Kill(t.gameObject()), 2);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    EXPECT_TRUE(kept.IsActive());
    EXPECT_EQ(Tweens::KillAll(), 1);
}

// Only the two frames before the pause and the two after it count, 0.5 s in all. If the clock ran
// on during the pause, x would already be 1 after eight frames.
TEST_F(TweenKill, PauseHoldsTheClock) {
    Transform& t = Object();
    Tween tw = Tweens::LocalMoveX(t, 1, 1).SetEase(Ease::Linear);
    Frames(2);
    tw.Pause();
    EXPECT_FALSE(tw.IsPlaying());
    Frames(4);
    tw.Play();
    Frames(2);
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
}

TEST_F(TweenKill, HandlesOfAGoneSceneReadInactive) {
    Tween tw = Tweens::LocalMoveX(Object(), 1, 1);
    // The handle outlives the scene that held its tween, so asking it or killing through it must
    // cope with there being no scene.
    scene.reset();
    EXPECT_FALSE(tw.IsActive());
    tw.Kill(true);  // nothing to do, nothing to crash
    // A new scene must not bring the old handle back to life.
    scene = std::make_unique<Scene>();
    EXPECT_FALSE(tw.IsActive());
}

TEST_F(TweenKill, AThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    Transform& t = Object();
    Transform& other = Object("other");
    // This tween completes in the first frame, in the same pass that has to move the other one.
    // The exception is caught around the callback and its text logged as the error, and the tween
    // that threw is still released.
    Tweens::LocalMoveX(t, 1, 0.125f).OnComplete([] { throw std::runtime_error("boom"); });
    Tweens::LocalMoveX(other, 1, 0.25f).SetEase(Ease::Linear);
    Frames(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "boom");
    EXPECT_NEAR(other.localPosition().x, 0.5f, kEps);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
}

TEST_F(TweenKill, CallbacksThatKillAndMakeOthersMidPass) {
    Transform& t = Object();
    std::vector<Tween> made;
    Tween victim = Tweens::LocalMoveY(t, 1, 1);
    Tween completed = Tweens::Scale(t, 3, 1);
    int completions = 0;
    completed.OnComplete([&] { ++completions; });
    // The callback changes the set of tweens while the update pass is going through it: one is
    // killed, one is completed early with its own callback, and 201 are added. The added ones are
    // numerous so that growing storage in the middle of the pass would show up.
    Tweens::LocalMoveX(t, 1, 0.125f).OnComplete([&] {
        victim.Kill();
        completed.Kill(true);
        for (int i = 0; i < 200; ++i) made.push_back(Tweens::LocalMoveZ(t, float(i), 0.25f));
        // A float tween with no setter drives nothing and serves as a timer of one frame.
        Tweens::Float(0, 1, 0.125f, nullptr).OnComplete([] { Tweens::KillAll(); });
    });
    Frames(1);
    EXPECT_FALSE(victim.IsActive());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(t.localScale(), Vector3(3));
    // The 200 moves and the timer are left; the victim, the completed scale and the tween whose
    // callback ran are no longer counted.
    EXPECT_EQ(Tweens::ActiveCount(), 201);
    Frames(1);  // the float completes and kills everything else
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    for (const Tween& m : made) EXPECT_FALSE(m.IsActive());
    Frames(2);
    EXPECT_TRUE(errors.empty());
}

// ---- chains: the shuttle's outward and return legs, each made in the other's completion ----

using TweenChain = TweenTest;

struct Shuttle : Component {
    Vector3 startPos, pos;
    // Holds the current leg: each callback stores the tween it makes here, so a Kill through this
    // handle stops the whole chain.
    Tween tween;
    int legs = 0;
    void Start() override {
        startPos = transform().position();
        pos = startPos + Vector3(0, 0, 2);
        Out();
    }
    // Out and Back make each other from their completion callbacks, so the shuttle runs until it
    // is killed. The callbacks capture this, which is why the component has to outlive its tweens.
    void Out() {
        ++legs;
        tween = Tweens::Move(transform(), pos, 0.5f)
                    .SetEase(Ease::Linear)
                    .SetDelay(0.25f)
                    .OnComplete([this] { Back(); });
    }
    void Back() {
        ++legs;
        tween = Tweens::Move(transform(), startPos, 0.5f)
                    .SetEase(Ease::Linear)
                    .SetDelay(0.125f)
                    .OnComplete([this] { Out(); });
    }
};

TEST_F(TweenChain, LegsMadeInCompletionsLoseNoTime) {
    auto* s = Object().gameObject().AddComponent<Shuttle>();
    // Start runs in frame 1, so the first leg moves from frame 2. One cycle is
    // 0.25 + 0.5 + 0.125 + 0.5 = 1.375 s, 11 frames.
    Frames(1 + 4);  // 0.25 delay and 0.25 of the leg
    EXPECT_NEAR(s->transform().position().z, 1, kEps);
    // The leg out ends exactly at the end of frame 7, and its callback makes the return leg at
    // once, so legs is already 2 although nothing has moved back yet.
    Frames(2);
    EXPECT_NEAR(s->transform().position().z, 2, kEps);
    EXPECT_EQ(s->legs, 2);
    Frames(1 + 2);  // the return delay and a quarter of the way back
    EXPECT_NEAR(s->transform().position().z, 1, kEps);
    // Two frames finish the way back and make the third leg. Ten whole cycles of 11 frames then
    // add 20 more legs, 23 in all, and any time lost at a hand-over would have shifted z by now.
    Frames(2 + 11 * 10);
    EXPECT_NEAR(s->transform().position().z, 0, kEps);
    EXPECT_EQ(s->legs, 2 + 2 * 10 + 1);
    s->tween.Kill();
    // Left alive, the chain would stand at z = 1.5 after these eight frames, on its way back from
    // 2.
    Frames(8);
    EXPECT_NEAR(s->transform().position().z, 0, kEps);
}

// ---- links ----

using TweenLinks = TweenTest;

TEST_F(TweenLinks, DiesWithItsObject) {
    GameObject& owner = Object("owner").gameObject();
    float v = 0;
    // A tween on a plain float has no target object of its own, so SetLink supplies the one whose
    // destruction ends it.
    Tween tw = Tweens::Float(0, 1, 1, [&](float x) { v = x; }).SetLink(&owner);
    Frames(1);
    owner.SetActive(false);  // KillOnDestroy plays on while inactive
    Frames(1);
    EXPECT_TRUE(tw.IsActive());
    Destroy(&owner);
    Frames(1);  // destruction completes at the end of this frame
    // The value is taken after the frame in which the owner goes, because that frame may still
    // write it. From here on it must not change.
    float last = v;
    Frames(2);
    EXPECT_FALSE(tw.IsActive());
    EXPECT_EQ(v, last);
}

// An endless tween is used so that only the link can end it. Disabling kills it for good: enabling
// the object again does not bring it back, unlike a paused one.
TEST_F(TweenLinks, KillOnDisable) {
    Transform& hand = Object("hand");
    Tween tw = Tweens::LocalMoveX(hand, 0.3f, 1)
                   .From(-0.3f)
                   .SetLoops(-1, LoopType::Yoyo)
                   .SetLink(&hand.gameObject(), LinkBehaviour::KillOnDisable);
    Frames(2);
    hand.gameObject().SetActive(false);
    EXPECT_FALSE(tw.IsActive());  // at once, though released by the next pass
    Frames(1);
    EXPECT_FALSE(tw.IsActive());
    hand.gameObject().SetActive(true);
    Frames(1);
    EXPECT_FALSE(tw.IsActive());
}

TEST_F(TweenLinks, PauseOnDisableResumesWhereItLeft) {
    Transform& parent = Object("parent");
    Transform& t = Object("t", {0, 0, 0}, &parent);
    Tween tw = Tweens::LocalMoveX(t, 1, 1)
                   .SetEase(Ease::Linear)
                   .SetLink(&t.gameObject(), LinkBehaviour::PauseOnDisable);
    Frames(2);
    // The five frames while the parent is inactive are left out of the tween's time. The tween
    // stays active but held, and goes on from 0.25 to 0.5 in the two frames after the parent
    // returns.
    parent.gameObject().SetActive(false);  // inactive in the hierarchy counts
    Frames(5);
    EXPECT_NEAR(t.localPosition().x, 0.25f, kEps);
    EXPECT_TRUE(tw.IsActive());
    parent.gameObject().SetActive(true);
    Frames(2);
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
}

// ---- fixed step and kinematic bodies ----

class TweenPhysics : public TweenTest {
protected:
    void SetUp() override {
        TweenTest::SetUp();
        // Gravity is shared by all tests. At zero the loose balls stay where they are placed until
        // something pushes them.
        Physics::gravity = Vector3(0);
    }
    void TearDown() override {
        TweenTest::TearDown();
        // Set back once the scene is gone, so later suites start with normal gravity.
        Physics::gravity = {0, -9.81f, 0};
    }
};

TEST_F(TweenPhysics, AKinematicBodyIsMovedByTheStepAndPushes) {
    Transform& pusher = Object("pusher", {0, 0, 0});
    pusher.gameObject().AddComponent<BoxCollider>();
    auto* pusherBody = pusher.gameObject().AddComponent<Rigidbody>();
    pusherBody->isKinematic = true;
    Transform& ball = Object("ball", {0, 0, 1.6f});
    ball.gameObject().AddComponent<SphereCollider>()->radius = 0.5f;
    auto* ballBody = ball.gameObject().AddComponent<Rigidbody>();
    // Four units in one second: each fixed step of 0.125 s moves the pusher by 0.5, so four steps
    // bring it to z = 2.
    Tweens::Move(pusher, {0, 0, 4}, 1).SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    Frames(4);  // one fixed step each
    ExpectVec(pusher.position(), {0, 0, 2}, 1e-3f);
    // Moved, not placed: the body carries the tween's speed.
    EXPECT_NEAR(pusherBody->velocity().z, 4, 0.05f);
    // The ball had no speed of its own and started at 1.6, so its speed and its new place can only
    // come from contact with the moving body.
    EXPECT_GT(ballBody->velocity().z, 1.0f);
    EXPECT_GT(ball.position().z, 2.5f);
}

TEST_F(TweenPhysics, LocalRotationOfAKinematicChildGoesThroughTheBody) {
    Transform& parent = Object("parent", {3, 0, 0});
    parent.SetLocalEulerAngles({0, 90, 0});
    Transform& spinner = Object("spinner", {0, 0, 0}, &parent);
    spinner.gameObject().AddComponent<BoxCollider>();
    spinner.gameObject().AddComponent<Rigidbody>()->isKinematic = true;
    // Half of the 180 degrees is reached after four steps. The target is local, so the parent's 90
    // degrees must be added to the body's world rotation and not be lost on the way.
    Tweens::LocalRotate(spinner, {0, 180, 0}, 1).SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    Frames(4);
    // 90 of the parent and 90 of its own: facing -z.
    ExpectVec(spinner.forward(), Vec3::back, 1e-3f);
}

// The move inside sets no update kind and follows the sequence's fixed one. Two of the four steps
// go to the interval and two to the move, 0.25 s at 2 units per second, which gives 0.5.
TEST_F(TweenPhysics, AFixedSequenceMovesItsBodiesToo) {
    Transform& t = Object("t");
    t.gameObject().AddComponent<BoxCollider>();
    auto* body = t.gameObject().AddComponent<Rigidbody>();
    body->isKinematic = true;
    Tweens::NewSequence()
        .AppendInterval(0.25f)
        .Append(Tweens::LocalMoveY(t, 2, 1).SetEase(Ease::Linear))
        .SetUpdate(UpdateType::Fixed);
    Frames(4);
    EXPECT_NEAR(t.position().y, 0.5f, 1e-3f);
    EXPECT_NEAR(body->velocity().y, 2, 0.05f);
}

// The spinner's hit-and-stop: a contact callback kills the running tween, in the step itself.
struct HitAndStop : Component {
    Tween tween;
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override {
        // Contacts with objects that lack the tag neither count nor stop the tween.
        if (!c.gameObject->CompareTag("Player")) return;
        ++hits;
        tween.Kill();
    }
};

TEST_F(TweenPhysics, KilledByAContactItStaysWhereItWas) {
    Transform& spinner = Object("spinner");
    spinner.gameObject().AddComponent<BoxCollider>();
    spinner.gameObject().AddComponent<Rigidbody>()->isKinematic = true;
    auto* stop = spinner.gameObject().AddComponent<HitAndStop>();
    Transform& ball = Object("ball", {0, 0, 1.6f});
    ball.gameObject().tag = "Player";
    ball.gameObject().AddComponent<SphereCollider>()->radius = 0.5f;
    ball.gameObject().AddComponent<Rigidbody>();
    stop->tween = Tweens::Move(spinner, {0, 0, 4}, 1)
                      .SetEase(Ease::Linear)
                      .SetUpdate(UpdateType::Fixed)
                      .SetLoops(-1, LoopType::Yoyo);
    // Without the stop, six steps of 0.5 would carry the spinner to z = 3, well past the upper
    // bound below.
    Frames(6);
    EXPECT_EQ(stop->hits, 1);
    EXPECT_FALSE(stop->tween.IsActive());
    float z = spinner.position().z;
    EXPECT_GT(z, 0.4f);
    EXPECT_LT(z, 1.6f);
    // A kinematic body that kept the speed of its last step would slide on here. After the Kill it
    // has to rest where the contact left it.
    Frames(8);
    EXPECT_NEAR(spinner.position().z, z, 1e-3f);
}

// ---- when a tween first moves ----

using TweenBirth = TweenTest;

struct MakesFixedTween : Component {
    Tween tween;
    void FixedUpdate() override {
        // As in Update above, the flag limits the component to one tween, made inside the first
        // fixed step.
        if (!tween.IsActive() && !made) {
            made = true;
            tween = Tweens::LocalMoveX(transform(), 1, 1)
                        .SetEase(Ease::Linear)
                        .SetUpdate(UpdateType::Fixed);
        }
    }
    bool made = false;
};

// Runs after the tweens in each fixed step, as contact callbacks do.
struct LateStepper : Subsystem {
    explicit LateStepper(Scene&) {}
    int Order() const override { return 1000; }
    void OnFixedStep(float) override {
        // Idle until the test sets target, which has to happen before the first step for both
        // tweens to be made in the same one.
        if (target && !made) {
            made = true;
            tween = Tweens::LocalMoveX(*target, 1, 1)
                        .SetEase(Ease::Linear)
                        .SetUpdate(UpdateType::Fixed);
        }
    }
    Transform* target = nullptr;
    Tween tween;
    bool made = false;
};

// A tween made before the tweens' pass of a step could be moved by that very pass, one made after
// it could not. Both must wait for the next step, so two more steps of 0.125 s put both at 0.25.
TEST_F(TweenBirth, MadeInAFixedStepItMovesFromTheNext) {
    auto* early = Object("early").gameObject().AddComponent<MakesFixedTween>();
    Transform& late = Object("late");
    scene->GetSubsystem<LateStepper>().target = &late;
    Frames(1);  // both made in step 1: one before the tweens' pass, one after
    EXPECT_EQ(early->transform().localPosition().x, 0);
    EXPECT_EQ(late.localPosition().x, 0);
    Frames(2);
    EXPECT_NEAR(early->transform().localPosition().x, 0.25f, kEps);
    EXPECT_NEAR(late.localPosition().x, 0.25f, kEps);
}

TEST_F(TweenBirth, CustomCurves) {
    Transform& t = Object();
    // A step: nothing for the first half, then all of it.
    Tweens::LocalMoveX(t, 2, 1).SetEase([](float x) { return x < 0.5f ? 0.0f : 1.0f; });
    Frames(3);
    EXPECT_EQ(t.localPosition().x, 0);
    Frames(1);
    EXPECT_EQ(t.localPosition().x, 2);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
}

TEST_F(TweenBirth, AnOwnedValueDiesWithItsOwner) {
    GameObject& owner = Object("owner").gameObject();
    int calls = 0;
    float v = 0;
    Tween tw = Tweens::To([&] { return v; },
                          [&](float x) {
                              v = x;
                              ++calls;
                          },
                          1, 1, &owner);
    Frames(1);
    EXPECT_EQ(calls, 1);
    Destroy(&owner);
    Frames(3);
    EXPECT_EQ(calls, 2);  // the frame of the destruction still plays
    EXPECT_FALSE(tw.IsActive());
}

}  // namespace
}  // namespace wm
