#include "framework/services/system_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "framework/services/ad_keys.h"
#include "framework/services/ad_service.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/debug_menu.h"
#include "framework/services/fps_view.h"
#include "framework/services/hidden_command.h"
#include "framework/services/no_connection_window.h"
#include "framework/services/vibration_toggle_button.h"
#include "framework/sound/sound_manager.h"

namespace Drumo::HyperCasual {

// Application::lowMemory has no way to remove a listener: the listener holds this hook, which the
// service clears when it goes.
struct SystemService::LowMemoryHook {
    SystemService* service = nullptr;
};

namespace {

/// C#-style integer parse: surrounding white space allowed, anything else fails.
bool ParseInt(std::string_view text, int& value) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void SystemService::SaveData::VisitFields(wm::FieldVisitor& v) {
    v("totalPlayTime", totalPlayTime);
    v("vibrationEnabled", vibrationEnabled);
    v("soundEnabled", soundEnabled);
    v("testGroupAssigned", testGroupAssigned);
    v("reviewRequested", reviewRequested);
    v("testGroupValues", testGroupValues);
    v("urpDpi", urpDpi);
    v("msaa", msaa);
    v("shadowCascadeEnabled", shadowCascadeEnabled);
    v("firstOpenTime", firstOpenTime);
    v("userData", userData);
    v("prevFps", prevFps);
    v("prevUrpDpi", prevUrpDpi);
    v("prevMsaa", prevMsaa);
    v("prevShadowCascadeEnabled", prevShadowCascadeEnabled);
    v("dFpsPerReso", dFpsPerReso);
}

void SystemService::ResolutionSettings::VisitFields(wm::FieldVisitor& v) {
    v("urpAssets", urpAssets);
    v("defaultUrpDpi", defaultUrpDpi);
    v("resolutionPremium", resolutionPremium);
    v("shadowDistanceCasceded", shadowDistanceCasceded);
    v("shadowDistanceNonCasceded", shadowDistanceNonCasceded);
    v("minVmin", minVmin);
    v("shadowCascadeEnabled", shadowCascadeEnabled);
    v("resolutionUpdateTimeThreshold", resolutionUpdateTimeThreshold);
    v("fpsResoRatioUpdate", fpsResoRatioUpdate);
    v("resoScorePower", resoScorePower);
    v("resoScoreMsaaPower", resoScoreMsaaPower);
    v("resoScoreCascadeFactor", resoScoreCascadeFactor);
}

SystemService::SystemService() = default;
SystemService::~SystemService() = default;

void SystemService::VisitFields(wm::FieldVisitor& v) {
    v("reviewRequestTimeInSeconds", reviewRequestTimeInSeconds);
    v("resolutionSettings", resolutionSettings);
    v("hiddenCommand", hiddenCommand);
    v("soundManager", soundManager);
    v("canvasTransform", canvasTransform);
    v("debugMenuPrefab", debugMenuPrefab);
    v("adService", adService);
    v("canvas", canvas);
    v("levelButtonsRoot", levelButtonsRoot);
    v("prevLevelButton", prevLevelButton);
    v("nextLevelButton", nextLevelButton);
}

DebugMenuBase* SystemService::debugMenu() const {
    return debugMenuRef.Get();
}
FpsView* SystemService::fpsView() const {
    return fpsViewRef.Get();
}
AdjustWrapper* SystemService::adjust() const {
    return adjustRef.Get();
}
NoConnectionWindow* SystemService::noConnectionWindow() const {
    return noConnectionWindowRef.Get();
}

void SystemService::ManualStart(CpiTestKit* cpiTestKit, AbTestEntries abTestEntries,
                                std::function<void()> onTestGroupAssign) {
    if (started) {
        wm::Log::Error("SystemService.ManualStart: already started");
        return;
    }
    started = true;
    KeepAbTestEntries(abTestEntries);

    if (cpiTestKit) {
        if (cpiTestKit->state() == CpiTestKit::State::NotStarted) cpiTestKit->ManualStart();
        CpiTestKit::Services services = cpiTestKit->HandOver();
        adjustRef = services.adjust;
        analyticsQueue = std::move(services.analytics);
    } else {
        wm::Log::Error("SystemService.ManualStart: no test kit; analytics without attribution");
    }
    // A kit that was already released hands over nothing; the queue must still exist.
    if (!analyticsQueue) analyticsQueue = std::make_unique<Analytics>(adjustRef);

    wm::RefreshRate refresh = wm::Screen::currentResolution().refreshRateRatio;
    double rate = refresh.denominator ? double(refresh.numerator) / double(refresh.denominator) : 0;
    wm::Application::targetFrameRate = int(rate + 0.5);
    wm::Log::Info("SystemService.ManualStart: refreshRate=" +
                  std::to_string(wm::Application::targetFrameRate));

    ReadScreenFacts();
    if (HiddenCommand* h = hiddenCommand.Get()) h->SetMatchAction([this] { ShowDebugMenu(); });

    if (LoadSaveData()) {
        int64_t installTime = GetInstallTimestamp();
        analyticsQueue->AddEvent("zu_first_open", {Analytics::Param("install_time", installTime)});
    }
    ApplySavedResolution();
    if (!record->testGroupAssigned) {
        InitializeAbTests(abTestEntries);
        if (onTestGroupAssign) onTestGroupAssign();
    } else {
        RedrawUnknownAbTestGroups(abTestEntries);
    }

    logListenerId = wm::Log::AddListener(
        [this](wm::LogLevel level, std::string_view message, std::string_view trace) {
            OnLogReceived(message, trace, level);
        });
    lowMemoryHook = std::make_shared<LowMemoryHook>();
    lowMemoryHook->service = this;
    wm::Application::lowMemory.push_back([hook = std::weak_ptr<LowMemoryHook>(lowMemoryHook)] {
        if (auto h = hook.lock(); h && h->service) h->service->OnLowMemory();
    });

    if (wm::Button* b = prevLevelButton.Get())
        b->onClick.AddListener([this] {
            if (OnPrevLevelButton) OnPrevLevelButton();
        });
    if (wm::Button* b = nextLevelButton.Get())
        b->onClick.AddListener([this] {
            if (OnNextLevelButton) OnNextLevelButton();
        });
    if (wm::GameObject* root = levelButtonsRoot.Get()) root->SetActive(false);

    if (Drumo::SoundManager* sound = soundManager.Get()) sound->ManualStart();
    StartRoutine(CoStart());
}

wm::Routine SystemService::CoStart() {
    std::shared_ptr<const Drumo::AdKeys> keys = Drumo::AdKeys::Instantiate();
    if (AdService* ads = adService.Get())
        co_await ads->CoStart(wm::Ref<SystemService>(this), analyticsQueue.get(), keys);
    else
        wm::Log::Error("SystemService.CoStart: no ad service");

    if (AdjustWrapper* a = adjustRef.Get()) a->OnMaxSdkInitialized();

    AdService* ads = adService.Get();
    firebaseWrapper = std::make_shared<FirebaseWrapper>(ads && ads->IsInChina());
    analyticsQueue->SetFirebase(firebaseWrapper);
    analyticsQueue->SetUserProperty(TestGroupUserProperty());

    std::string error;
    auto asset = std::dynamic_pointer_cast<wm::TextAsset>(
        wm::Resources::TryLoad(std::type_index(typeid(wm::TextAsset)), kBuildVersionPath, error));
    if (asset && !ParseInt(asset->text, buildVersion)) buildVersion = 0;
}

void SystemService::Update() {
    if (!started) return;
    FollowWindowShape();
    float dt = std::min(wm::Time::unscaledDeltaTime, wm::Time::maximumDeltaTime);
    if (Drumo::SoundManager* sound = soundManager.Get()) sound->ManualUpdate(dt);

    if (!AdPlaying()) {
        if (record) record->totalPlayTime += dt;
        float threshold = resolutionSettings.resolutionUpdateTimeThreshold;
        if (levelTime < threshold && threshold <= levelTime + dt)
            TryChangeResolution(double(levelTime) * 1000.0 / levelFrames, true);
        levelTime += dt;
        levelFrames += 1;
        interstitialTimer += dt;
    }

    if (AdService* ads = adService.Get()) ads->ManualUpdate();
    analyticsQueue->TrySend();
    if (NoConnectionWindow* window = noConnectionWindowRef.Get()) window->ManualUpdate(dt);
    UpdateCanvasVisibility();
    TrySendAttribution();
}

void SystemService::UpdateCanvasVisibility() {
    NoConnectionWindow* window = noConnectionWindowRef.Get();
    wm::Canvas* c = canvas.Get();
    if (!c) return;
    AdService* ads = adService.Get();
    DebugMenuBase* menu = debugMenuRef.Get();
    wm::GameObject* levelButtons = levelButtonsRoot.Get();
    FpsView* view = fpsViewRef.Get();
    bool visible = (ads && ads->AnyVisible()) || (window && window->Visible()) ||
                   (menu && menu->Visible()) || (levelButtons && levelButtons->activeSelf()) ||
                   (view && view->TextEnabled());
    if (c->enabled() != visible) c->SetEnabled(visible);
}

void SystemService::TrySendAttribution() {
    if (attributionSent) return;
    AdjustWrapper* a = adjustRef.Get();
    if (!a || !a->Attribution()) return;
    attributionSent = true;
    const AdjustWrapper::AttributionInfo& info = *a->Attribution();
    analyticsQueue->AddEvent(
        "zu_attribution", {
                              Analytics::Param("attr_ad_id", info.AdId),
                              Analytics::Param("attr_network", info.Network),
                              Analytics::Param("attr_ad_group", info.AdGroup),
                              Analytics::Param("attr_campaign", info.Campaign),
                              Analytics::Param("attr_creative", info.Creative),
                              Analytics::Param("attr_click_label", info.ClickLabel),
                              Analytics::Param("attr_tracker_name", info.TrackerName),
                              Analytics::Param("attr_tracker_token", info.TrackerToken),
                              Analytics::Param("attr_cost_type", info.CostType),
                              Analytics::Param("attr_cost_amount", info.CostAmount.value_or(0.0)),
                              Analytics::Param("attr_cost_currency", info.CostCurrency),
                              Analytics::Param("attr_fb_install_referrer", info.FbInstallReferrer),
                          });
    wm::Log::Info(info.ToString());
}

void SystemService::OnDestroy() {
    if (logListenerId) wm::Log::RemoveListener(logListenerId);
    logListenerId = 0;
    if (lowMemoryHook) lowMemoryHook->service = nullptr;
}

// ---- logs ----

void SystemService::OnLogReceived(std::string_view logString, std::string_view stackTrace,
                                  wm::LogLevel type) {
    if (type == wm::LogLevel::Exception) OnException(logString, stackTrace);
}

std::vector<std::string> SystemService::SplitTrace(std::string_view stackTrace) {
    constexpr size_t kMaxPieces = 8;
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < stackTrace.size()) {
        if (stackTrace[at] == '\n') {
            ++at;
            continue;
        }
        if (pieces.size() == kMaxPieces - 1) {
            pieces.emplace_back(stackTrace.substr(at));
            break;
        }
        size_t end = stackTrace.find('\n', at);
        if (end == std::string_view::npos) end = stackTrace.size();
        pieces.emplace_back(stackTrace.substr(at, end - at));
        at = end;
    }
    return pieces;
}

void SystemService::OnException(std::string_view logString, std::string_view stackTrace) {
    std::vector<std::string> lines = SplitTrace(stackTrace);
    std::vector<Analytics::Param> params;
    params.reserve(lines.size() + 1);
    params.emplace_back("message", std::string(logString));
    std::string text = "Send Error to Firebase: " + std::string(logString) + "\n";
    for (size_t k = 1; k <= lines.size(); ++k) {
        std::string key = "trace" + std::to_string(k);
        text += "\t" + key + ": " + lines[k - 1] + "\n";
        params.emplace_back(std::move(key), lines[k - 1]);
    }
    wm::Log::Error(text);
    if (analyticsQueue) analyticsQueue->AddEvent("zu_exception", std::move(params));
}

void SystemService::OnLowMemory() {
    wm::Resources::UnloadUnusedAssets();
}

// ---- developer tools ----

void SystemService::ShowDebugMenu() {
    if (!debugMenuRef) {
        if (!debugMenuPrefab) {
            wm::Log::Error("SystemService.ShowDebugMenu: no debug menu template");
            return;
        }
        wm::GameObject* go = wm::Instantiate(*debugMenuPrefab, canvasTransform.Get());
        DebugMenuBase* menu = go ? go->GetComponent<DebugMenuBase>() : nullptr;
        if (!menu) {
            wm::Log::Error("SystemService.ShowDebugMenu: the template has no debug menu");
            if (go) wm::Destroy(go);
            return;
        }
        debugMenuRef = menu;
        menu->ManualStart(*this);
    }
    debugMenuRef->Show();
    UpdateCanvasVisibility();
}

void SystemService::SetEnableFpsView(bool enabled) {
    if (!enabled) {
        if (FpsView* view = fpsViewRef.Get()) view->Hide();
        UpdateCanvasVisibility();
        return;
    }
    if (!fpsViewRef) {
        auto t = wm::Resources::Load<wm::Template>(kFpsViewPath);
        wm::GameObject* go = t ? wm::Instantiate(*t, canvasTransform.Get()) : nullptr;
        FpsView* view = go ? go->GetComponent<FpsView>() : nullptr;
        if (!view) {
            wm::Log::Error(std::string("SystemService.SetEnableFpsView: no frame-time view in ") +
                           kFpsViewPath);
            if (go) wm::Destroy(go);
            return;
        }
        fpsViewRef = view;
    }
    fpsViewRef->Show(*this);
    UpdateCanvasVisibility();
}

void SystemService::SetEnableLevelMoveDebug(bool enabled) {
    if (wm::GameObject* root = levelButtonsRoot.Get()) root->SetActive(enabled);
    UpdateCanvasVisibility();
}

void SystemService::ShowMediationDebugger() {
    if (AdService* ads = adService.Get()) ads->ShowMediationDebugger();
}

void SystemService::ShowCreativeDebugger() {
    if (AdService* ads = adService.Get()) ads->ShowCreativeDebugger();
}

void SystemService::HideBanner() {
    if (AdService* ads = adService.Get()) ads->HideBanner();
}

void SystemService::RequestInAppReviewForDebug() {
    StartRoutine(CoInAppReview());
}

void SystemService::InitNoConnectionWindow(float torrelanceSeconds) {
    if (!noConnectionWindowRef) {
        wm::GameObject* go =
            gameObject().scene().CreateGameObject("NoConnectionWindow", canvasTransform.Get());
        noConnectionWindowRef = go->AddComponent<NoConnectionWindow>();
    }
    noConnectionWindowRef->ManualStart(torrelanceSeconds);
    UpdateCanvasVisibility();
}

void SystemService::CheckAdjustNewAttStatus() {
    if (AdjustWrapper* a = adjustRef.Get()) a->CheckNewAttStatus();
}

bool SystemService::HasVibrator() const {
    return Drumo::Vibrator::Instance().Enabled;
}

bool SystemService::VibrationEnabled() const {
    return record && record->vibrationEnabled;
}

void SystemService::SetEnableVibration(bool enabled) {
    if (!record) {
        wm::Log::Error("SystemService.SetEnableVibration: no save record");
        return;
    }
    record->vibrationEnabled = enabled;
    Save();
}

void SystemService::VibrateWeak() {
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateWeak();
}

void SystemService::VibrateStrong() {
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateStrong();
}

void RegisterServiceTypes() {
    wm::TypeRegistry& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<SystemService>("SystemService");
    r.RegisterComponent<HiddenCommand>("HiddenCommand");
    r.RegisterComponent<DebugMenu>("DebugMenu");
    r.RegisterComponent<FpsView>("FpsView");
    RegisterAdServiceType();
    RegisterVibrationToggleButtonType();
}

}  // namespace Drumo::HyperCasual
