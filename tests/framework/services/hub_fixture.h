#pragma once
// The services as the program makes them: the shipped SystemService template (with its sound
// manager, ad service, hidden code and overlay canvas) and a test kit, in a scene with the SDK
// pump, over the real preferences store in a fresh data folder and the local stand-ins, on a
// 1080 x 2340 phone screen of 400 dpi.

#include <cmath>
#include <optional>

#include "engine/assets/template.h"
#include "engine/audio/audio.h"
#include "engine/core/random.h"
#include "engine/platform/platform.h"
#include "engine/render/register.h"
#include "engine/render/screen.h"
#include "engine/ui/register.h"
#include "framework/services/ad_keys.h"
#include "framework/services/ad_service.h"
#include "framework/services/system_service.h"
#include "framework/sound/sound_manager.h"
#include "services_fixture.h"

namespace Drumo::HyperCasual::testing {

/// Ad units and the SDK key for the ad service; the attribution keys come from the key source.
class HubAdKeys final : public Drumo::AdKeys {
public:
    std::optional<std::string> MaxSdkKey() const override { return "sdk0key"; }
    std::optional<std::string> MaxInterstitialAdUnitId() const override { return "inter0"; }
    std::optional<std::string> MaxRewardedAdUnitId() const override { return "reward0"; }
};

class HubFixture : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        wm::RegisterRenderTypes();
        wm::RegisterAudioTypes();
        wm::RegisterUiTypes();
        Drumo::RegisterSoundTypes();
        RegisterServiceTypes();
        Drumo::ClearDerivativesForTesting<Drumo::AdKeys>();
        Drumo::RegisterDerivative<Drumo::AdKeys, HubAdKeys>();
        wm::Screen::Reset();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        wm::Screen::SetPlatformFacts(1080, 2340, 400, {1080, 2340, {60, 1}});
        wm::Random::InitState(7);
        savedTargetFrameRate = wm::Application::targetFrameRate;
        ServicesSettings s;
        s.adCloseSeconds = 2;
        Configure(s);
        MakeScene();
    }
    void TearDown() override {
        service = nullptr;
        kit = nullptr;
        scene.reset();
        Drumo::ClearDerivativesForTesting<Drumo::AdKeys>();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        wm::Screen::Reset();
        wm::Application::targetFrameRate = savedTargetFrameRate;
        ServicesFixture::TearDown();
    }
    using ServicesSettings = wm::ServicesSettings;

    /// A new scene with the services' object and a test kit, not yet started.
    void MakeScene() {
        service = nullptr;
        kit = nullptr;
        scene.reset();
        scene = std::make_unique<wm::Scene>();
        scene->GetSubsystem<wm::SdkPump>();
        auto kitTemplate = wm::Resources::Load<wm::Template>(CpiTestKitLauncher::kTemplatePath);
        ASSERT_TRUE(kitTemplate);
        kit = wm::Instantiate(*kitTemplate)->GetComponent<CpiTestKit>();
        auto t = wm::Resources::Load<wm::Template>("Drumo/HyperCasual/Prefabs/SystemService");
        ASSERT_TRUE(t);
        wm::GameObject* go = wm::Instantiate(*t);
        ASSERT_TRUE(go);
        service = go->GetComponent<SystemService>();
        ASSERT_TRUE(service);
    }
    /// The next start of the game: the store read back from disk, new SDKs with these settings,
    /// a new scene.
    void Relaunch(std::optional<ServicesSettings> with = std::nullopt) {
        ServicesSettings s = with ? *with : settings;
        service = nullptr;
        kit = nullptr;
        scene.reset();  // its components let go of the SDKs before these go
        wm::Sdk::Shutdown();
        Configure(s);
        wm::PlayerPrefs::Open(dir);
        MakeScene();
    }
    void Start(AbTestEntries entries = {}, std::function<void()> onAssign = {}) {
        service->ManualStart(kit, std::move(entries), std::move(onAssign));
    }
    /// Starts and runs until the analytics SDK's wrapper is ready (the ad SDK started first).
    void StartAndSettle(AbTestEntries entries = {}) {
        Start(std::move(entries));
        for (int i = 0; i < 200 && !(service->firebase() && service->firebase()->Ready()); ++i)
            scene->Frame(0.05);
        ASSERT_TRUE(service->firebase() && service->firebase()->Ready());
    }
    /// Frames of `dt` until `done` or `maxSeconds`.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds, double dt = 0.05) {
        for (double t = 0; t < maxSeconds; t += dt) {
            if (done()) return true;
            scene->Frame(dt);
        }
        return done();
    }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) scene->Frame(dt);
    }
    SystemService::SaveData& Live() {
        return const_cast<SystemService::SaveData&>(*service->saveData());
    }
    nlohmann::json StoredOnDisk() {
        wm::PlayerPrefs::Open(dir);
        std::string text = wm::PlayerPrefs::GetString(SystemService::playerPrefsSaveDataKey, "");
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
    void StoreRecord(const std::string& text) {
        wm::PlayerPrefs::SetString(SystemService::playerPrefsSaveDataKey, text);
        ASSERT_TRUE(wm::PlayerPrefs::Save());
    }
    /// The analytics SDK's events of this name, whole.
    std::vector<nlohmann::json> AnalyticsRecords(const std::string& name) {
        std::vector<nlohmann::json> out;
        for (auto& j : Journal("analytics"))
            if (j["call"] == "log_event" && j["name"] == name) out.push_back(j);
        return out;
    }
    int LogCount(wm::LogLevel level, const std::string& text) const {
        int n = 0;
        for (auto& [l, m] : logs) n += l == level && m.find(text) != std::string::npos;
        return n;
    }
    AdService& Ads() { return *service->adService; }

    SystemService* service = nullptr;
    CpiTestKit* kit = nullptr;
    int savedTargetFrameRate = -1;
};

}  // namespace Drumo::HyperCasual::testing
