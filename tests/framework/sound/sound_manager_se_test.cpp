/*
 * Checks how the sound manager chooses, starts, levels, stops and frees its effect channels. The
 * tests put clips into the fixture's in-memory source, make calls such as PlaySe and StopSe, and
 * let Step move the clock and update the manager. Loads, fades and StopSe show their result only
 * after a Step, while the calls that stop all effects or all loops act at once. Tests that run a
 * table of cases on one manager clear its channels first where leftovers would change which
 * channel is picked.
 */
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "sound_manager_test.h"

namespace {

using Drumo::SoundManager;
using test::SoundManagerTest;

TEST_F(SoundManagerTest, StartMakesTheChannelsAsChildObjects) {
    manager->seChannelCount = 3;
    Start();
    EXPECT_EQ(SoundManager::Instance(), manager);
    std::vector<std::string> names;
    for (int i = 0; i < manager->transform().childCount(); ++i) {
        auto& child = manager->transform().GetChild(i)->gameObject();
        EXPECT_TRUE(child.GetComponent<wm::AudioSource>());
        names.push_back(child.name);
    }
    // The order matters: both music channels come before the effect channels, which are numbered
    // from 0 on their own.
    EXPECT_EQ(names, (std::vector<std::string>{"BgmChannel0", "BgmChannel1", "SeChannel0",
                                               "SeChannel1", "SeChannel2"}));
    EXPECT_EQ(manager->clipManager()->rootPath(), "Sounds/");
}

// Four channels hold sounds of these lengths (seconds; negative: looping; 0: still loading)
// when a fifth effect comes in the same frame.
TEST_F(SoundManagerTest, AFifthEffectTakesTheChannelThatEndsFirst) {
    struct Case {
        const char* name;
        std::vector<float> held;
        int expected;
    };
    const std::vector<Case> cases = {
        {"shortest", {1.0f, 0.5f, 2.0f, 0.3f}, 3},
        {"tie goes to the lower index", {1.0f, 0.4f, 0.4f, 2.0f}, 1},
        {"loops are never taken", {-1.0f, 2.0f, -1.0f, 3.0f}, 1},
        {"a clip still loading ends first", {1.0f, 1.0f, 0, 1.0f}, 2},
        {"all looping: nothing", {-1.0f, -1.0f, -1.0f, -1.0f}, SoundManager::NoChannel},
    };
    Start();
    AddClip("fifth", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->StopAllSe();
        for (size_t i = 0; i < c.held.size(); ++i) {
            // The case name is part of the clip name, so no case finds a clip cached by an earlier
            // one with another length or load state.
            const std::string name = std::string(c.name) + std::to_string(i);
            if (c.held[i] == 0)
                clips->Hold("Sounds/" + name);
            else
                AddClip(name, std::abs(c.held[i]));
            manager->Preload(name);
        }
        Step(0.01f);  // loads done, clip lengths known
        // Fills channels 0 to 3 in order, so a position in held is also a channel index. A
        // negative length means the sound is played as a loop.
        for (size_t i = 0; i < c.held.size(); ++i)
            ASSERT_EQ(manager->PlaySe(std::string(c.name) + std::to_string(i), 0, c.held[i] < 0),
                      int(i));
        const int taken = manager->PlaySe("fifth");
        EXPECT_EQ(taken, c.expected);
        // Only the taken channel may hold the new sound. With NoChannel no index matches, so all
        // four must have kept theirs.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Se(i).ClipName() == "fifth", i == taken) << i;
    }
}

TEST_F(SoundManagerTest, StopSameRestartsTheChannelWithThatSound) {
    struct Case {
        bool stopSame;
        int expected;
        bool firstClapGoesOn;
    };
    Start();
    AddClip("jump", 1);
    AddClip("clap", 1);
    // Channel 0 is free and channel 1 plays the clap when it is asked for again. With stopSame the
    // clap restarts on 1 although 0 is free; without it the second voice goes to 0 and the first
    // plays on.
    for (const Case c : {Case{true, 1, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(c.stopSame ? "stop same" : "add a voice");
        manager->StopAllSe();
        manager->PlaySe("jump");
        manager->PlaySe("clap");
        Step(0.1f);
        manager->StopSe(0, 0);
        Step(0.1f);
        ASSERT_FALSE(Se(0).Busy());
        ASSERT_TRUE(Se(1).Playing());

        EXPECT_EQ(manager->PlaySe("clap", 0, false, c.stopSame), c.expected);
        EXPECT_EQ(Se(c.expected).source()->time(), 0);
        EXPECT_EQ(Se(1).Playing() && Se(1).source()->time() > 0, c.firstClapGoesOn);
        // Each voice holds one reference to the shared clip, and a restart must not add another.
        EXPECT_EQ(manager->clipManager()->Find("clap")->referenceCount, c.stopSame ? 1 : 2);
    }
}

TEST_F(SoundManagerTest, AnEffectStartsWhenItsClipHasLoadedAndItsDelayHasPassed) {
    Start();
    clips->Hold("Sounds/water");
    AddClip("water", 1);
    const int channel = manager->PlaySe("water");
    EXPECT_EQ(channel, 0);
    EXPECT_TRUE(manager->IsClipLoading("water"));
    for (int frame = 0; frame < 3; ++frame) {
        Step(0.1f);
        // The channel is taken from the moment of the request, so no other effect can slip into it
        // while the clip loads.
        EXPECT_TRUE(Se(0).Busy());
        EXPECT_FALSE(Se(0).Playing());
    }
    clips->Release("Sounds/water");
    Step(0.1f);
    EXPECT_FALSE(manager->IsClipLoading("water"));
    EXPECT_TRUE(Se(0).Playing());
    EXPECT_TRUE(Se(0).source()->isPlaying());

    // A delay of 0.25 s in frames of 0.1 s: 0.25, 0.15, 0.05 and -0.05 still wait, since the
    // delay was above zero before each of those updates; the fourth update starts it.
    const int delayed = manager->PlaySe("water", 0, false, false, 1, 0.25f);
    ASSERT_EQ(delayed, 1);
    for (int frame = 1; frame <= 4; ++frame) {
        Step(0.1f);
        EXPECT_EQ(Se(1).Playing(), frame == 4) << "update " << frame;
    }
}

TEST_F(SoundManagerTest, LevelsAddUpInDecibels) {
    struct Case {
        float master, se, volume;
        float expected;  // linear gain on the source; < 0: nothing played
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 1},
        {-1, -3, -6, Linear(-10)},
        {0, -20, 6, Linear(-14)},
        {0, 0, 6, 1},         // above full scale is full scale
        {-40, -20, -20, -1},  // at the threshold: silent
        {-40, -20, -19.9f, Linear(-79.9f)},
    };
    Start();
    AddClip("clap", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.master << " + " << c.se << " + " << c.volume << " dB");
        manager->StopAllSe();
        manager->SetMasterVolume(c.master);
        manager->seVolume = c.se;
        const int channel = manager->PlaySe("clap", c.volume);
        // A negative expectation marks a case that must be refused: -40 - 20 - 20 = -80 dB is
        // already silent, while -79.9 dB still plays. No channel was given out, so the checks
        // below have nothing to look at.
        if (c.expected < 0) {
            EXPECT_EQ(channel, SoundManager::NoChannel);
            continue;
        }
        Step(0.1f);
        ASSERT_EQ(channel, 0);
        EXPECT_NEAR(Se(0).source()->volume(), c.expected, 1e-6);
        // The level kept by the channel is capped at 0 dB, yet the sum still counts the whole
        // request: 0 - 20 + 6 = -14 dB, not -20.
        EXPECT_EQ(Se(0).BaseVolume(), std::min(c.volume, 0.0f));
    }
}

TEST_F(SoundManagerTest, NothingIsLoadedForAnEffectBelowTheThreshold) {
    Start();
    manager->SetSilenceThresholdDb(-30);
    // A level equal to the threshold counts as silent. The refusal has to come before the clip is
    // requested, so neither the cache nor the source sees the name.
    EXPECT_EQ(manager->PlaySe("clap", -30), SoundManager::NoChannel);
    EXPECT_EQ(manager->clipManager()->Count(), 0);
    EXPECT_EQ(clips->loads("Sounds/clap"), 0);
}

TEST_F(SoundManagerTest, SetSeVolumeSetsTheLevelAndAFadeGoesOnFromIt) {
    Start();
    AddClip("wind", 10);
    const int channel = manager->PlaySe("wind", 0, true);
    manager->SetSeVolume(channel, -20);
    Step(0.1f);
    EXPECT_NEAR(Se(channel).source()->volume(), 0.1f, 1e-6);
    // The fade speed comes from the requested level: (-80 - 0) / 1 s.
    manager->StopSe(channel, 1);
    // The fade starts from the -20 dB set above: -20 - 80 * 0.25 = -40 dB, a gain of 0.01.
    Step(0.25f);
    EXPECT_FLOAT_EQ(Se(channel).FadedVolume(), -40);
    EXPECT_NEAR(Se(channel).source()->volume(), 0.01f, 1e-6);
    // Another 0.5 s takes off 40 dB and reaches -80, so the channel frees after 0.75 s of fading
    // rather than the full second.
    Step(0.5f);
    EXPECT_FALSE(Se(channel).Busy());
    EXPECT_FALSE(Se(channel).source()->isPlaying());
}

TEST_F(SoundManagerTest, StopSeWithoutFadeStopsAtTheNextUpdateEvenOfNoTime) {
    Start();
    AddClip("wind", 10);
    // With the clip loaded beforehand, PlaySe starts the sound at once, so the check before the
    // step can see that StopSe alone has not cut it.
    manager->Preload("wind");
    Step(0.1f);
    for (float dt : {0.1f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "next update " << dt << " s");
        const int channel = manager->PlaySe("wind", 0, true);
        manager->StopSe(channel, 0);
        EXPECT_TRUE(Se(channel).Playing());
        Step(dt);
        EXPECT_FALSE(Se(channel).Busy());
    }
}

TEST_F(SoundManagerTest, StopsByNameAndLoopsAndAll) {
    Start();
    AddClip("pull", 10);
    AddClip("wind", 10);
    AddClip("clap", 10);
    manager->PlaySe("pull", 0, true);
    manager->PlaySe("wind", 0, true);
    manager->PlaySe("clap");
    manager->PlaySe("pull", 0, true);
    // The name is held by channels 0 and 3, and both must stop; wind on 1 and clap on 2 go on.
    manager->StopSe("pull", 0);
    Step(0.1f);
    EXPECT_EQ(std::vector<bool>({Se(0).Busy(), Se(1).Busy(), Se(2).Busy(), Se(3).Busy()}),
              std::vector<bool>({false, true, true, false}));
    // No step follows: this call and StopAllSe free their channels, and the clip references with
    // them, immediately.
    manager->StopAllLoopSe();
    EXPECT_EQ(std::vector<bool>({Se(1).Busy(), Se(2).Busy()}), std::vector<bool>({false, true}));
    manager->StopAllSe();
    EXPECT_FALSE(Se(2).Busy());
    EXPECT_EQ(manager->clipManager()->Find("clap")->referenceCount, 0);
}

TEST_F(SoundManagerTest, ChannelControlsIgnoreIndicesOutsideTheChannels) {
    Start();
    AddClip("clap", 10);
    manager->PlaySe("clap");
    // Just below the first index, just past the last of the four channels, and the value PlaySe
    // returns when it plays nothing, so callers may pass its result on unchecked.
    for (int index : {-1, 4, SoundManager::NoChannel}) {
        manager->SetSePitch(index, 2);
        manager->SetSeVolume(index, -50);
        manager->StopSe(index, 0);
    }
    Step(0.1f);
    EXPECT_TRUE(Se(0).Playing());
    EXPECT_EQ(Se(0).source()->pitch(), 1);
    EXPECT_EQ(Se(0).source()->volume(), 1);
}

TEST_F(SoundManagerTest, ASoundEndingBetweenTwoUpdatesFreesItsChannel) {
    Start();
    AddClip("tick", 0.01f);
    AddClip("clap", 0.5f);
    manager->Preload(std::vector<std::string>{"tick", "clap"});
    Step(0.1f);
    manager->PlaySe("tick");
    manager->PlaySe("clap");
    Step(0.1f);
    EXPECT_FALSE(Se(0).Busy());  // over before its time was ever seen
    EXPECT_TRUE(Se(1).Playing());
    // The clap has been seen playing at 0.1 s and is still going at 0.4 s; the next update, at 0.6
    // s, is past its end at 0.5 s.
    Step(0.3f);
    Step(0.2f);
    EXPECT_FALSE(Se(1).Busy());
    EXPECT_EQ(manager->clipManager()->Find("tick")->referenceCount, 0);
}

TEST_F(SoundManagerTest, AFailedClipPlaysNothingAndLeavesTheChosenChannelAlone) {
    struct Case {
        const char* name;
        std::shared_ptr<wm::Asset> asset;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "can't load asset name=missing"},
        {"text", std::make_shared<test::NotASound>(), "the asset is not AudioClip type="},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asset) clips->AddAsset(std::string("Sounds/") + c.name, c.asset);
        std::vector<std::string> exceptions;
        const int id =
            wm::Log::AddListener([&](wm::LogLevel level, std::string_view m, std::string_view) {
                if (level == wm::LogLevel::Exception) exceptions.emplace_back(m);
            });
        manager->StopAllSe();
        // The channel is returned before the load has failed, so a valid index does not prove that
        // anything will be heard.
        EXPECT_EQ(manager->PlaySe(c.name), 0);
        Step(0.1f);
        EXPECT_FALSE(Se(0).Busy());
        ASSERT_EQ(exceptions.size(), 1u);
        // Compares only the start of the message, as rfind from position 0 can match nowhere else.
        EXPECT_EQ(exceptions[0].rfind(c.message, 0), 0u) << exceptions[0];

        // Every channel busy: the one chosen for taking over keeps its sound.
        AddClip("long", 10);
        for (int i = 0; i < 4; ++i) manager->PlaySe("long", 0, false, false, 1, 0);
        Step(0.1f);
        // All four sounds end together, so the lowest index is chosen and returned, but a clip
        // known to have failed must not push out what plays there.
        EXPECT_EQ(manager->PlaySe(c.name), 0);
        EXPECT_EQ(Se(0).ClipName(), "long");
        EXPECT_TRUE(Se(0).Playing());

        // Even once dropped from the cache the name is not loaded or reported again.
        manager->StopAllSe();
        // The channels were stopped first because a clip still referenced by one does not count as
        // unused.
        manager->UnloadUnused();
        EXPECT_FALSE(manager->clipManager()->Find(c.name));
        EXPECT_EQ(manager->PlaySe(c.name), 0);
        Step(0.1f);
        EXPECT_EQ(clips->loads(std::string("Sounds/") + c.name), 1);
        EXPECT_EQ(exceptions.size(), 1u);
        // The listener refers to this round's exceptions vector, so it must be gone before the
        // vector is.
        wm::Log::RemoveListener(id);
    }
}

TEST_F(SoundManagerTest, ConvertsBetweenGainAndDecibels) {
    struct Case {
        float gain, decibel;
    };
    for (const Case c : {Case{1, 0}, Case{0.1f, -20}, Case{2, 6.0206f}, Case{0.0001f, -80}}) {
        EXPECT_NEAR(SoundManager::ToDecibel(c.gain), c.decibel, 1e-3);
        EXPECT_NEAR(SoundManager::FromDecibel(c.decibel), c.gain, 1e-5);
    }
    // Zero and negative gains have no finite logarithm; they map to the lowest float, which stays
    // finite and can still be compared and added to.
    EXPECT_EQ(SoundManager::ToDecibel(0), std::numeric_limits<float>::lowest());
    EXPECT_EQ(SoundManager::ToDecibel(-1), std::numeric_limits<float>::lowest());
}

TEST_F(SoundManagerTest, DestroyingTheManagerLetsEverythingGo) {
    Start();
    AddClip("wind", 10);
    manager->PlaySe("wind", 0, true);
    manager->PlayBgm("wind");
    Step(0.1f);
    const size_t objects = scene.objectCount();
    wm::Destroy(&manager->gameObject());
    // The destruction is carried out in the scene's frame, so the results are checked after it.
    scene.Frame(0.02f);
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    // The manager's own object, two music channels and four effect channels.
    EXPECT_EQ(scene.objectCount(), objects - 7);
    // The effect and the music shared one cached clip, so it is unloaded once.
    EXPECT_EQ(clips->unloads, 1);
}

}  // namespace
