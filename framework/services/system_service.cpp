/*
 * Runs the game's services from one component and hands most of the work to parts it owns: the
 * save record, the resolution, the level events, the debug tools, the ad pacing and the vibration.
 * ManualStart must be called once by the game; it takes the analytics queue from the test kit,
 * loads the record, applies the saved quality and settles the test groups. CoStart then brings up
 * the ads and, after them, Firebase. Update advances the parts each frame, and exceptions in the
 * log become analytics events. The short methods further down forward to the parts.
 */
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
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "framework/services/ad_keys.h"
#include "framework/services/ad_pacing.h"
#include "framework/services/ad_service.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/debug_menu.h"
#include "framework/services/dev_tools.h"
#include "framework/services/fps_view.h"
#include "framework/services/hidden_command.h"
#include "framework/services/level_events.h"
#include "framework/services/no_connection_window.h"
#include "framework/services/resolution_scaler.h"
#include "framework/services/save_record.h"
#include "framework/services/vibration_switch.h"
#include "framework/services/vibration_toggle_button.h"
#include "framework/sound/sound_manager.h"

namespace Drumo::HyperCasual {

// Application::lowMemory has no way to remove a listener: the listener holds this hook, which the
// service clears when it goes.
struct SystemService::LowMemoryHook {
    // Null once the service is destroyed; the listener tests it before calling.
    SystemService* service = nullptr;
};

namespace {

/// C#-style integer parse: surrounding white space allowed, anything else fails.
bool ParseInt(std::string_view text, int& value) {
    // isspace is undefined for negative values other than EOF, so a char above 127 has to be cast
    // first.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // from_chars does not accept a leading plus sign, so "+12" is read as "12".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach to the end of the text and fit an int: "12" passes, while "12a" and
    // "99999999999" fail.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The parts hold references to the record, the resolution and this service. Members are built in
// the order of their declaration, not of this list, so record must be declared before the parts
// that dereference it, and resolution before levels.
SystemService::SystemService()
    : record(std::make_unique<SaveRecord>()),
      resolution(std::make_unique<ResolutionScaler>(resolutionSettings, *record)),
      levels(std::make_unique<LevelEvents>(*this, *record, *resolution)),
      devTools(std::make_unique<DevTools>(*this)),
      adPacing(std::make_unique<AdPacing>(*this, *record)),
      vibration(std::make_unique<VibrationSwitch>(*record)) {}

// Defined here because the unique_ptr members need the complete types of the parts to delete them.
SystemService::~SystemService() = default;

// resolutionSettings is filled in place. The ResolutionScaler got a reference to it in the
// constructor, before these values were read, and sees them through that reference.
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

// The order of the steps matters: the queue must exist before the first event, the record must be
// loaded before its quality and groups are used, and the ads start last. onTestGroupAssign is
// called only on the start that draws the groups.
void SystemService::ManualStart(CpiTestKit* cpiTestKit, AbTestEntries abTestEntries,
                                std::function<void()> onTestGroupAssign) {
    if (started) {
        wm::Log::Error("SystemService.ManualStart: already started");
        return;
    }
    // Set before the work begins, so a second call is refused even while the first is still
    // running. Update also waits for it.
    started = true;
    // Kept for ResetSaveData, which draws new groups from the same entries.
    KeepAbTestEntries(abTestEntries);

    if (cpiTestKit) {
        // The kit is started here if the game has not done so, since its services are taken over
        // in the next step.
        if (cpiTestKit->state() == CpiTestKit::State::NotStarted) cpiTestKit->ManualStart();
        CpiTestKit::Services services = cpiTestKit->HandOver();
        adjustRef = services.adjust;
        // Ownership of the queue moves to this service, while the attribution wrapper is only
        // referred to and may disappear.
        analyticsQueue = std::move(services.analytics);
    } else {
        wm::Log::Error("SystemService.ManualStart: no test kit; analytics without attribution");
    }
    // A kit that was already released hands over nothing; the queue must still exist.
    if (!analyticsQueue) analyticsQueue = std::make_unique<Analytics>(adjustRef);

    wm::RefreshRate refresh = wm::Screen::currentResolution().refreshRateRatio;
    // The rate comes as a fraction: 59940/1000 is 59.94, which the rounding below turns into 60. A
    // zero denominator gives 0 instead of a division by zero.
    double rate = refresh.denominator ? double(refresh.numerator) / double(refresh.denominator) : 0;
    wm::Application::targetFrameRate = int(rate + 0.5);
    wm::Log::Info("SystemService.ManualStart: refreshRate=" +
                  std::to_string(wm::Application::targetFrameRate));

    resolution->ReadScreenFacts();
    if (HiddenCommand* h = hiddenCommand.Get()) h->SetMatchAction([this] { ShowDebugMenu(); });

    // True for a new record, so the first-open event is added once per record and not at each
    // start.
    if (LoadSaveData()) {
        int64_t installTime = GetInstallTimestamp();
        analyticsQueue->AddEvent("zu_first_open", {Analytics::Param("install_time", installTime)});
    }
    // Needs both the screen facts read above and the record just loaded.
    resolution->ApplySavedResolution();
    // Load leaves a record in every case, so the dereference holds here.
    if (!record->Get()->testGroupAssigned) {
        record->InitializeAbTests(abTestEntries);
        if (onTestGroupAssign) onTestGroupAssign();
    } else {
        // Groups drawn on an earlier start stay, except those that their test no longer offers.
        record->RedrawUnknownAbTestGroups(abTestEntries);
    }

    // The listener uses the analytics queue, which exists by now. The id is kept so that OnDestroy
    // can remove the listener, as it captures this.
    logListenerId = wm::Log::AddListener(
        [this](wm::LogLevel level, std::string_view message, std::string_view trace) {
            OnLogReceived(message, trace, level);
        });
    lowMemoryHook = std::make_shared<LowMemoryHook>();
    lowMemoryHook->service = this;
    // The listener stays in the global list for good, so it holds the hook weakly. It does nothing
    // once the hook is gone or its service pointer has been cleared.
    wm::Application::lowMemory.push_back([hook = std::weak_ptr<LowMemoryHook>(lowMemoryHook)] {
        if (auto h = hook.lock(); h && h->service) h->service->OnLowMemory();
    });

    devTools->WireLevelButtons();

    if (Drumo::SoundManager* sound = soundManager.Get()) sound->ManualStart();
    // Runs on over later frames; Update already works in the meantime.
    StartRoutine(CoStart());
}

// Continues the start after ManualStart. The ad service is awaited first, because the Firebase
// wrapper needs its answer on whether the player is in China. Without an ad service the rest still
// runs, with that answer taken as false.
wm::Routine SystemService::CoStart() {
    std::shared_ptr<const Drumo::AdKeys> keys = Drumo::AdKeys::Instantiate();
    if (AdService* ads = adService.Get())
        co_await ads->CoStart(wm::Ref<SystemService>(this), analyticsQueue.get(), keys);
    else
        wm::Log::Error("SystemService.CoStart: no ad service");

    if (AdjustWrapper* a = adjustRef.Get()) a->OnMaxSdkInitialized();

    // Fetched again, as the object may have been destroyed during the wait above.
    AdService* ads = adService.Get();
    firebaseWrapper = std::make_shared<FirebaseWrapper>(ads && ads->IsInChina());
    analyticsQueue->SetFirebase(firebaseWrapper);
    // Sent from here because the queue has its Firebase wrapper only now; the groups themselves
    // were settled in ManualStart.
    analyticsQueue->SetUserProperty(record->TestGroupUserProperty());

    std::string error;
    // A missing asset or one of another type gives null, and buildVersion then keeps its initial
    // value. A text that is no integer sets it to 0.
    auto asset = std::dynamic_pointer_cast<wm::TextAsset>(
        wm::Resources::TryLoad(std::type_index(typeid(wm::TextAsset)), kBuildVersionPath, error));
    if (asset && !ParseInt(asset->text, buildVersion)) buildVersion = 0;
}

void SystemService::Update() {
    // Before ManualStart there is no analytics queue, and the calls below use it unchecked.
    if (!started) return;
    resolution->FollowWindowShape();
    // One frame counts for no more than the maximum step, so a return from the background does not
    // add minutes to the play time or the timers.
    float dt = std::min(wm::Time::unscaledDeltaTime, wm::Time::maximumDeltaTime);
    if (Drumo::SoundManager* sound = soundManager.Get()) sound->ManualUpdate(dt);

    // Time spent in an ad counts neither as play time nor towards the level and the ad timers.
    if (!adPacing->AdPlaying()) {
        record->AddPlayTime(dt);
        levels->Advance(dt);
        adPacing->Advance(dt);
    }

    if (AdService* ads = adService.Get()) ads->ManualUpdate();
    analyticsQueue->TrySend();
    devTools->ManualUpdate(dt);
    // Tried each frame, because the attribution arrives at some time after the start.
    TrySendAttribution();
}

// Sends the attribution once per service, in the first frame in which the wrapper has one; until
// then it returns early.
void SystemService::TrySendAttribution() {
    if (attributionSent) return;
    AdjustWrapper* a = adjustRef.Get();
    if (!a || !a->Attribution()) return;
    attributionSent = true;
    const AdjustWrapper::AttributionInfo& info = *a->Attribution();
    // Optional data still yields a full set of parameters: a missing cost amount is sent as 0.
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
    // The listener captures this and must be gone before the object is.
    if (logListenerId) wm::Log::RemoveListener(logListenerId);
    logListenerId = 0;
    // The low-memory listener cannot be removed, so clearing the pointer is what stops it from
    // reaching this object.
    if (lowMemoryHook) lowMemoryHook->service = nullptr;
}

// ---- logs ----

void SystemService::OnLogReceived(std::string_view logString, std::string_view stackTrace,
                                  wm::LogLevel type) {
    // OnException itself logs at Error level. Passing Error on here as well would make it call
    // itself without end.
    if (type == wm::LogLevel::Exception) OnException(logString, stackTrace);
}

// Splits a stack trace into lines and skips empty ones: "a\n\nb" gives a and b. The result has at
// most eight pieces, which bounds the number of event parameters.
std::vector<std::string> SystemService::SplitTrace(std::string_view stackTrace) {
    constexpr size_t kMaxPieces = 8;
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < stackTrace.size()) {
        if (stackTrace[at] == '\n') {
            ++at;
            continue;
        }
        // The eighth piece takes the rest unsplit. A trace of ten lines gives seven single lines
        // and one piece with lines eight to ten, line breaks included.
        if (pieces.size() == kMaxPieces - 1) {
            pieces.emplace_back(stackTrace.substr(at));
            break;
        }
        size_t end = stackTrace.find('\n', at);
        if (end == std::string_view::npos) end = stackTrace.size();
        pieces.emplace_back(stackTrace.substr(at, end - at));
        // Stops on the line break itself, which the next turn skips.
        at = end;
    }
    return pieces;
}

// Builds the log text and the event parameters in one pass: the message first, then trace1, trace2
// and so on, at most up to trace8.
void SystemService::OnException(std::string_view logString, std::string_view stackTrace) {
    std::vector<std::string> lines = SplitTrace(stackTrace);
    std::vector<Analytics::Param> params;
    params.reserve(lines.size() + 1);
    params.emplace_back("message", std::string(logString));
    std::string text = "Send Error to Firebase: " + std::string(logString) + "\n";
    for (size_t k = 1; k <= lines.size(); ++k) {
        std::string key = "trace" + std::to_string(k);
        text += "\t" + key + ": " + lines[k - 1] + "\n";
        // The key is moved away here, so the log text above has to use it first.
        params.emplace_back(std::move(key), lines[k - 1]);
    }
    wm::Log::Error(text);
    // The queue is tested because this method does not rely on ManualStart having run.
    if (analyticsQueue) analyticsQueue->AddEvent("zu_exception", std::move(params));
}

void SystemService::OnLowMemory() {
    // Frees the assets that nothing refers to any more; those in use stay loaded.
    wm::Resources::UnloadUnusedAssets();
}

// ---- the parts' faces ----

void SystemService::OnLevelStart(bool sendEvent) {
    levels->OnLevelStart(sendEvent);
}
void SystemService::OnLevelEnd(bool sendEvent) {
    levels->OnLevelEnd(sendEvent);
}
void SystemService::OnPastLevelEnd(bool sendEvent) {
    levels->OnPastLevelEnd(sendEvent);
}
void SystemService::OnLevelFail(bool sendEvent) {
    levels->OnLevelFail(sendEvent);
}
void SystemService::OnPastLevelFail(bool sendEvent) {
    levels->OnPastLevelFail(sendEvent);
}
float SystemService::LevelTime() const {
    return levels->LevelTime();
}
int SystemService::LevelFrames() const {
    return levels->LevelFrames();
}

wm::Routine SystemService::CoTryShowInterstitial(float interval, std::string placement) {
    // placement is taken by value and moved on, so the routine does not depend on a text of the
    // caller that may be gone when it resumes.
    return adPacing->CoTryShowInterstitial(interval, std::move(placement));
}
wm::Routine SystemService::CoShowRewarded() {
    return adPacing->CoShowRewarded();
}
wm::Routine SystemService::CoInAppReview() {
    return adPacing->CoInAppReview();
}
void SystemService::LoadRewarded() {
    adPacing->LoadRewarded();
}
void SystemService::ResetInterstitialTimer() {
    adPacing->ResetInterstitialTimer();
}
bool SystemService::LastInterstitialShown() const {
    return adPacing->LastInterstitialShown();
}
bool SystemService::LastRewardedReceived() const {
    return adPacing->LastRewardedReceived();
}
bool SystemService::RewardedReady() const {
    return adPacing->RewardedReady();
}
bool SystemService::InterstitialReady() const {
    return adPacing->InterstitialReady();
}
bool SystemService::AdPlaying() const {
    return adPacing->AdPlaying();
}
float SystemService::InterstitialTimer() const {
    return adPacing->InterstitialTimer();
}

void SystemService::ShowDebugMenu() {
    devTools->ShowDebugMenu();
}
void SystemService::SetEnableFpsView(bool enabled) {
    devTools->SetEnableFpsView(enabled);
}
void SystemService::SetEnableLevelMoveDebug(bool enabled) {
    devTools->SetEnableLevelMoveDebug(enabled);
}
void SystemService::ShowMediationDebugger() {
    devTools->ShowMediationDebugger();
}
void SystemService::ShowCreativeDebugger() {
    devTools->ShowCreativeDebugger();
}
void SystemService::HideBanner() {
    devTools->HideBanner();
}
void SystemService::RequestInAppReviewForDebug() {
    // The review is a routine, and a plain call from the debug menu cannot await it, so this
    // service runs it.
    StartRoutine(adPacing->CoInAppReview());
}
void SystemService::CheckAdjustNewAttStatus() {
    devTools->CheckAdjustNewAttStatus();
}
void SystemService::InitNoConnectionWindow(float torrelanceSeconds) {
    devTools->InitNoConnectionWindow(torrelanceSeconds);
}
NoConnectionWindow* SystemService::noConnectionWindow() const {
    return devTools->ConnectionWindow();
}
DebugMenuBase* SystemService::debugMenu() const {
    return devTools->Menu();
}
FpsView* SystemService::fpsView() const {
    return devTools->FrameTimeView();
}
AdjustWrapper* SystemService::adjust() const {
    // Null when no test kit handed a wrapper over, or when that wrapper has been destroyed since.
    return adjustRef.Get();
}

void SystemService::KeepAbTestEntries(AbTestEntries entries) {
    record->KeepAbTestEntries(std::move(entries));
}
bool SystemService::LoadSaveData() {
    // Load and ResetSaveData pass the same configured dpi, so a new record starts alike in both
    // cases.
    return record->Load(resolutionSettings.defaultUrpDpi);
}
std::optional<SystemService::SaveData> SystemService::ReadSaveData(std::string_view text,
                                                                   std::string& error) {
    return SaveRecord::ReadSaveData(text, error);
}
std::string SystemService::SetSaveDataAside(const std::string& text) {
    return SaveRecord::SetSaveDataAside(text);
}
const std::optional<SystemService::SaveData>& SystemService::saveData() const {
    // Empty until LoadSaveData has run; callers have to test it before they read a field.
    return record->Get();
}
void SystemService::Save() {
    record->Save();
}
void SystemService::ResetSaveData() {
    // After this call further saves are refused until the application is started again.
    record->Reset(resolutionSettings.defaultUrpDpi);
}
bool SystemService::StoreUserData(std::string json) {
    return record->StoreUserData(std::move(json));
}
bool SystemService::HasUserData() const {
    return record->HasUserData();
}
int64_t SystemService::GetInstallTimestamp() const {
    return SaveRecord::GetInstallTimestamp();
}
std::vector<std::string> SystemService::InstallFolders() {
    return SaveRecord::InstallFolders();
}
int64_t SystemService::GetDirectoryCreateTimestamp(const std::string& path) {
    return SaveRecord::GetDirectoryCreateTimestamp(path);
}
int64_t SystemService::EarliestCreateTimestamp(const std::vector<std::string>& folders) {
    return SaveRecord::EarliestCreateTimestamp(folders);
}

void SystemService::InitializeAbTests(const AbTestEntries& entries) {
    record->InitializeAbTests(entries);
}
void SystemService::InitializeAbTest(const std::optional<AbTestEntry>& entry) {
    record->InitializeAbTest(entry);
}
void SystemService::RedrawUnknownAbTestGroups(const AbTestEntries& entries) {
    // Does nothing before the record is loaded, and saves only if a group was replaced.
    record->RedrawUnknownAbTestGroups(entries);
}
AbTestValueList SystemService::GetAbTestValueList() const {
    return record->GetAbTestValueList();
}
Analytics::UserProperty SystemService::TestGroupUserProperty() const {
    return record->TestGroupUserProperty();
}

void SystemService::ReadScreenFacts() {
    resolution->ReadScreenFacts();
}
void SystemService::FollowWindowShape() {
    resolution->FollowWindowShape();
}
void SystemService::ApplySavedResolution() {
    resolution->ApplySavedResolution();
}
float SystemService::ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled) {
    return resolution->ApplyResolution(dpi, msaa, shadowCascadeEnabled);
}
void SystemService::TryChangeResolution(double avgFrameTime, bool downOnly) {
    resolution->TryChangeResolution(avgFrameTime, downOnly);
}
void SystemService::TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled,
                                       float fps) {
    resolution->TryApplyResolution(newDpi, newMsaa, newShadowCascadeEnabled, fps);
}
void SystemService::UpResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const {
    // The three arguments are in and out: the caller passes the current quality and finds the next
    // step in the same variables. DownResolution works likewise. Both are const, so applying the
    // result is a separate call.
    resolution->UpResolution(dpi, msaa, shadowCascadeEnabled);
}
void SystemService::DownResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const {
    resolution->DownResolution(dpi, msaa, shadowCascadeEnabled);
}
float SystemService::CalcScoreDpi(float dpi, int msaa, bool shadowCascaded) const {
    return resolution->CalcScoreDpi(dpi, msaa, shadowCascaded);
}
float SystemService::CalcResoScore(float fps, float dpi, int msaa, bool shadowCascaded,
                                   float maxFps) const {
    return resolution->CalcResoScore(fps, dpi, msaa, shadowCascaded, maxFps);
}
void SystemService::SetShadowDistanceOverride(float value) {
    resolution->SetShadowDistanceOverride(value);
}
float SystemService::ScreenDpi() const {
    return resolution->ScreenDpi();
}
int SystemService::MsaaSamples() const {
    return resolution->MsaaSamples();
}
bool SystemService::ShadowCascaded() const {
    return resolution->ShadowCascaded();
}
bool SystemService::HasHighPerformance() const {
    return resolution->HasHighPerformance();
}
int SystemService::PhysicalWidth() const {
    // The physical values are 0 until ReadScreenFacts has run, which happens in ManualStart.
    return resolution->PhysicalWidth();
}
int SystemService::PhysicalHeight() const {
    return resolution->PhysicalHeight();
}
float SystemService::PhysicalDpi() const {
    return resolution->PhysicalDpi();
}

bool SystemService::HasVibrator() const {
    return vibration->HasVibrator();
}
bool SystemService::VibrationEnabled() const {
    return vibration->VibrationEnabled();
}
void SystemService::SetEnableVibration(bool enabled) {
    vibration->SetEnableVibration(enabled);
}
void SystemService::VibrateWeak() {
    vibration->VibrateWeak();
}
void SystemService::VibrateStrong() {
    vibration->VibrateStrong();
}

// Registers the component types under the names by which the registry knows them, so changing a
// text here breaks data that uses the old name. The ad service and the vibration button bring
// their own registration functions.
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
