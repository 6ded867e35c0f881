// Per-frame cost of the engine core beside plain virtual calls doing the same work.

#include "engine/core/core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCount = 1000;
volatile int sink = 0;

struct Plain {
    virtual ~Plain() = default;
    virtual void Update() = 0;
};
struct PlainCounter : Plain {
    int n = 0;
    void Update() override { sink = ++n; }
};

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

// Baseline: heap objects behind a pointer array, as the scene keeps them.
void BM_PlainVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Plain>> objects;
    std::vector<Plain*> list;
    for (int i = 0; i < kCount; ++i) {
        objects.push_back(std::make_unique<PlainCounter>());
        list.push_back(objects.back().get());
    }
    for (auto _ : state)
        for (Plain* p : list) p->Update();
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

/// Collects each run's time per iteration for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIteration;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                nsPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    wm::Log::SetEcho(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.nsPerIteration;
    double base = t["BM_PlainVirtualCalls"];
    if (base > 0) {
        if (t.count("BM_SceneFrameUpdatingComponents"))
            std::printf("ratio component_update %.2f\n",
                        t["BM_SceneFrameUpdatingComponents"] / base);
        if (t.count("BM_SceneFrameResumingRoutines"))
            std::printf("ratio routine_resume %.2f\n", t["BM_SceneFrameResumingRoutines"] / base);
    }
    benchmark::Shutdown();
    return 0;
}
