/*
 * Plays one sine tone through the whole chain, from the manager's decibel levels to the mixed
 * samples, and measures what comes out. The tone plays in real time into a WAV file, which is
 * loaded back once the device is closed. The RMS of the part after the first audible sample must
 * match the sum of the levels.
 */
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "sound_manager_test.h"

namespace {

using test::SoundManagerTest;

// OpenAL Soft's file writer stands in for a sound card: it mixes in real time into a mono WAV
// file. Its configuration is read once per process, before the first device opens.
std::string WaveOutputPath() {
    static const std::string path = [] {
        const std::string base = ::testing::TempDir() + "drumo_sound_" + std::to_string(getpid());
        std::ofstream(base + ".conf")
            << "[general]\nchannels=mono\nfrequency=22050\n[wave]\nfile=" << base << ".wav\n";
        setenv("ALSOFT_CONF", (base + ".conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        return base + ".wav";
    }();
    return path;
}

TEST_F(SoundManagerTest, AnEffectReachesTheOutputAtTheRequestedLevel) {
    const int rate = 22050;
    const float amplitude = 0.5f;
    std::vector<std::int16_t> tone(size_t(rate / 2));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(
            32767 * amplitude * std::sin(2 * std::numbers::pi * 440 * double(i) / rate)));
    clips->AddAsset("Sounds/tone", wm::AudioClip::Create("tone", 1, rate, std::move(tone)));

    // Called for its side effect: the environment must be set before the device opens.
    WaveOutputPath();
    ASSERT_TRUE(wm::AudioDevice::Open());
    Start();
    manager->SetMasterVolume(-1);
    manager->seVolume = -3;
    manager->Preload("tone");
    Step(0);
    const int channel = manager->PlaySe("tone", -10);
    ASSERT_TRUE(Se(channel).Playing());
    while (Se(channel).Busy()) {
        // The mixer runs on the wall clock, so the loop sleeps for as long as it tells the manager
        // has passed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        manager->ManualUpdate(0.005f);
    }
    wm::AudioDevice::Close();

    std::string error;
    auto out = wm::AudioClip::LoadFile(WaveOutputPath(), error);
    ASSERT_TRUE(out) << error;
    auto d = out->data();
    size_t first = 0;
    while (first < d.size() && std::abs(d[first]) < 100) ++first;
    // 8820 of the tone's 11025 samples, so its end stays out of the measurement.
    const size_t span = size_t(0.4 * rate);  // inside the half second of tone
    ASSERT_GE(d.size(), first + span) << "the tone did not reach the output";
    double sum = 0;
    for (size_t i = first; i < first + span; ++i) sum += (d[i] / 32768.0) * (d[i] / 32768.0);
    const double rmsDb = 20 * std::log10(std::sqrt(sum / double(span)));
    // A sine's RMS is its amplitude / sqrt(2), here -9.03 dB; the levels -1, -3 and -10 take off
    // 14, giving about -23.03 dB.
    const double expectedDb = 20 * std::log10(amplitude / std::sqrt(2.0)) - 14;
    EXPECT_NEAR(rmsDb, expectedDb, 1.0);
}

}  // namespace
