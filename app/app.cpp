#include "app/app.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "app/setup.h"
#include "engine/core/core.h"

namespace wm::app {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> interrupted{false};

void OnSignal(int) {
    interrupted = true;
}

std::string DefaultDataDir() {
    char* p = SDL_GetPrefPath("WobbelStudio", "WobbelMan");
    if (!p) return {};
    std::string dir = p;
    SDL_free(p);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string FindAssetRoot(const Options& o) {
    if (!o.assetDir.empty()) return o.assetDir;
    std::error_code ec;
    std::string beside = ProgramDirectory() + "/assets";
    if (fs::is_directory(beside, ec)) return beside;
#ifdef WM_SOURCE_ASSET_DIR
    if (fs::is_directory(WM_SOURCE_ASSET_DIR, ec)) return WM_SOURCE_ASSET_DIR;
#endif
    return beside;
}

/// True once some log line did not reach --log FILE; said once.
bool LogFileFailed(const Options& o) {
    static bool told = false;
    if (o.logFile.empty() || !Log::FileWriteFailed()) return false;
    if (!told)
        std::fprintf(stderr, "wobbelman: the log file %s could not be written in full\n",
                     o.logFile.c_str());
    told = true;
    return true;
}

}  // namespace

std::string ProgramDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        char* base = SDL_GetBasePath();
        std::string dir = base ? base : ".";
        SDL_free(base);
        return dir;
    }
    return exe.parent_path().string();
}

int Run(const Options& o) {
    if (!o.logFile.empty()) {
        std::error_code ec;
        fs::path parent = fs::path(o.logFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    if (!o.logFile.empty() && !Log::SetFile(o.logFile)) {
        std::fprintf(stderr, "wobbelman: cannot write the log file %s\n", o.logFile.c_str());
        return 1;
    }
    Application::isBatchMode = o.headless;

    std::string assets = FindAssetRoot(o);
    std::error_code ec;
    if (!fs::is_directory(assets, ec)) {
        std::fprintf(stderr, "wobbelman: no asset folder at %s (use --assets DIR)\n",
                     assets.c_str());
        return 1;
    }
    Application::dataPath = fs::absolute(assets, ec).string();
    Application::streamingAssetsPath = Application::dataPath + "/StreamingAssets";

    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    if (dataDir.empty()) {
        std::fprintf(stderr, "wobbelman: no data folder could be found; use --data-dir DIR\n");
        return 1;
    }
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir, ec)) {
        std::fprintf(stderr, "wobbelman: cannot create the data folder %s\n", dataDir.c_str());
        return 1;
    }
    Application::persistentDataPath = fs::absolute(dataDir, ec).string();

    uint32_t seed = o.seed ? *o.seed : std::random_device{}();
    Random::InitState(seed);
    Log::Infof("wobbelman {}: assets {}, data {}, seed {}", Application::version(),
               Application::dataPath, Application::persistentDataPath, seed);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int status = 0;
    {
        Scene scene;
        Session session;
        if (!session.Start(scene, o)) return 1;

        if (!o.frames && !o.seconds && o.headless)
            std::printf(
                "wobbelman: headless run until interrupted (Ctrl-C), or give --frames/--seconds\n");
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        int64_t frames = 0;
        std::optional<int64_t> frameLimit;
        if (o.frames) frameLimit = *o.frames;
        if (o.seconds && o.fixedDt) {
            // A run of fixed frames ends by count: summed frame lengths drift from the product.
            auto n = std::max<int64_t>(1, std::llround(*o.seconds / *o.fixedDt));
            frameLimit = frameLimit ? std::min(*frameLimit, n) : n;
        }
        while (!interrupted && !Application::quitRequested()) {
            if (frameLimit && frames >= *frameLimit) break;
            if (o.seconds && !o.fixedDt && Time::unscaledTimeAsDouble >= *o.seconds - 1e-6) break;
            double dt;
            if (o.fixedDt) {
                dt = *o.fixedDt;
            } else {
                auto now = Clock::now();
                dt = std::chrono::duration<double>(now - last).count();
                last = now;
            }
            if (!session.BeginFrame()) break;
            scene.Frame(dt);
            session.EndFrame(frames);
            ++frames;
            if (!o.fixedDt && o.headless) {
                // Headless real-time play has nothing to wait for; pace it like a display would.
                int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
                std::this_thread::sleep_until(last + std::chrono::duration<double>(1.0 / fps));
            }
        }
        status = session.Finish(scene, frames);
        Application::Quit();
        // A failed run ends on the one line that says why.
        if (status == 0 && !LogFileFailed(o))
            std::printf("wobbelman: %lld frames, %.2f s\n", static_cast<long long>(frames),
                        Time::unscaledTimeAsDouble);
    }
    std::fflush(stdout);
    if (!o.logFile.empty()) {
        // Closed here so that what the disk refused at the very end is known too.
        (void)Log::SetFile("");
        if (LogFileFailed(o)) status = 1;
    }
    return status;
}

}  // namespace wm::app
