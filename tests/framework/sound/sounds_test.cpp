/*
 * Checks the game's real sound files rather than fake clips. The first test loads each WAV
 * directly and measures its samples for length, peak, offset and clean edges. The second sends the
 * same list of names through the resource store and the sound manager, to prove that each can be
 * found and decoded there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "framework/sound/sound_manager.h"

namespace {

// The accepted length range of a sound, and whether it is judged as a loop or as a one-shot.
struct GameSound {
    const char* name;
    float minSeconds, maxSeconds;
    bool loops;
};

const std::vector<GameSound> kGameSounds = {
    {"clap", 0.8f, 2.5f, false},     {"jump", 0.2f, 1.0f, false},
    {"pull", 0.2f, 1.5f, true},      {"water", 0.3f, 1.5f, false},
    {"wind", 1.0f, 3.0f, true},      {"break", 0.3f, 1.5f, false},
    {"ground_0", 0.1f, 0.5f, false}, {"ground_1", 0.1f, 0.5f, false},
    {"ground_2", 0.1f, 0.5f, false}, {"ground_3", 0.1f, 0.5f, false},
    {"ground_4", 0.1f, 0.5f, false},
};

// Short, mono, loud enough, never clipping, no offset, and without clicks: one-shots start and
// end in silence, loops join without a jump.
TEST(GameSounds, AreShortCleanAndAudible) {
    for (const GameSound& s : kGameSounds) {
        SCOPED_TRACE(s.name);
        std::string error;
        auto clip =
            wm::AudioClip::LoadFile(std::string(WM_ASSET_DIR "/Sounds/") + s.name + ".wav", error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), 1);
        EXPECT_GE(clip->length(), s.minSeconds);
        EXPECT_LE(clip->length(), s.maxSeconds);
        auto d = clip->data();
        int peak = 0;
        double sum = 0, steps = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
            peak = std::max(peak, std::abs(int(d[i])));
            sum += d[i];
            if (i > 0) steps += std::abs(d[i] - d[i - 1]);
        }
        EXPECT_GT(peak, 16384) << "quieter than -6 dBFS";
        EXPECT_LT(peak, 32767) << "clipped";
        // The mean may be at most about 164 sample steps away from zero.
        EXPECT_LT(std::abs(sum / double(d.size())), 0.005 * 32768) << "offset";
        const double typicalStep = steps / double(d.size() - 1);
        if (s.loops) {
            // Going from the last sample back to the first may be no rougher than the sound
            // itself: with a mean step of 100 the limit is 464. The constant 64 keeps the limit
            // workable for very smooth sounds.
            EXPECT_LT(std::abs(d.back() - d.front()), 4 * typicalStep + 64) << "the loop jumps";
        } else {
            EXPECT_LT(std::abs(d.front()), 0.01 * 32768);
            EXPECT_LT(std::abs(d.back()), 0.01 * 32768);
        }
    }
}

TEST(GameSounds, PlayThroughTheResourceStore) {
    // The audio types are registered and the root is set before the manager asks for its first
    // clip.
    wm::RegisterAudioTypes();
    wm::Resources::SetRoot(WM_ASSET_DIR);
    wm::Scene scene;
    auto* manager = scene.CreateGameObject("Sound")->AddComponent<Drumo::SoundManager>();
    manager->assetRootPath = "Sounds";
    manager->ManualStart();
    std::vector<std::string> names;
    for (const GameSound& s : kGameSounds) names.emplace_back(s.name);
    manager->Preload(names);
    // Decoding runs on worker threads; the manager sees it finish by polling.
    for (int i = 0; i < 100000 && manager->IsAnyClipLoading(names); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        manager->ManualUpdate(0);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Drumo::ClipManager::Clip* clip = manager->clipManager()->Find(name);
        ASSERT_TRUE(clip);
        EXPECT_FALSE(clip->Failed()) << clip->Exception();
        EXPECT_GT(clip->Length(), 0);
    }
    // The clip is already loaded, so it must be playing without another update.
    const int channel = manager->PlaySe("clap", 0, false, true);
    EXPECT_TRUE(manager->seChannels()[size_t(channel)].Playing());
}

}  // namespace
