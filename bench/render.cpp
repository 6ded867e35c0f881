// Frame time of a level in play, rendered offscreen at 540 x 960, against an empty
// clear-and-present frame of the same display; and the allocations per frame once it runs.
// The level: the shipped game scene (HUD, the character, its camera, sun, sky and effects, the
// quality the game picks for this screen) playing a course with every obstacle and the goal, held
// still after the start so that each frame draws the same picture. `bench_render --shot FILE` also
// saves that frame as a PNG. After the table: `ratio render_reference_frame` (frame / empty frame)
// and, per reference frame, `ratio render_draw_calls` (main pass, pieces included),
// `render_shadow_draw_calls`, `render_all_draw_calls`, `render_triangles` and
// `render_allocs_per_frame`.

#include "engine/render/render.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/setup.h"
#include "bench/allocation_counter.h"
#include "bench/ratio_reporter.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "framework/services/system_service.h"
#include "game/flow/level.h"
#include "game/flow/level_table.h"
#include "game/flow/main.h"

namespace {

using bench::allocations;
std::string shotPath;

using namespace wm;

constexpr float kDt = 1.0f / 60;

Display* OpenDisplay() {
    static std::unique_ptr<Display> display = [] {
        std::string error;
        DisplayOptions options;
        options.offscreen = true;
        options.vsync = false;
        options.pace = false;  // the game asks for 60 frames a second
        auto d = Display::Open(options, error);
        if (!d) std::fprintf(stderr, "bench_render: %s\n", error.c_str());
        return d;
    }();
    return display.get();
}

// The player's test groups as an earlier launch would have stored them: no tutorial, the first
// skin, a manual pull.
constexpr const char* kGroups =
    R"({"testGroupAssigned": true, "testGroupValues": ["", "MoveTutorial_0", "Skin_0",)"
    R"( "AutomaticPull_0", "Level_6", "LevelStreach_0"]})";

// The level played: every obstacle once along a course to the goal, all in view from the start
// (a level of the tables shows one or two from there).
constexpr const char* kLevel = "Levels/Test/ObstaclePreview";

// Fresh per scene: the game stores progress there.
std::string DataFolder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/wm_bench_render_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

/// The shipped game scene playing `kLevel` at the first level index, as the program starts it.
void BuildReferenceScene(Scene& scene) {
    Random::InitState(1);
    std::string dir = DataFolder();
    std::filesystem::remove_all(dir + "/" + PlayerPrefs::kFileName);
    Application::persistentDataPath = dir;
    PlayerPrefs::Open(dir);
    PlayerPrefs::SetString(Drumo::HyperCasual::SystemService::playerPrefsSaveDataKey, kGroups);
    Sdk::Configure({});
    scene.GetSubsystem<SdkPump>();
    scene.GetSubsystem<RenderSystem>();
    auto t = Resources::Load<Template>("Scenes/Game");
    GameObject* root = t ? Instantiate(t) : nullptr;
    Main* main = root ? root->GetComponent<Main>() : nullptr;
    if (!main) {
        std::fprintf(stderr, "bench_render: no game scene\n");
        return;
    }
    auto table = std::make_shared<LevelTable>();
    table->_levelMetaDataList.push_back({kLevel, "bench"});
    for (auto& t : main->levelTables) t = table;
}

// Frames of play before the picture is held: the level loaded, the character standing at the
// start, the camera settled behind it.
constexpr int kWarmUpFrames = 90;
constexpr int kSettleFrames = 30;

void WarmUp(Scene& scene, Display* display) {
    for (int i = 0; i < kWarmUpFrames; ++i) {
        scene.Frame(kDt);
        display->Present();
    }
    // Held from here: every frame draws the same picture, with the game's Update and render.
    Time::timeScale = 0;
}

// What the first held frames do once (the banner's first impression report, the driver's
// compiling for the held state) is no part of the steady frame measured.
void Settle(Scene& scene, Display* display) {
    for (int i = 0; i < kSettleFrames; ++i) {
        scene.Frame(kDt);
        display->Present();
    }
}

// CPU time of every thread of the process (the GL driver's too): the work a frame takes, which a
// busy machine does not inflate as it does the wall time.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void Frame(benchmark::State& state, bool reference) {
    Display* display = OpenDisplay();
    if (!display) {
        state.SkipWithError("no GL display");
        return;
    }
    Time::Reset();
    QualitySettings::SetRenderPipeline(nullptr);
    RenderSettings::Reset();
    {
        Scene scene;
        if (reference) {
            BuildReferenceScene(scene);
        } else {
            GameObject* cam = scene.CreateGameObject("Main Camera");
            cam->AddComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
        }
        WarmUp(scene, display);
        Settle(scene, display);
        long before = allocations.load();
        double cpuBefore = ProcessCpuMs();
        for (auto _ : state) {
            scene.Frame(kDt);
            display->Present();
            display->Finish();
        }
        double frames = double(state.iterations());
        state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuBefore) / frames;
        state.counters["allocs_per_frame"] = double(allocations.load() - before) / frames;
        const RenderStats& stats = scene.GetSubsystem<RenderSystem>().stats();
        state.counters["draw_calls"] = stats.drawCalls;
        state.counters["piece_draws"] = stats.pieceDraws;
        state.counters["shadow_draw_calls"] = stats.shadowDrawCalls;
        state.counters["shadow_texels"] = stats.shadowTexels;
        state.counters["triangles"] = stats.triangles;
    }
    Sdk::Shutdown();
    Time::Reset();
    QualitySettings::SetRenderPipeline(nullptr);
    RenderSettings::Reset();
}

// The held reference frame, the same picture from run to run.
void SaveShot() {
    Display* display = OpenDisplay();
    if (!display) return;
    Time::Reset();
    {
        Scene scene;
        BuildReferenceScene(scene);
        WarmUp(scene, display);
        scene.Frame(kDt);
        std::string error;
        if (!Screenshot::Save(shotPath, error))
            std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    }
    Sdk::Shutdown();
    Time::Reset();
    QualitySettings::SetRenderPipeline(nullptr);
    RenderSettings::Reset();
}

void BM_EmptyClearAndPresent(benchmark::State& state) {
    Frame(state, false);
}
void BM_ReferenceScene(benchmark::State& state) {
    Frame(state, true);
}
// Repetitions in shuffled order, so that what other programs do to the machine falls on both.
BENCHMARK(BM_EmptyClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ReferenceScene)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Keeps each benchmark's fastest repetition: the least disturbed by the rest of the machine.
class FastestReporter : public bench::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            double t = r.GetAdjustedRealTime();
            if (!fastest.count(name) || t < fastest[name]) {
                fastest[name] = t;
                for (const auto& [k, c] : r.counters) best[name][k] = c.value;
            }
        }
        bench::RatioReporter::ReportRuns(runs);
        time = fastest;
        counters = best;
    }

private:
    std::map<std::string, double> fastest;
    std::map<std::string, std::map<std::string, double>> best;
};

}  // namespace

int main(int argc, char** argv) {
    // Our own option first: Google Benchmark refuses what it does not know.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) {
            shotPath = argv[i + 1];
            for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    app::RegisterAllTypes();
    Log::SetEchoLevel(LogLevel::Warning);  // the services' stand-ins talk at every start
    Resources::SetRoot(WM_BENCH_ASSET_DIR);
    Physics::LoadSettings(std::string(WM_BENCH_ASSET_DIR) + "/ProjectSettings/Physics.json");
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    FastestReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        reporter.PrintRatio("render_reference_frame", "BM_ReferenceScene/repeats:5/real_time",
                            "BM_EmptyClearAndPresent/repeats:5/real_time");
        // What the reference frame asks of the driver, per frame: every GL draw of the main pass
        // (with the extra draws of receivers drawn in pieces) and of the shadow pass, the triangles
        // of the main pass, and the heap allocations of the whole frame.
        if (reporter.counters.count("BM_ReferenceScene/repeats:5/real_time")) {
            auto& c = reporter.counters["BM_ReferenceScene/repeats:5/real_time"];
            double main = c["draw_calls"] + c["piece_draws"], shadow = c["shadow_draw_calls"];
            std::printf("ratio render_draw_calls %.0f\n", main);
            std::printf("ratio render_shadow_draw_calls %.0f\n", shadow);
            std::printf("ratio render_all_draw_calls %.0f\n", main + shadow);
            std::printf("ratio render_triangles %.0f\n", c["triangles"]);
            std::printf("ratio render_allocs_per_frame %.1f\n", c["allocs_per_frame"]);
        }
        if (!shotPath.empty()) SaveShot();
    });
}
