// Loop sounds kept alive by repeated calls from fixed steps, released in the frames after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects_fixture.h"

namespace {

using test::EffectsScene;

/// Asks for a loop sound `calls` times in every fixed step while `keeping`.
class Keeper final : public wm::Component {
public:
    // Must be set before the first fixed step, because FixedUpdate uses it unchecked; AddKeeper
    // does so right after adding the component.
    EffectManager* effects = nullptr;
    std::string name = "pull";
    float minVolume = -20, maxVolume = -10, attackTime = 0.5f, releaseTime = 1;
    std::vector<float> pitches = {1};
    bool keeping = true;

    void FixedUpdate() override {
        if (!keeping) return;
        // One call per entry, so a list of several pitches stands for several callers within the
        // same step.
        for (float pitch : pitches)
            effects->KeepLoopSe(name, minVolume, maxVolume, attackTime, releaseTime, pitch);
    }
};

class LoopSe : public EffectsScene {
protected:
    Keeper* AddKeeper() {
        auto* k = scene->CreateGameObject("Keeper")->AddComponent<Keeper>();
        k->effects = effects;
        return k;
    }
    // Precondition: the loop has been kept in at least one step, since the controller is handed
    // back by reference.
    const LoopSeController& Loop(const char* name = "pull") {
        const LoopSeController* c = effects->FindLoopSe(name);
        EXPECT_TRUE(c);
        return *c;
    }
};

// Steps of 1/16 s, volumes from -20 to -10 dB: the attack adds 10 * (1/16) / 0.5 = 1.25 dB per
// kept step, the release takes 10 * (1/16) / 1 = 0.625 dB per frame.
TEST_F(LoopSe, KeptOnceItRisesOneStepThenFadesAndStopsBelowTheMinimum) {
    Keeper* keeper = AddKeeper();
    Frame();
    // The frame above ran one kept step, -20 + 1.25 = -18.75. From here on no step asks for the
    // loop, so each frame only releases.
    keeper->keeping = false;
    const LoopSeController& loop = Loop();
    ASSERT_TRUE(loop.Playing());
    EXPECT_EQ(loop.Id(), 0);
    EXPECT_EQ(Se(0).ClipName(), "pull");
    EXPECT_TRUE(Se(0).Looping());
    EXPECT_FLOAT_EQ(loop.Volume(), -18.75f) << "the frame of the keep releases nothing";
    EXPECT_FLOAT_EQ(Se(0).FadedVolume(), -18.75f);

    // -20 itself is not below the minimum: the loop plays on for that frame.
    for (float expected : {-19.375f, -20.0f}) {
        Frame();
        ASSERT_TRUE(loop.Playing());
        EXPECT_FLOAT_EQ(loop.Volume(), expected);
        EXPECT_FLOAT_EQ(Se(0).FadedVolume(), expected);
    }
    // -20 - 0.625 = -20.625 is below the minimum, so this frame stops the loop. The volume keeps
    // the value that crossed the line and is not clamped back to -20.
    Frame();
    EXPECT_FALSE(loop.Playing());
    EXPECT_FLOAT_EQ(loop.Volume(), -20.625f);
    EXPECT_FALSE(Se(0).Busy()) << "the channel is stopped";
}

TEST_F(LoopSe, KeptEveryStepItClimbsToTheMaximumHoldsAndStopsOnceTheCallsStop) {
    struct Case {
        int stepsPerFrame;
        std::vector<float> climb;  // volume after each frame while kept
    } cases[] = {
        {1, {-18.75f, -17.5f, -16.25f, -15, -13.75f, -12.5f, -11.25f, -10, -10, -10}},
        {2, {-17.5f, -15, -12.5f, -10, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepsPerFrame);
        // Both cases use the same loop name. The second starts at -20 + 2 * 1.25 = -17.5, so it
        // also shows that a stopped loop climbs from the minimum and not from the -20.625 it ended
        // on.
        Keeper* keeper = AddKeeper();
        for (float expected : c.climb) {
            // A frame of two steps gains 2.5 dB before it is read. The 10 dB climb takes 8 steps,
            // so 8 short frames or 4 long ones, and the values after that show the maximum
            // holding.
            Frame(kStep * float(c.stepsPerFrame));
            EXPECT_FLOAT_EQ(Loop().Volume(), expected);
            EXPECT_FLOAT_EQ(Se(0).FadedVolume(), expected);
        }
        keeper->keeping = false;
        // From -10 to -20 in 0.625 dB frames is 16 frames; the 17th goes below and stops.
        int frames = 0;
        // The bound of 100 keeps a loop that does not stop from hanging the test; the count then
        // fails the check below.
        while (Loop().Playing() && frames < 100) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(frames, 17);
        EXPECT_FALSE(Se(0).Busy());
        wm::Destroy(&keeper->gameObject());
        Frame();
    }
}

TEST_F(LoopSe, SeveralCallersInOneStepRampOnceAndTheLastPitchHolds) {
    Keeper* keeper = AddKeeper();
    // Ramping once per call would give -20 + 3 * 1.25 = -16.25, not -18.75. The last pitch, 0.9,
    // is neither the highest nor the lowest, so only the order of the calls explains it.
    keeper->pitches = {0.7f, 1.1f, 0.9f};
    Frame();
    EXPECT_FLOAT_EQ(Loop().Volume(), -18.75f);
    EXPECT_FLOAT_EQ(Se(0).source()->pitch(), 0.9f);
    keeper->pitches = {1.2f};
    Frame();
    EXPECT_FLOAT_EQ(Loop().Volume(), -17.5f);
    EXPECT_FLOAT_EQ(Se(0).source()->pitch(), 1.2f);
}

TEST_F(LoopSe, AfterStoppingTheNextKeepStartsAgainFromTheMinimum) {
    Keeper* keeper = AddKeeper();
    // Three kept frames reach -16.25, so the -18.75 expected after the restart cannot be a climb
    // continued from an earlier volume.
    for (int i = 0; i < 3; ++i) Frame();
    keeper->keeping = false;
    for (int i = 0; i < 100 && Loop().Playing(); ++i) Frame();
    ASSERT_FALSE(Loop().Playing());
    keeper->keeping = true;
    Frame();
    EXPECT_TRUE(Loop().Playing());
    EXPECT_FLOAT_EQ(Loop().Volume(), -18.75f);
    // The channel is looked up by the loop's current id, so the test does not depend on the
    // restart getting the same channel. A pending play request counts as started too.
    EXPECT_TRUE(Se(Loop().Id()).Playing() || Se(Loop().Id()).PlayRequested());
    EXPECT_EQ(Se(Loop().Id()).ClipName(), "pull");
}

TEST_F(LoopSe, PullAndWindPlayAsTwoIndependentLoops) {
    Keeper* pull = AddKeeper();
    pull->minVolume = -20;
    pull->maxVolume = -15;
    pull->attackTime = 0.05f;
    pull->releaseTime = 0.1f;
    Keeper* wind = AddKeeper();
    wind->name = "wind";
    wind->minVolume = -30;
    wind->maxVolume = 5;
    wind->attackTime = 0.1f;
    wind->releaseTime = 0.5f;
    Frame();
    // References, not copies: the checks further down read the same two controllers after more
    // frames have run.
    const LoopSeController& p = Loop("pull");
    const LoopSeController& w = Loop("wind");
    ASSERT_NE(p.Id(), w.Id());
    EXPECT_EQ(Se(p.Id()).ClipName(), "pull");
    EXPECT_EQ(Se(w.Id()).ClipName(), "wind");
    // pull: 5 dB in 0.05 s passes its maximum in one step; wind climbs 35 * 0.0625 / 0.1 = 21.875.
    EXPECT_FLOAT_EQ(p.Volume(), -15);
    EXPECT_FLOAT_EQ(w.Volume(), -8.125f);
    // wind would reach -8.125 + 21.875 = 13.75 and is held at its maximum of 5; pull already
    // stands at its own.
    Frame();
    EXPECT_FLOAT_EQ(p.Volume(), -15);
    EXPECT_FLOAT_EQ(w.Volume(), 5);

    // pull's range is 5 dB and its release 0.1 s, so one frame takes 5 * 0.0625 / 0.1 = 3.125 dB:
    // from -15 to -18.125, still above its minimum of -20.
    pull->keeping = false;
    Frame();
    EXPECT_FLOAT_EQ(p.Volume(), -18.125f);
    EXPECT_FLOAT_EQ(w.Volume(), 5) << "wind is still kept";
    EXPECT_TRUE(Se(w.Id()).Busy());
}

}  // namespace
