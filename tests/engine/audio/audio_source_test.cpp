/*
 * Tests AudioSource with no audio device open, where a voice's position follows from the unscaled
 * game clock. The fixture resets the clock and gives the source a one-second clip; Advance then
 * moves the clock without running any frames. The state read afterwards therefore has to come from
 * the clock at the moment of the query. The tests cover looping, pitch, changes in mid-play, the
 * ways a voice stops or starts, and the limits on pitch and volume.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace {

// Voices without an output keep their time on the unscaled game clock; these tests move it.
class SilentVoice : public ::testing::Test {
protected:
    void SetUp() override {
        wm::Time::Reset();
        source = scene.CreateGameObject("voice")->AddComponent<wm::AudioSource>();
        // A thousand samples at 1000 Hz last exactly one second, so positions in the tests read as
        // fractions of the clip.
        source->SetClip(
            wm::AudioClip::Create("one second", 1, 1000, std::vector<std::int16_t>(1000)));
    }
    void Advance(float seconds) { wm::Time::unscaledTime += seconds; }

    wm::Scene scene;
    wm::AudioSource* source = nullptr;
};

TEST_F(SilentVoice, KeepsTimeOnTheUnscaledClock) {
    struct Case {
        bool loop;
        float pitch;
        float after;
        bool playing;
        float time;
    };
    // The position is elapsed time times pitch: 0.25 s at pitch 2 gives 0.5. A loop wraps it, so 3
    // s at pitch 0.5 is 1.5 and reads 0.5. Without a loop, reaching 1.0 exactly already counts as
    // finished, and the time goes back to 0.
    const std::vector<Case> cases = {
        {false, 1, 0.25f, true, 0.25f},   {false, 2, 0.25f, true, 0.5f},
        {false, 1, 0.999f, true, 0.999f}, {false, 1, 1.0f, false, 0},
        {false, 2, 0.5f, false, 0},       {true, 1, 1.25f, true, 0.25f},
        {true, 0.5f, 3.0f, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "loop " << c.loop << " pitch " << c.pitch << " after " << c.after);
        source->SetLoop(c.loop);
        source->SetPitch(c.pitch);
        // The case before may have left the voice playing, so Play must also start over from 0.
        source->Play();
        EXPECT_TRUE(source->isPlaying());
        EXPECT_EQ(source->time(), 0);
        Advance(c.after);
        EXPECT_EQ(source->isPlaying(), c.playing);
        EXPECT_NEAR(source->time(), c.time, 1e-4);
    }
}

TEST_F(SilentVoice, ChangesWhilePlayingKeepThePosition) {
    source->SetLoop(true);
    source->Play();
    Advance(1.5f);
    EXPECT_NEAR(source->time(), 0.5f, 1e-4);
    source->SetPitch(2);  // from 0.5 on at double speed
    Advance(0.2f);
    EXPECT_NEAR(source->time(), 0.9f, 1e-4);
    source->SetLoop(false);  // now plays out to the end of this pass
    Advance(0.04f);
    EXPECT_NEAR(source->time(), 0.98f, 1e-4);
    EXPECT_TRUE(source->isPlaying());
    // 0.02 s at pitch 2 moves the position from 0.98 to 1.02, past the end of the clip.
    Advance(0.02f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SilentVoice, StopsOnStopOnANewClipAndOnDeactivation) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*act)(wm::AudioSource&);
    };
    const std::vector<Case> cases = {
        {"Stop", [](wm::AudioSource& s) { s.Stop(); }},
        {"SetClip", [](wm::AudioSource& s) { s.SetClip(s.clip()); }},
        {"deactivation", [](wm::AudioSource& s) { s.gameObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes a deactivation left by another case, so the cases can stand in any order.
        source->gameObject().SetActive(true);
        source->playOnAwake = false;
        source->Play();
        Advance(0.1f);
        c.act(*source);
        EXPECT_FALSE(source->isPlaying());
        EXPECT_EQ(source->time(), 0);
    }
}

TEST_F(SilentVoice, PlaysOnEnableWithAClipAndNotWithout) {
    // The source was first enabled by AddComponent, before SetUp gave it a clip. Switching the
    // object off and on enables it again, this time with one.
    source->gameObject().SetActive(false);
    source->gameObject().SetActive(true);
    EXPECT_TRUE(source->isPlaying());

    auto* empty = scene.CreateGameObject("empty")->AddComponent<wm::AudioSource>();
    empty->Play();
    EXPECT_FALSE(empty->isPlaying());
}

TEST_F(SilentVoice, KeepsPitchAndVolumeInRange) {
    struct Case {
        float pitch, expectedPitch, volume, expectedVolume;
    };
    // Pitch is held between 1/64 and 4 and volume between 0 and 1. NaN passes through ordinary
    // comparisons, so it has its own results: normal pitch, and silence for the volume. These
    // limits are exact in binary, which lets the checks compare for equality.
    const std::vector<Case> cases = {
        {0, 1.0f / 64, -1, 0}, {100, 4, 3, 1}, {NAN, 1, NAN, 0}, {1.5f, 1.5f, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        source->SetPitch(c.pitch);
        source->SetVolume(c.volume);
        EXPECT_EQ(source->pitch(), c.expectedPitch);
        EXPECT_EQ(source->volume(), c.expectedVolume);
    }
}

}  // namespace
