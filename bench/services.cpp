// The game services' frame on the local SDK stand-ins: the shipped services object and test kit,
// started as the game starts them, advanced one second (60 frames) per iteration, headless. Two
// cases: the interstitial loaded (steady play), and its load never answered, so that the ad
// service polls the SDK for it every second. After the table, the heap allocations per second of
// each: `ratio services_allocs_per_second_loaded` and `ratio services_allocs_per_second_loading`;
// and `ratio services_loading_second` (time of the polling second / the loaded one).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/setup.h"
#include "bench/allocation_counter.h"
#include "bench/ratio_reporter.h"
#include "engine/assets/player_prefs.h"
#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/platform.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "framework/services/ad_service.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/system_service.h"

namespace {

using namespace wm;
using bench::allocations;
using Drumo::HyperCasual::CpiTestKit;
using Drumo::HyperCasual::CpiTestKitLauncher;
using Drumo::HyperCasual::SystemService;

constexpr double kDt = 1.0 / 60;
constexpr int kFramesPerSecond = 60;
// Long enough for the ad SDK to start and the first interstitial to load.
constexpr int kSettleFrames = 10 * kFramesPerSecond;

std::string DataFolder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/wm_bench_services_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void ServicesSecond(benchmark::State& state, bool loadAnswered) {
    Time::Reset();
    Screen::Reset();
    QualitySettings::SetRenderPipeline(nullptr);
    std::string dir = DataFolder();
    std::filesystem::remove_all(dir + "/" + PlayerPrefs::kFileName);
    Application::persistentDataPath = dir;
    PlayerPrefs::Open(dir);
    ServicesSettings settings;
    if (!loadAnswered) settings.adFillSeconds = 1e9f;
    Sdk::Configure(settings);
    {
        Scene scene;
        scene.GetSubsystem<SdkPump>();
        auto kitTemplate = Resources::Load<Template>(CpiTestKitLauncher::kTemplatePath);
        auto serviceTemplate = Resources::Load<Template>("Drumo/HyperCasual/Prefabs/SystemService");
        GameObject* kitObject = kitTemplate ? Instantiate(*kitTemplate) : nullptr;
        GameObject* serviceObject = serviceTemplate ? Instantiate(*serviceTemplate) : nullptr;
        CpiTestKit* kit = kitObject ? kitObject->GetComponent<CpiTestKit>() : nullptr;
        SystemService* service =
            serviceObject ? serviceObject->GetComponent<SystemService>() : nullptr;
        if (!kit || !service) {
            state.SkipWithError("no services template");
            return;
        }
        service->ManualStart(kit, {});
        for (int i = 0; i < kSettleFrames; ++i) scene.Frame(kDt);
        if (service->InterstitialReady() != loadAnswered) {
            state.SkipWithError("the interstitial is not in the state this case is about");
            return;
        }
        long before = allocations.load();
        for (auto _ : state)
            for (int i = 0; i < kFramesPerSecond; ++i) scene.Frame(kDt);
        state.counters["allocs_per_second"] =
            double(allocations.load() - before) / double(state.iterations());
    }
    Sdk::Shutdown();
    Time::Reset();
}

void BM_ServicesLoadedSecond(benchmark::State& state) {
    ServicesSecond(state, true);
}
void BM_ServicesLoadingSecond(benchmark::State& state) {
    ServicesSecond(state, false);
}

BENCHMARK(BM_ServicesLoadedSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesLoadingSecond)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    app::RegisterAllTypes();
    Log::SetEchoLevel(LogLevel::Warning);  // the services' stand-ins talk at every start
    Resources::SetRoot(WM_BENCH_ASSET_DIR);
    bench::RatioReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        reporter.PrintRatio("services_loading_second", "BM_ServicesLoadingSecond",
                            "BM_ServicesLoadedSecond");
        struct Figure {
            const char* name;
            const char* run;
        };
        for (Figure f : {Figure{"loaded", "BM_ServicesLoadedSecond"},
                         Figure{"loading", "BM_ServicesLoadingSecond"}})
            if (reporter.counters.count(f.run))
                std::printf("ratio services_allocs_per_second_%s %.2f\n", f.name,
                            reporter.counters[f.run]["allocs_per_second"]);
    });
}
