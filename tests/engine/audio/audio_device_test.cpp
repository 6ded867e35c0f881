/*
 * Plays generated tones through the audio device and checks the sound that comes out, what happens
 * to playing voices when the device is reset, closed or missing, and what is logged about it. The
 * fixture points the output at a WAV file before it opens the device, so a test can close the
 * device and read back what was mixed. With an output open a voice runs in real time; without one
 * it follows wm::Time::unscaledTime, which the tests advance by hand. The headless test stands
 * outside the fixture and opens the device with its own settings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace {

// The length is cut to whole samples: 0.5 s at 22050 gives 11025. Amplitude is a share of full
// scale and must stay within 1 for the result to fit 16 bits.
std::shared_ptr<wm::AudioClip> Sine(float seconds, float amplitude, int rate = 22050) {
    std::vector<std::int16_t> samples(size_t(seconds * float(rate)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::lround(
            32767 * amplitude * std::sin(2 * std::numbers::pi * 440 * double(i) / rate)));
    return wm::AudioClip::Create("sine", 1, rate, std::move(samples));
}

// OpenAL Soft's file writer stands in for a sound card: it mixes in real time into a WAV file.
// Its configuration is read once per process, before the first device opens.
class WaveOutput : public ::testing::Test {
protected:
    // The static's initializer runs on the first call only, so the configuration and environment
    // are written once and later calls just return the path.
    static std::string OutputPath() {
        static const std::string path = [] {
            const std::string dir = ::testing::TempDir() + "wm_audio_" + std::to_string(getpid());
            const std::string file = dir + ".wav";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before ALSOFT_CONF names it.
            std::ofstream(dir + ".conf")
                << "[general]\nchannels=mono\nfrequency=22050\n[wave]\nfile=" << file << "\n";
            setenv("ALSOFT_CONF", (dir + ".conf").c_str(), 1);
            setenv("ALSOFT_DRIVERS", "wave", 1);
            return file;
        }();
        return path;
    }
    // OutputPath has to come before Open, or the library would start without the wave driver. A
    // failed ASSERT here skips the test body, so no test runs with a null source.
    void SetUp() override {
        wm::Time::Reset();
        OutputPath();
        ASSERT_TRUE(wm::AudioDevice::Open());
        source = scene.CreateGameObject("voice")->AddComponent<wm::AudioSource>();
    }
    // Also runs after a test that closed the device itself, so Close must accept being called
    // twice.
    void TearDown() override { wm::AudioDevice::Close(); }

    static void WaitUntilSilent(const wm::AudioSource& s) {
        while (s.isPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    wm::Scene scene;
    wm::AudioSource* source = nullptr;
};

TEST_F(WaveOutput, VoiceReachesTheOutputAtItsVolume) {
    // Confirms that the environment took effect; with another driver the file read below would not
    // come from this run.
    EXPECT_EQ(wm::AudioDevice::deviceName(), "Wave File Writer");
    source->SetClip(Sine(0.5f, 0.5f));
    source->SetVolume(0.25f);
    source->Play();
    WaitUntilSilent(*source);
    // Stops the writer, so the file is finished before it is loaded.
    wm::AudioDevice::Close();

    std::string error;
    auto out = wm::AudioClip::LoadFile(OutputPath(), error);
    ASSERT_TRUE(out) << error;
    ASSERT_EQ(out->channels(), 1);
    auto d = out->data();
    // Skips the silence before the tone. The expected peak is 32767 * 0.5 * 0.25, about 4096, so
    // 200 is reached early in the first cycle.
    size_t first = 0;
    while (first < d.size() && std::abs(d[first]) < 200) ++first;
    // At 22050 Hz this is 8820 samples, or 176 whole cycles of 440 Hz, so no partial cycle skews
    // the mean.
    const size_t span = size_t(0.4 * out->frequency());  // inside the half second of tone
    ASSERT_GE(d.size(), first + span) << "the tone did not reach the output";
    double sum = 0;
    for (size_t i = first; i < first + span; ++i) sum += (d[i] / 32768.0) * (d[i] / 32768.0);
    const double rms = std::sqrt(sum / double(span));
    // A sine's RMS is its peak over the square root of two: 0.354 for the clip, 0.088 after the
    // volume.
    const double expected = 0.5 / std::sqrt(2.0) * 0.25;
    EXPECT_NEAR(20 * std::log10(rms / expected), 0.0, 1.0);
}

TEST_F(WaveOutput, ResetKeepsTheSettingsAndThePlayingVoices) {
    const std::string name = wm::AudioDevice::deviceName();
    source->SetClip(Sine(2, 0.5f));
    source->Play();
    ASSERT_TRUE(wm::AudioDevice::Reset());
    EXPECT_TRUE(wm::AudioDevice::isOpen());
    EXPECT_EQ(wm::AudioDevice::deviceName(), name);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(WaveOutput, CloseAndReopenCarryAPlayingVoiceOn) {
    // Four seconds outlast the 50 ms of play, the 1.5 s jump and the second allowed after
    // reopening, so the clip can't end by itself.
    source->SetClip(Sine(4, 0.5f));
    source->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wm::AudioDevice::Close();
    // Silent now, the voice keeps going on the game clock from where the output left it.
    ASSERT_TRUE(source->isPlaying());
    const float atClose = source->time();
    wm::Time::unscaledTime += 1.5f;
    EXPECT_NEAR(source->time(), atClose + 1.5f, 1e-3);

    ASSERT_TRUE(wm::AudioDevice::Open());
    EXPECT_TRUE(source->isPlaying());
    // The output resumes there; it may have run on a little by the time it is asked.
    EXPECT_GE(source->time(), atClose + 1.5f - 1e-3);
    EXPECT_LT(source->time(), atClose + 2.5f);
}

// A machine without the output is told so once; later restarts (after every ad) do not ask again,
// only news of a device added does.
TEST_F(WaveOutput, MissingOutputIsToldOnceAndAskedAgainOnlyWhenADeviceIsAdded) {
    std::vector<std::string> lines;
    // Lines of every level are collected, so a warning would also break the count of one.
    const int id =
        wm::Log::AddListener([&](wm::LogLevel, std::string_view m, std::string_view) {
            lines.emplace_back(m);
        });
    wm::AudioDevice::Close();
    wm::AudioDeviceSettings missing;
    missing.deviceName = "No Such Output";
    EXPECT_FALSE(wm::AudioDevice::Open(missing));
    for (int ad = 0; ad < 3; ++ad) EXPECT_FALSE(wm::AudioDevice::Reset());
    EXPECT_FALSE(wm::AudioDevice::DeviceAdded()) << "the added device is not this one";
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_NE(lines[0].find("no audio device"), std::string::npos) << lines[0];

    // With an output, news of another device leaves it and its voices alone.
    lines.clear();
    ASSERT_TRUE(wm::AudioDevice::Open());
    source->SetClip(Sine(2, 0.5f));
    source->Play();
    // Drops whatever opening the device logged, so only DeviceAdded can fill the list.
    lines.clear();
    EXPECT_TRUE(wm::AudioDevice::DeviceAdded());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(lines.empty()) << lines.front();
    wm::Log::RemoveListener(id);
}

TEST(AudioDeviceHeadless, SaysSoOnceAndVoicesRunSilently) {
    std::vector<std::string> lines;
    const int id =
        wm::Log::AddListener([&](wm::LogLevel level, std::string_view m, std::string_view) {
            if (level == wm::LogLevel::Info) lines.emplace_back(m);
        });
    wm::AudioDeviceSettings settings;
    settings.headless = true;
    EXPECT_FALSE(wm::AudioDevice::Open(settings));
    EXPECT_FALSE(wm::AudioDevice::Reset());
    wm::Log::RemoveListener(id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no audio device"), std::string::npos) << lines[0];
    EXPECT_FALSE(wm::AudioDevice::isOpen());

    wm::Time::Reset();
    wm::Scene scene;
    auto* source = scene.CreateGameObject("voice")->AddComponent<wm::AudioSource>();
    source->SetClip(Sine(1, 0.5f));
    source->Play();
    // No real time needs to pass: half a second on the game clock moves the silent voice to 0.5 of
    // its one-second clip.
    wm::Time::unscaledTime += 0.5f;
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.5f, 1e-4);
    wm::AudioDevice::Close();
}

}  // namespace
