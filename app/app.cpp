#include "app/app.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "app/replay.h"
#include "app/setup.h"
#include "engine/core/core.h"
#include "engine/window/window.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/web_page.h"
#endif

namespace wm::app {

namespace fs = std::filesystem;

namespace {

// Set from the signal handler and read once per frame, so an interrupted run still leaves the loop
// normally and reaches Finish.
std::atomic<bool> interrupted{false};

void OnSignal(int) {
    interrupted = true;
}

std::string DefaultDataDir() {
    return PreferenceFolder("WobbelStudio", "WobbelMan");
}

std::string FindAssetRoot(const Options& o) {
    if (!o.assetDir.empty()) return o.assetDir;
    std::error_code ec;
    std::string beside = ProgramDirectory() + "/assets";
    if (fs::is_directory(beside, ec)) return beside;
#ifdef WM_SOURCE_ASSET_DIR
    if (fs::is_directory(WM_SOURCE_ASSET_DIR, ec)) return WM_SOURCE_ASSET_DIR;
#endif
    // Returned although it does not exist, so that Run's error message can name the place where
    // the assets were expected.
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

std::string ScratchDataDir() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "wobbelman-replay-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

/// The first lines of a run that a person watches: who plays, and how to stop.
void PrintHowToPlay(const Options& o) {
    if (o.replay) {
        std::printf("wobbelman: replaying %s (%zu frames)%s\n", o.replayFile.c_str(),
                    o.replay->frames.size(), o.headless ? "" : "; Esc stops it");
    } else if (o.headless && o.autoplay && !o.frames && !o.seconds) {
        std::printf(
            "wobbelman: no display, so the bot plays headless; Ctrl-C stops it. The level lines "
            "show how it does.\n");
    } else if (o.headless && !o.frames && !o.seconds) {
        std::printf(
            "wobbelman: headless run until interrupted (Ctrl-C), or give --frames/--seconds\n");
    } else if (!o.headless) {
#ifdef __EMSCRIPTEN__
        std::printf(
            "wobbelman: the mouse or a finger: press, pull back and let go to fling him; the "
            "sound starts with the first press.\n");
#else
        std::printf(
            "wobbelman: the mouse is the finger: press, pull back and let go to fling him.\n"
            "  F11 full screen, F12 screenshot, Esc quits.\n");
#endif
    }
    std::fflush(stdout);
}

}  // namespace

std::string ProgramDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return PlatformProgramFolder();
    return exe.parent_path().string();
}

namespace {

/// One run from its set-up to its end; the frames are stepped by `Run` on the desktop and by the
/// browser's loop in a page.
class RunLoop {
public:
    /// Null, with the exit status in `status`, when the run cannot start.
    static std::unique_ptr<RunLoop> Begin(const Options& o, int& status);
    /// One frame; false once the run is over (its length reached, quit, window closed).
    bool Step();
    /// Ends the run; the process's exit status.
    int End();

private:
    explicit RunLoop(const Options& o) : options(o), run(o) {}

    struct RemoveAfter {
        std::string dir;
        ~RemoveAfter() {
            std::error_code ec;
            if (!dir.empty()) fs::remove_all(dir, ec);
        }
    };

    const Options options;  // a copy: in a page the loop outlives main's
    RemoveAfter scratch;    // last: the run's files go after everything that writes them
    Options run;            // with the seed settled, for the run's record
    std::optional<Scene> scene;
    std::optional<Session> session;
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    int64_t frames = 0;
    std::optional<int64_t> frameLimit;
};

std::unique_ptr<RunLoop> RunLoop::Begin(const Options& o, int& status) {
    status = 1;
    if (!o.logFile.empty()) {
        std::error_code ec;
        fs::path parent = fs::path(o.logFile).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    if (!o.logFile.empty() && !Log::SetFile(o.logFile)) {
        std::fprintf(stderr, "wobbelman: cannot write the log file %s\n", o.logFile.c_str());
        return nullptr;
    }
    Application::isBatchMode = o.headless;
    if (o.replay) Application::isBatchMode = o.replay->batch;  // the stand-ins act on it
    PrintHowToPlay(o);

    std::string assets = FindAssetRoot(o);
    std::error_code ec;
    if (!fs::is_directory(assets, ec)) {
        std::fprintf(stderr, "wobbelman: no asset folder at %s (use --assets DIR)\n",
                     assets.c_str());
        return nullptr;
    }
    Application::dataPath = fs::absolute(assets, ec).string();
    Application::streamingAssetsPath = Application::dataPath + "/StreamingAssets";

    std::unique_ptr<RunLoop> r(new RunLoop(o));
    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    // A replay never touches the player's folder: its own, or a scratch one.
    if (o.replay && o.dataDir.empty()) dataDir = ScratchDataDir();
    r->scratch.dir = o.replay && o.dataDir.empty() ? dataDir : std::string();
    if (dataDir.empty()) {
        std::fprintf(stderr, "wobbelman: no data folder could be found; use --data-dir DIR\n");
        return nullptr;
    }
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir, ec)) {
        std::fprintf(stderr, "wobbelman: cannot create the data folder %s\n", dataDir.c_str());
        return nullptr;
    }
    Application::persistentDataPath = fs::absolute(dataDir, ec).string();

    if (o.replay) {
        std::string error;
        if (!WriteRecordedFiles(*o.replay, dataDir, error)) {
            std::fprintf(stderr, "wobbelman: replay: %s\n", error.c_str());
            return nullptr;
        }
        if (o.replay->version != Application::version())
            std::fprintf(stderr,
                         "wobbelman: warning: %s was recorded by version %s, this is %s; it may "
                         "play differently\n",
                         o.replayFile.c_str(), o.replay->version.c_str(),
                         Application::version().c_str());
    }

    uint32_t seed = o.replay ? o.replay->seed : o.seed ? *o.seed : std::random_device{}();
    r->run.seed = seed;
    Random::InitState(seed);
    Log::Infof("wobbelman {}: assets {}, data {}, seed {}", Application::version(),
               Application::dataPath, Application::persistentDataPath, seed);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    r->scene.emplace();
    r->session.emplace();
    if (!r->session->Start(*r->scene, r->run)) return nullptr;
    r->last = Clock::now();
    if (o.frames) r->frameLimit = *o.frames;
    if (o.seconds && o.fixedDt) {
        // A run of fixed frames ends by count: summed frame lengths drift from the product.
        auto n = std::max<int64_t>(1, std::llround(*o.seconds / *o.fixedDt));
        r->frameLimit = r->frameLimit ? std::min(*r->frameLimit, n) : n;
    }
    status = 0;
    return r;
}

bool RunLoop::Step() {
    const Options& o = options;
    if (interrupted || Application::quitRequested()) return false;
    if (frameLimit && frames >= *frameLimit) return false;
    if (o.seconds && !o.fixedDt && Time::unscaledTimeAsDouble >= *o.seconds - 1e-6) return false;
    double dt;
    if (o.replay) {
        std::optional<double> next = session->ReplayedFrameLength();
        if (!next) return false;
        dt = *next;
    } else if (o.fixedDt) {
        dt = *o.fixedDt;
    } else {
        auto now = Clock::now();
        dt = std::chrono::duration<double>(now - last).count();
        last = now;
    }
    if (!session->BeginFrame(dt)) return false;
    scene->Frame(dt);
    session->EndFrame(frames);
    ++frames;
    if (!o.fixedDt && !o.replay && o.headless) {
        // Headless real-time play has nothing to wait for; pace it like a display would.
        int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
        std::this_thread::sleep_until(last + std::chrono::duration<double>(1.0 / fps));
    }
    return true;
}

int RunLoop::End() {
    const Options& o = options;
    int status = session->Finish(*scene, frames);
    Application::Quit();
    // A failed run ends on the one line that says why.
    if (status == 0 && !LogFileFailed(o))
        std::printf("wobbelman: %lld frames, %.2f s\n", static_cast<long long>(frames),
                    Time::unscaledTimeAsDouble);
    session.reset();
    scene.reset();
    std::fflush(stdout);
    if (!o.logFile.empty()) {
        // Closed here so that what the disk refused at the very end is known too.
        (void)Log::SetFile("");
        if (LogFileFailed(o)) status = 1;
    }
    return status;
}

}  // namespace

#ifndef __EMSCRIPTEN__
int Run(const Options& o) {
    int status = 0;
    std::unique_ptr<RunLoop> r = RunLoop::Begin(o, status);
    if (!r) return status;
    while (r->Step()) {
    }
    return r->End();
}
#else
namespace {
void BrowserFrame(void* arg) {
    auto* r = static_cast<RunLoop*>(arg);
    double began = emscripten_get_now();
    if (r->Step()) {
        WebPage::FrameDone(emscripten_get_now() - began);
        return;
    }
    emscripten_cancel_main_loop();
    int status = r->End();
    delete r;
    WebPage::RunEnded(status);
}
}  // namespace

int Run(const Options& o) {
    int status = 0;
    std::unique_ptr<RunLoop> r = RunLoop::Begin(o, status);
    if (!r) return status;
    // The browser calls each frame at its display's rate; this returns at once and the run lives
    // on the heap until its end.
    WebPage::RunStarted();
    emscripten_set_main_loop_arg(BrowserFrame, r.release(), 0, 0);
    return 0;
}
#endif

}  // namespace wm::app
