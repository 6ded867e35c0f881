// PlaySe plus one ManualUpdate, four effect channels and 32 cached clips, against the same work
// done straight on four engine voices: a clip looked up by name, a free voice picked, started,
// and every voice asked for its state once a frame. No audio device: voices keep time silently.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "framework/sound/sound_manager.h"

namespace {

// Must stay at 2 or more, because MakeClip divides by kClips - 1.
constexpr int kClips = 32;
constexpr float kFrame = 1.0f / 60;

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < kClips; ++i) names.push_back("se_" + std::to_string(i));
    return names;
}

// Lengths from 0.1 to 1 s, so that some voices end and some are taken over.
std::shared_ptr<wm::AudioClip> MakeClip(int i) {
    // Integer arithmetic, multiplied before dividing: clip 0 gets 100 samples, clip 1 gets 100 +
    // 900 / 31 = 129, clip 31 gets 1000. The samples are value-initialised to zero, so every clip
    // is silence.
    return wm::AudioClip::Create("se_" + std::to_string(i), 1, 1000,
                                 std::vector<std::int16_t>(size_t(100 + 900 * i / (kClips - 1))));
}

// Serves clips from a map filled beforehand, so that no file access or decoding enters the
// measurement.
class MemoryClips final : public Drumo::ClipSource {
public:
    // A request that is complete from its construction; it shares ownership of the asset it hands
    // out.
    class Done final : public Request {
    public:
        explicit Done(std::shared_ptr<wm::Asset> a) : loaded(std::move(a)) {}
        bool isDone() override { return true; }
        std::shared_ptr<wm::Asset> asset() override { return loaded; }

    private:
        std::shared_ptr<wm::Asset> loaded;
    };
    std::unique_ptr<Request> LoadAsync(const std::string& path) override {
        // operator[] adds an empty entry for an unknown path, so such a request is done at once
        // but carries a null asset. Keys must equal the names given to Preload.
        return std::make_unique<Done>(clips[path]);
    }
    std::map<std::string, std::shared_ptr<wm::Asset>> clips;
};

void BM_RawVoices(benchmark::State& state) {
    wm::Time::Reset();
    wm::Scene scene;
    std::unordered_map<std::string, std::shared_ptr<wm::AudioClip>> clips;
    for (int i = 0; i < kClips; ++i) clips["se_" + std::to_string(i)] = MakeClip(i);
    std::vector<wm::AudioSource*> voices;
    for (int i = 0; i < 4; ++i) {
        voices.push_back(scene.CreateGameObject("voice")->AddComponent<wm::AudioSource>());
        // A voice should start only through the explicit Play in the loop.
        voices.back()->playOnAwake = false;
    }
    const std::vector<std::string> names = Names();
    size_t next = 0;
    for (auto _ : state) {
        const std::string& name = names[next++ % names.size()];
        // next has already moved on here, so the first pass pairs clip 0 with voice 1. This
        // round-robin pick stands only when all four voices are busy; otherwise the last idle one
        // found below replaces it.
        wm::AudioSource* voice = voices[next % voices.size()];
        for (wm::AudioSource* v : voices)
            if (!v->isPlaying()) voice = v;
        voice->SetClip(clips.find(name)->second);
        voice->SetVolume(0.5f);
        voice->SetPitch(1);
        voice->Play();
        // The loop runs no scene frame, so the clock is advanced by hand.
        wm::Time::unscaledTime += kFrame;
        float sum = 0;
        for (wm::AudioSource* v : voices) sum += v->isPlaying() ? v->time() : 0;
        // Keeps the compiler from dropping the state queries as unused work.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SoundManagerPlaySeAndUpdate(benchmark::State& state) {
    wm::Time::Reset();
    wm::Scene scene;
    auto source = std::make_shared<MemoryClips>();
    for (int i = 0; i < kClips; ++i) source->clips["se_" + std::to_string(i)] = MakeClip(i);
    auto* manager = scene.CreateGameObject("Sound")->AddComponent<Drumo::SoundManager>();
    manager->SetClipSource(source);
    manager->ManualStart();
    const std::vector<std::string> names = Names();
    manager->Preload(names);
    // Source, start, preload and this zero-length update all come before the loop, which keeps the
    // set-up out of the timing.
    manager->ManualUpdate(0);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->PlaySe(names[next++ % names.size()], -6));
        wm::Time::unscaledTime += kFrame;
        manager->ManualUpdate(kFrame);
    }
    // Lets the reader check the run against the kClips clips preloaded.
    state.counters["cached"] = manager->clipManager()->Count();
}

BENCHMARK(BM_RawVoices);
BENCHMARK(BM_SoundManagerPlaySeAndUpdate);

}  // namespace

int main(int argc, char** argv) {
    wm::Log::SetEcho(false);
    bench::RatioReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        // Manager time over raw voice time: 1.00 would mean the manager costs nothing extra.
        reporter.PrintRatio("sound_playse_update", "BM_SoundManagerPlaySeAndUpdate",
                            "BM_RawVoices");
    });
}
