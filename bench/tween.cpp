// Per-frame cost of running tweens beside components that interpolate the same way in Update,
// and the allocations per frame once everything runs (the tweens' should be none).

#include "engine/tween/tween.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/allocation_counter.h"
#include "bench/ratio_reporter.h"
#include "engine/core/core.h"

namespace {

using bench::allocations;

// Each benchmark fills its scene with this many objects, so one iteration is one frame over a
// thousand of them.
constexpr int kCount = 1000;
// At 60 frames a second a one-second move takes 60 frames and a 0.1 second move about 6.
constexpr float kDt = 1.0f / 60;

// What one endless back-and-forth in-out-quad move does, written out.
struct LerpMover : wm::Component {
    // With a duration of 1 the object goes from z 0 to z 2 in one second and back in the next, the
    // path the tweens of BM_TweenMoves follow.
    wm::Vector3 from{0}, to{0, 0, 2};
    float duration = 1, elapsed = 0;
    void Update() override {
        elapsed += wm::Time::deltaTime;
        // At elapsed 1.25 this gives leg 1 and f 0.25; the odd leg runs backwards, so f becomes
        // 0.75, e is 1 - 0.5 * 0.5 / 2 = 0.875 and z is 1.75.
        float legs = elapsed / duration;
        int leg = int(legs);
        float f = legs - float(leg);
        if (leg & 1) f = 1 - f;
        float e = f < 0.5f ? 2 * f * f : 1 - (2 - 2 * f) * (2 - 2 * f) / 2;
        transform().SetLocalPosition(from + (to - from) * e);
    }
};

// `before` must be read after the warm-up and right before the measured loop, and this call must
// follow the loop, or set-up allocations would be counted as frame cost.
void CountAllocations(benchmark::State& state, long before) {
    state.counters["allocs_per_frame"] =
        double(allocations.load() - before) / double(state.iterations());
}

void BM_LerpComponents(benchmark::State& state) {
    wm::Scene scene;
    for (int i = 0; i < kCount; ++i) scene.CreateGameObject("o")->AddComponent<LerpMover>();
    // The value is shared by the whole program, so each benchmark sets it itself and does not
    // depend on which others ran before.
    wm::Time::fixedDeltaTime = 1e9f;  // frames only
    // Warm-up frames, so that first-frame work and the growth of buffers are over before the
    // counter is read.
    for (int i = 0; i < 10; ++i) scene.Frame(kDt);
    long before = allocations.load();
    for (auto _ : state) scene.Frame(kDt);
    CountAllocations(state, before);
}

void BM_TweenMoves(benchmark::State& state) {
    wm::Scene scene;
    // Endless loops keep all the tweens running through the measurement, so none ends and has to
    // be replaced.
    for (int i = 0; i < kCount; ++i)
        wm::Tweens::LocalMove(scene.CreateGameObject("o")->transform(), {0, 0, 2}, 1)
            .SetEase(wm::Ease::InOutQuad)
            .SetLoops(-1, wm::LoopType::Yoyo);
    wm::Time::fixedDeltaTime = 1e9f;
    for (int i = 0; i < 10; ++i) scene.Frame(kDt);
    long before = allocations.load();
    for (auto _ : state) scene.Frame(kDt);
    CountAllocations(state, before);
}

// Short tweens that end and are made again from their completions: the pool is reused.
void BM_TweenChains(benchmark::State& state) {
    wm::Scene scene;
    struct Chain {
        wm::Transform* t;
        // Direction of the next move: true goes to x 1, false back to x 0.
        bool out = true;
        // The completion captures `this`, so a Chain has to stay at its address for as long as its
        // tween can complete.
        void Next() {
            wm::Tweens::LocalMoveX(*t, out ? 1.0f : 0.0f, 0.1f)
                .SetEase(wm::Ease::InOutSine)
                .OnComplete([this] { Next(); });
            out = !out;
        }
    };
    // Sized once and never grown: a reallocation would move the chains and leave their completions
    // pointing at freed memory.
    std::vector<Chain> chains(kCount);
    for (Chain& c : chains) {
        c.t = &scene.CreateGameObject("o")->transform();
        c.Next();
    }
    wm::Time::fixedDeltaTime = 1e9f;
    // Thirty frames are half a second, long enough for the 0.1 second moves to end and be made
    // again several times before counting starts.
    for (int i = 0; i < 30; ++i) scene.Frame(kDt);
    long before = allocations.load();
    for (auto _ : state) scene.Frame(kDt);
    CountAllocations(state, before);
}

// A sequence per object: move, scale and a callback, restarting forever.
void BM_TweenSequences(benchmark::State& state) {
    wm::Scene scene;
    long calls = 0;
    for (int i = 0; i < kCount; ++i) {
        wm::Transform& t = scene.CreateGameObject("o")->transform();
        // The two appended moves of half a second each make a pass of about 60 frames, with the
        // callback between them.
        wm::Tweens::NewSequence()
            .Append(wm::Tweens::LocalMoveY(t, 1, 0.5f))
            .Join(wm::Tweens::Scale(t, 2, 0.25f))
            .AppendCallback([&calls] { ++calls; })
            .Append(wm::Tweens::LocalMoveY(t, 0, 0.5f))
            .SetLoops(-1);
    }
    wm::Time::fixedDeltaTime = 1e9f;
    for (int i = 0; i < 10; ++i) scene.Frame(kDt);
    long before = allocations.load();
    for (auto _ : state) scene.Frame(kDt);
    CountAllocations(state, before);
    // Makes the count observable, so the compiler cannot drop the increments in the callbacks.
    benchmark::DoNotOptimize(calls);
}

// The function names become the benchmark names, and `main` looks results up by those strings;
// rename both together.
BENCHMARK(BM_LerpComponents);
BENCHMARK(BM_TweenMoves);
BENCHMARK(BM_TweenChains);
BENCHMARK(BM_TweenSequences);

}  // namespace

int main(int argc, char** argv) {
    wm::Log::SetEcho(false);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("tween_moves", "BM_TweenMoves", "BM_LerpComponents");
    reporter.PrintRatio("tween_chains", "BM_TweenChains", "BM_LerpComponents");
    reporter.PrintRatio("tween_sequences", "BM_TweenSequences", "BM_LerpComponents");
    // A benchmark left out by a command-line filter has no entry here, and the check keeps `[]`
    // from adding an empty one.
    for (const char* name :
         {"BM_LerpComponents", "BM_TweenMoves", "BM_TweenChains", "BM_TweenSequences"})
        if (reporter.counters.count(name))
            std::printf("allocs_per_frame %s %.3f\n", name,
                        reporter.counters[name]["allocs_per_frame"]);
    benchmark::Shutdown();
    return 0;
}
