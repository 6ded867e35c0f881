#include "app/setup.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <tuple>

#include "app/autopilot.h"
#include "app/bridges.h"
#include "app/replay.h"
#include "app/trace.h"
#include "app/window_events.h"
#include "engine/assets/assets.h"
#include "engine/assets/json_fields.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_device.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/input/register.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/register.h"
#include "engine/vcam/vcam.h"
#include "framework/input/register.h"
#include "framework/services/ad_keys.h"
#include "framework/services/analytics.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/debug_menu.h"
#include "framework/services/scalability_ad_wrapper.h"
#include "framework/services/system_service.h"
#include "framework/sound/sound_manager.h"
#include "game/character/register.h"
#include "game/context/ab_tests.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "game/flow/register.h"
#include "game/objects/register.h"
#include "game/player/register.h"
#include "game/ui/cursor.h"
#include "game/ui/register.h"

namespace wm::app {

// The static flag makes this a once-per-process step, so every Session can call it from Start
// without registering anything twice.
void RegisterAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterAssetTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterVcamTypes();
    RegisterInputTypes();
    RegisterAudioTypes();
    Drumo::RegisterSoundTypes();
    Drumo::HyperCasual::RegisterAttributionTypes();
    Drumo::HyperCasual::RegisterServiceTypes();
    RegisterUiTypes();
    Drumo::RegisterInputTypes();
    RegisterGameUiTypes();
    RegisterGameFlowTypes();
    RegisterGameObjectsTypes();
    RegisterGameCharacterTypes();
    RegisterGamePlayerTypes();
    // The attribution wrappers take their tokens from the game's key set.
    Drumo::HyperCasual::UseAdKeysForAttribution();
    ConnectFacilities();
}

namespace {

constexpr const char* kGameScenePath = "Scenes/Game";

/// The stand-ins' behaviour: --services FILE, else services.json in the data folder when there is
/// one. A bad file is one error line, and the defaults.
void ConfigureSdks(const Options& o) {
    ServicesSettings settings;
    std::string path = o.servicesFile;
    // With an error code, exists() reports trouble through it instead of throwing, and a path that
    // cannot be examined counts as absent.
    std::error_code ec;
    if (path.empty()) {
        std::string inData = Application::persistentDataPath + "/" + ServicesSettings::kFileName;
        if (std::filesystem::exists(inData, ec)) path = inData;
    }
    // A file named by --services gets here without an existence test, so a wrong name reaches the
    // loader rather than being passed over silently.
    if (!path.empty()) {
        std::string error;
        if (!LoadServicesSettings(path, settings, error))
            Log::Errorf("Services settings: {}; the stand-ins use their defaults", error);
    }
    Sdk::Configure(settings);
}

/// The game's scene: Main and everything that lives as long as it. False, with one line on
/// standard error, when the template does not build.
bool LoadGameScene(Scene& scene) {
    scene.GetSubsystem<SdkPump>();
    std::string error;
    // The cast gives null both for a failed load and for an asset that is not a Template; either
    // way root stays null and the one failure branch below handles it.
    auto t = std::dynamic_pointer_cast<Template>(
        Resources::TryLoad(std::type_index(typeid(Template)), kGameScenePath, error));
    GameObject* root = t ? TryInstantiate(*t, nullptr, nullptr, nullptr, error) : nullptr;
    if (!root) {
        std::fprintf(stderr, "wobbelman: no game scene: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

struct Session::Platform {
    std::unique_ptr<Display> display;
    std::optional<ScriptedInput> script;
    // Held for the run: the switch lasts as long as the setting stays loaded. Released before
    // the display, since its pictures are textures.
    std::shared_ptr<Filmor::SettingData> demoCursors;
    TraceRecorder* trace = nullptr;
    int screenshotsFailed = 0;
    std::string firstScreenshotError;
    RunRecorder* recorder = nullptr;  // the scene's
    std::optional<RunReplayer> replayer;
};

// The unique_ptr member needs Platform to be complete, so the constructor and destructor are
// defined below it rather than in the header.
Session::Session() = default;

Session::~Session() {
    if (platform && platform->script) InputSystem::SetScript(nullptr);
    Drumo::HyperCasual::DebugMenu::saveRunRecord = nullptr;
    Sdk::Shutdown();
    AudioDevice::Close();
}

bool Session::Start(Scene& scene, const Options& o) {
    options = &o;
    RegisterAllTypes();
    platform = std::make_unique<Platform>();
    Resources::SetRoot(Application::dataPath);
    // As the run found them, before anything of it writes there.
    auto storedFiles = ReadRecordedFiles(Application::persistentDataPath);
    // Before any scene object takes a layer by name.
    Physics::LoadSettings(Application::dataPath + "/ProjectSettings/Physics.json");
    PlayerPrefs::Open(Application::persistentDataPath);
    AudioDeviceSettings audio;
    audio.headless = o.headless;
    AudioDevice::Open(audio);
    ConfigureSdks(o);

    scene.GetSubsystem<InputSystem>();

    // Headless runs get GL only to take screenshots, through the offscreen driver.
    bool screenshots = !o.screenshotFile.empty() || o.screenshotEvery > 0;
    if (!o.headless || screenshots) {
        DisplayOptions d;
        d.offscreen = o.headless;
        d.pace = !o.headless;
#ifdef __EMSCRIPTEN__
        d.pace = false;  // the browser paces a page's frames; a wait would block its one thread
#endif
        d.watchAudioDevices = !o.headless;
        if (o.window) std::tie(d.width, d.height) = *o.window;
        std::string error;
        platform->display = Display::Open(d, error);
        if (!platform->display) {
            std::fprintf(stderr, "wobbelman: no display: %s%s\n", error.c_str(),
                         o.headless ? "" : " (--headless runs without one)");
            return false;
        }
        if (o.screenshotEvery > 0) {
            std::error_code ec;
            std::filesystem::create_directories(o.screenshotDir, ec);
        }
    }
    if (o.script) {
        platform->script = o.script;
        platform->script->SetWindowSizer([this](int w, int h) { ResizeWindow(w, h); });
        InputSystem::SetScript(&*platform->script);
    }
    if (!platform->display && o.window) {
        Resolution r = Screen::currentResolution();
        Screen::SetPlatformFacts(o.window->first, o.window->second, Screen::dpi(),
                                 {o.window->first, o.window->second, r.refreshRateRatio});
    }
    scene.GetSubsystem<RenderSystem>();
    if (!o.traceFile.empty()) {
        std::string error;
        platform->trace = &scene.GetSubsystem<TraceRecorder>();
        if (!platform->trace->Open(o.traceFile, error)) {
            std::fprintf(stderr, "wobbelman: trace: %s\n", error.c_str());
            return false;
        }
    }
    if (o.replay) {
        platform->replayer.emplace(*o.replay);
    } else if (!StartRecording(scene, storedFiles)) {
        return false;
    }
    if (o.cursor) platform->demoCursors = Filmor::SwitchOnDemoCursors();
    if (!LoadGameScene(scene)) return false;
    // A replay runs the bot as well: its probes sync the physics world. Its presses are the
    // record's.
    if (o.autoplay || (o.replay && o.replay->autoplay))
        scene.CreateGameObject("Autopilot")->AddComponent<Autopilot>();
    return true;
}

bool Session::BeginFrame(double frameLength) {
    if (platform->display && !AnswerWindowEvents(*platform->display)) return false;
    if (platform->replayer) platform->replayer->StartFrame();
    if (platform->recorder) platform->recorder->StartFrame(frameLength);
    return true;
}

void Session::ResizeWindow(int width, int height) {
    // The window system's answer comes as an event; without a window the drawable is the size.
    if (platform->display) {
        Window& w = platform->display->window();
        w.Resize(width, height);
        WindowSize size = w.Size();
        width = size.drawableWidth;
        height = size.drawableHeight;
    }
    Screen::SetPlatformFacts(width, height, Screen::dpi(), Screen::currentResolution());
}

std::optional<double> Session::ReplayedFrameLength() const {
    return platform->replayer->NextFrameLength();
}

namespace {

/// `<data folder>/<folder>/<name>-<local time><extension>`, with a count when one second has
/// more; the folder is made.
std::string StampedDataPath(const char* folder, const char* name, const char* extension) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(Application::persistentDataPath) / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path path = dir / fmt::format("{}-{}{}", name, stamp, extension);
    for (int n = 2; fs::exists(path, ec); ++n)
        path = dir / fmt::format("{}-{}-{}{}", name, stamp, n, extension);
    return path.string();
}

}  // namespace

bool Session::StartRecording(Scene& scene,
                             const std::vector<std::pair<std::string, std::string>>& stored) {
    namespace fs = std::filesystem;
    const Options& o = *options;
    RunRecorder& recorder = scene.GetSubsystem<RunRecorder>();
    platform->recorder = &recorder;
    std::string error;
    if (!o.recordFile.empty() &&
        !recorder.AddFile(o.recordFile, json_limits::kMaxFileBytes, false, error)) {
        std::fprintf(stderr, "wobbelman: record: %s\n", error.c_str());
        return false;
    }
    // Every run leaves its record for a bug report; the one before it stays beside it.
    fs::path dir = Application::persistentDataPath;
    std::error_code ec;
    fs::rename(dir / kLastRunRecord, dir / kPreviousRunRecord, ec);
    constexpr size_t kLastRunCap = 4u << 20;  // some hours of play
    if (!recorder.AddFile((dir / kLastRunRecord).string(), kLastRunCap, true, error))
        Log::Warningf("Run record: {}; this run keeps none", error);
    recorder.Begin(o.seed.value_or(0), Application::isBatchMode, o.autoplay, stored);
    Drumo::HyperCasual::DebugMenu::saveRunRecord = [&recorder, dir] {
        recorder.Flush();
        std::string path = StampedDataPath("records", "run", ".record");
        std::error_code copyError;
        fs::copy_file(dir / kLastRunRecord, path, fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            Log::Warningf("Run record: cannot save {}: {}", path, copyError.message());
            return;
        }
        Log::Infof("Run record: saved as {}", path);
    };
    return true;
}

void Session::EndFrame(int64_t frameIndex) {
    const Options& o = *options;
    // Every screenshot is the window as the player sees it, overlays and ads included.
    if (o.screenshotEvery > 0 && (frameIndex + 1) % o.screenshotEvery == 0) {
        std::string path = fmt::format("{}/frame-{:06}.png", o.screenshotDir, frameIndex + 1);
        std::string error;
        if (!Screenshot::SaveWindow(path, error) && platform->screenshotsFailed++ == 0) {
            Log::Errorf("Screenshot: {}", error);
            platform->firstScreenshotError = error;
        }
    }
    if (platform->display && Input::GetKeyDown(KeyCode::F12)) {
        std::string path = StampedDataPath("screenshots", "wobbelman", ".png");
        std::string error;
        if (Screenshot::SaveWindow(path, error))
            Log::Infof("Screenshot: {}", path);
        else
            Log::Warningf("Screenshot: {}", error);
    }
    if (platform->display) platform->display->Present();
}

int Session::Finish(Scene& scene, int64_t frames) {
    const Options& o = *options;
    if (platform->recorder) platform->recorder->Flush();
    // A run that could play nothing failed, though it ran to its end.
    if ((Main::Instance() && Main::Instance()->NothingToPlay()) ||
        (o.headless && Main::LevelsStarted() == 0)) {
        std::fprintf(stderr, "wobbelman: no level could be played (see the log)\n");
        return 1;
    }
    // Outputs that were asked for and did not reach the disk fail the run.
    int status = 0;
    if (platform->trace) {
        std::string error;
        if (!platform->trace->Close(error)) {
            std::fprintf(stderr, "wobbelman: trace: %s\n", error.c_str());
            status = 1;
        }
    }
    if (platform->screenshotsFailed > 0) {
        std::fprintf(stderr, "wobbelman: screenshot: %s (%d of them failed)\n",
                     platform->firstScreenshotError.c_str(), platform->screenshotsFailed);
        status = 1;
    }
    if (!o.screenshotFile.empty()) {
        std::string error;
        if (!Screenshot::SaveWindow(o.screenshotFile, error)) {
            std::fprintf(stderr, "wobbelman: screenshot: %s\n", error.c_str());
            return 1;
        }
        Log::Infof("Screenshot: {}", o.screenshotFile);
    }
    return status;
}

}  // namespace wm::app
