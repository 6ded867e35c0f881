// Per-frame cost of the engine core beside plain virtual calls doing the same work.

#include "engine/core/core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"

namespace {

constexpr int kCount = 1000;
volatile int sink = 0;

struct Counter : wm::Component {
    int n = 0;
    void Update() override { sink = ++n; }
};

struct Looper : wm::Component {
    int n = 0;
    wm::Routine CoLoop() {
        for (;;) {
            sink = ++n;
            co_await wm::NextFrame();
        }
    }
};

// Baseline: the same components, called straight through a pointer array, so that the ratio is
// what the frame adds around each call (memory touched is the same).
void BM_PlainVirtualCalls(benchmark::State& state) {
    wm::Scene scene;
    std::vector<wm::Component*> list;
    for (int i = 0; i < kCount; ++i)
        list.push_back(scene.CreateGameObject("o")->AddComponent<Counter>());
    for (auto _ : state)
        for (wm::Component* c : list) c->Update();
}

void BM_SceneFrameUpdatingComponents(benchmark::State& state) {
    wm::Scene scene;
    for (int i = 0; i < kCount; ++i) scene.CreateGameObject("o")->AddComponent<Counter>();
    wm::Time::fixedDeltaTime = 1e9f;  // the frame alone, no physics steps
    scene.Frame(0.01f);
    for (auto _ : state) scene.Frame(0.01f);
}

void BM_SceneFrameResumingRoutines(benchmark::State& state) {
    wm::Scene scene;
    for (int i = 0; i < kCount; ++i) {
        auto* l = scene.CreateGameObject("o")->AddComponent<Looper>();
        (void)l->StartRoutine(l->CoLoop());
    }
    wm::Time::fixedDeltaTime = 1e9f;
    scene.Frame(0.01f);
    for (auto _ : state) scene.Frame(0.01f);
}

BENCHMARK(BM_PlainVirtualCalls);
BENCHMARK(BM_SceneFrameUpdatingComponents);
BENCHMARK(BM_SceneFrameResumingRoutines);

}  // namespace

int main(int argc, char** argv) {
    wm::Log::SetEcho(false);
    bench::RatioReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        reporter.PrintRatio("component_update", "BM_SceneFrameUpdatingComponents",
                            "BM_PlainVirtualCalls");
        reporter.PrintRatio("routine_resume", "BM_SceneFrameResumingRoutines",
                            "BM_PlainVirtualCalls");
    });
}
