#pragma once
// The hub of the game services. The game starts it once with `ManualStart`; from then on, every
// frame, it drives the sound manager, the ad service and the analytics queue, keeps the play,
// level and interstitial clocks, and reports engine exceptions as analytics events. Its concerns
// are parts of their own behind this one face: the persistent record with the A/B test
// assignment (save_record.h), the adaptive render resolution and quality (resolution_scaler.h),
// the level events (level_events.h), the ad pacing (ad_pacing.h), the developer tools
// (dev_tools.h) and vibration (vibration_switch.h). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/json_fields.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/render/quality.h"
#include "framework/services/ab_tests.h"
#include "framework/services/analytics.h"
#include "framework/services/vibrator.h"

namespace wm {
class Button;
class Canvas;
class GameObject;
class Template;
class Transform;
}  // namespace wm

namespace Drumo {
class SoundManager;
}

namespace Drumo::HyperCasual {

class AdService;
class AdjustWrapper;
class CpiTestKit;
class DebugMenuBase;
class FpsView;
class HiddenCommand;
class NoConnectionWindow;

class SystemService final : public wm::Component, public IVibrator {
public:
    static constexpr const char* playerPrefsSaveDataKey =
        "Drumo.HyperCasual.SystemService.SaveData";

    /// The persistent record; its JSON member names are the field names.
    struct SaveData {
        double totalPlayTime = 0;  // seconds outside ads
        bool vibrationEnabled = true;
        bool soundEnabled = true;
        bool testGroupAssigned = false;
        bool reviewRequested = false;
        /// Element i: "prefix_value" of the test with index i, or empty.
        std::vector<std::string> testGroupValues;
        float urpDpi = 0;  // 0: not yet set (an older build's record); Verify repairs it
        int msaa = 1;
        bool shadowCascadeEnabled = false;
        std::string firstOpenTime;  // UTC, written once, never read
        std::string userData;       // JSON of the game's own record
        float prevFps = 0;
        float prevUrpDpi = 0;
        int prevMsaa = 0;
        bool prevShadowCascadeEnabled = false;
        float dFpsPerReso = 0;
        /// Members a newer build wrote: not read, written back as they were.
        nlohmann::json laterMembers = nlohmann::json::object();

        SaveData() = default;
        /// Defaults, then `Verify(urpDpi)`, then the shadow switch.
        SaveData(float urpDpi, bool shadowCascadeEnabled);

        /// `msaa` 0 becomes 1, `urpDpi` exactly 0 becomes the given one; nothing else changes.
        void Verify(float defaultUrpDpi);
        void VisitFields(wm::FieldVisitor& v);
    };

    /// Tuning of the adaptive resolution (scene data).
    struct ResolutionSettings {
        /// Candidate quality assets, told apart by their main-light shadow-map resolution.
        std::vector<std::shared_ptr<wm::RenderPipelineAsset>> urpAssets;
        float defaultUrpDpi = 250;
        float resolutionPremium = 0.1f;
        float shadowDistanceCasceded = 256;
        float shadowDistanceNonCasceded = 64;
        int minVmin = 480;                  // pixels of the rendered image's shorter side, at least
        bool shadowCascadeEnabled = false;  // stepping up may switch cascades on
        float resolutionUpdateTimeThreshold = 8;  // seconds of level time
        float fpsResoRatioUpdate = 0.5f;
        float resoScorePower = 16;
        float resoScoreMsaaPower = 0.125f;
        float resoScoreCascadeFactor = 1.05f;

        float GetShadowDistance(bool cascaded) const {
            return cascaded ? shadowDistanceCasceded : shadowDistanceNonCasceded;
        }
        void VisitFields(wm::FieldVisitor& v);
    };

    /// What `ApplyResolution` raises when no quality asset is configured: the game cannot render.
    class NoQualityAssetError : public std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // ---- scene data ----

    /// Total play time (seconds) after which the in-app review is requested, once.
    int reviewRequestTimeInSeconds = 1200;
    ResolutionSettings resolutionSettings;
    /// The hidden tap code that opens the debug menu.
    wm::Ref<HiddenCommand> hiddenCommand;
    wm::Ref<Drumo::SoundManager> soundManager;
    /// Where the debug menu and the frame-time view are created.
    wm::Ref<wm::Transform> canvasTransform;
    /// Its root holds a `DebugMenuBase`.
    std::shared_ptr<wm::Template> debugMenuPrefab;
    wm::Ref<AdService> adService;
    /// The services' overlay: enabled only while something on it shows.
    wm::Ref<wm::Canvas> canvas;
    wm::Ref<wm::GameObject> levelButtonsRoot;
    wm::Ref<wm::Button> prevLevelButton;
    wm::Ref<wm::Button> nextLevelButton;

    /// Resource of the frame-time view's template.
    static constexpr const char* kFpsViewPath = "Drumo/Prefabs/FpsView";
    static constexpr const char* kBuildVersionPath = "Drumo/buildVersion";

    SystemService();
    ~SystemService() override;
    void VisitFields(wm::FieldVisitor& v) override;
    /// The per-frame step (nothing before `ManualStart`).
    void Update() override;
    void OnDestroy() override;

    // ---- start-up ----

    /// Starts the services; once, before anything else of the game runs. Takes the test kit's
    /// attribution wrapper and analytics queue over (starting the kit first if it has not
    /// started), sets the frame rate from the display, loads or makes the record, applies its
    /// resolution, draws the test groups on a first start (then calls `onTestGroupAssign`),
    /// subscribes to the log and low memory, wires the level buttons, starts the sound manager and
    /// then `CoStart`, which goes on over the next frames.
    void ManualStart(CpiTestKit* cpiTestKit, AbTestEntries abTestEntries,
                     std::function<void()> onTestGroupAssign = {});
    /// Starts the ad service, then gives the analytics queue its SDK wrapper and the user
    /// properties, and reads the build number.
    wm::Routine CoStart();
    bool Started() const { return started; }

    /// Set by the game; run by the level jump buttons.
    std::function<void()> OnPrevLevelButton;
    std::function<void()> OnNextLevelButton;
    /// Build number of "Drumo/buildVersion"; 0 when absent or not a number (until CoStart reads
    /// it).
    int BuildVersion() const { return buildVersion; }

    // ---- logs ----

    /// Only exceptions are handled (by `OnException`); every other level is ignored.
    void OnLogReceived(std::string_view logString, std::string_view stackTrace, wm::LogLevel type);
    /// Queues "zu_exception" with "message" and "trace1".."trace8" (the eighth holds the rest of
    /// the trace) and logs them as an error.
    void OnException(std::string_view logString, std::string_view stackTrace);
    /// The trace's non-empty lines, at most 8: the eighth holds the rest, line feeds included.
    static std::vector<std::string> SplitTrace(std::string_view stackTrace);
    /// Unloads every resource nothing uses.
    void OnLowMemory();

    // ---- level events and ads ----

    /// Feeds the resolution controller after a long enough level, resets the level clocks,
    /// queues "level_start" when `sendEvent`, and saves.
    void OnLevelStart(bool sendEvent);
    void OnLevelEnd(bool sendEvent);
    void OnPastLevelEnd(bool sendEvent);
    void OnLevelFail(bool sendEvent);
    void OnPastLevelFail(bool sendEvent);
    /// Requests the in-app review once the play time is due (instead of an interstitial, once
    /// per install); else shows an interstitial when `interval` seconds have passed since the
    /// last one. `placement` empty: none.
    wm::Routine CoTryShowInterstitial(float interval, std::string placement = {});
    wm::Routine CoShowRewarded();
    void LoadRewarded();
    void ResetInterstitialTimer();

    bool LastInterstitialShown() const;
    bool LastRewardedReceived() const;
    bool RewardedReady() const;
    bool InterstitialReady() const;
    /// A full-screen ad plays: the clocks stand still.
    bool AdPlaying() const;
    float InterstitialTimer() const;
    float LevelTime() const;
    int LevelFrames() const;

    // ---- developer tools ----

    void ShowDebugMenu();
    void SetEnableFpsView(bool enabled);
    void SetEnableLevelMoveDebug(bool enabled);
    void ShowMediationDebugger();
    void ShowCreativeDebugger();
    void HideBanner();
    void RequestInAppReviewForDebug();
    void CheckAdjustNewAttStatus();
    /// Makes the no-connection window under `canvasTransform` (or restarts it) with the
    /// tolerance: it shows after that many seconds without network, and interstitials wait for
    /// the network while it exists. The game does not call it.
    void InitNoConnectionWindow(float torrelanceSeconds);
    NoConnectionWindow* noConnectionWindow() const;
    /// The platform's review flow: request, then launch; failures are logged and end it.
    wm::Routine CoInAppReview();

    DebugMenuBase* debugMenu() const;
    FpsView* fpsView() const;

    // ---- services taken over ----

    /// None before `ManualStart`.
    Analytics* analytics() const { return analyticsQueue.get(); }
    AdjustWrapper* adjust() const;
    /// The analytics SDK's wrapper; none until `CoStart` made it.
    const std::shared_ptr<FirebaseWrapper>& firebase() const { return firebaseWrapper; }
    bool AttributionSent() const { return attributionSent; }

    // ---- start-up steps (ManualStart runs them; tests may too) ----

    /// Keeps the test entries for `ResetSaveData`.
    void KeepAbTestEntries(AbTestEntries entries);
    /// Reads the window's pixel size and the screen's dpi; resolution decisions are made against
    /// them.
    void ReadScreenFacts();
    /// When the window's pixel size is no longer the one read, reads it again and applies the
    /// record's resolution to it: the render size keeps the window's shape. Runs every frame.
    void FollowWindowShape();
    /// Reads the record from the preferences store, repairing an older build's. Without one
    /// (first launch, unreadable text) makes a new one with `firstOpenTime` set, unsaved, and
    /// returns true: the caller reports the first open with `GetInstallTimestamp()`.
    bool LoadSaveData();
    /// The record of a stored text, member by member: a member that does not fit its kind takes
    /// its default with one warning naming it, a member of a newer build is kept as written.
    /// None (with `error`) only for text that is not a JSON object.
    static std::optional<SaveData> ReadSaveData(std::string_view text, std::string& error);
    /// Copies an unreadable stored record into the data folder under a name no save touches;
    /// says where, for the log.
    static std::string SetSaveDataAside(const std::string& text);
    /// Applies the record's resolution; stores and saves the dpi when the screen gave another.
    void ApplySavedResolution();

    // ---- save record ----

    /// The record; none before `LoadSaveData`.
    const std::optional<SaveData>& saveData() const;
    /// Writes the record to the preferences store and flushes it; refused after a reset.
    void Save();
    /// Developer action: a fresh record with new test groups, written once; every later Save of
    /// this process is refused so that it stays as written until the game restarts.
    void ResetSaveData();

    /// The game's own record (a `VisitFields` type) as JSON in the record's game-data slot.
    template <wm::HasVisitFields T>
    bool SaveUserData(const T& data);
    /// The stored game record, or a default one when there is none or it cannot be read.
    template <wm::HasVisitFields T>
    T LoadUserData() const;
    bool HasUserData() const;

    /// The install time: the earliest creation, in microseconds since 1970-01-01 UTC, whole
    /// seconds, of `InstallFolders()`; 9223372036854775807 when none of them exists.
    int64_t GetInstallTimestamp() const;
    /// The parent of the program's folder, the parent of its assets folder, the program's folder
    /// and the assets folder, in that order.
    static std::vector<std::string> InstallFolders();
    /// Microseconds since 1970-01-01 UTC, whole seconds, of the folder's creation; 0 when it is
    /// not a folder.
    static int64_t GetDirectoryCreateTimestamp(const std::string& path);
    /// The smallest non-zero creation timestamp of `folders`, starting from the first one's (or
    /// 9223372036854775807 when it is 0), which is also the answer when all are 0.
    static int64_t EarliestCreateTimestamp(const std::vector<std::string>& folders);

    // ---- A/B tests ----

    /// Draws a group for every entry, marks the record assigned and saves it.
    void InitializeAbTests(const AbTestEntries& entries);
    void InitializeAbTest(const std::optional<AbTestEntry>& entry);
    /// A stored group that names no value of its test (a build that dropped it, a damaged
    /// record) is drawn again for that test alone, with a warning; the record is saved when one
    /// was.
    void RedrawUnknownAbTestGroups(const AbTestEntries& entries);
    /// A view over the record's live values (valid while this service and its record live).
    AbTestValueList GetAbTestValueList() const;
    /// ("test_group_" + i, stored value i) for every stored value, empty ones included: the
    /// analytics user properties of the player's groups.
    Analytics::UserProperty TestGroupUserProperty() const;

    // ---- resolution and quality ----

    /// Sets the render size, anti-aliasing and shadows for `dpi` and returns the dpi applied
    /// (at most the physical one). Raises NoQualityAssetError when no quality asset is set.
    float ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled);
    /// Decides, from the average frame time in milliseconds, whether to step quality down, up or
    /// leave it; a weighted random choice.
    void TryChangeResolution(double avgFrameTime, bool downOnly);
    void TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, float fps);
    void UpResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
    void DownResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
    float CalcScoreDpi(float dpi, int msaa, bool shadowCascaded) const;
    float CalcResoScore(float fps, float dpi, int msaa, bool shadowCascaded, float maxFps) const;
    static int RoundUp4(int x) { return (x + 3) / 4 * 4; }
    void SetShadowDistanceOverride(float value);
    void ClearShadowDistanceOverride() { SetShadowDistanceOverride(0); }

    float ScreenDpi() const;
    int MsaaSamples() const;
    bool ShadowCascaded() const;
    bool HasHighPerformance() const;
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    float PhysicalDpi() const;

    // ---- vibration ----

    IVibrator& Vibrator() { return *this; }
    bool HasVibrator() const override;
    bool VibrationEnabled() const override;
    void SetEnableVibration(bool enabled) override;
    void VibrateWeak() override;
    void VibrateStrong() override;

private:
    // The parts behind the face above, one concern each; each reads the scene data and the
    // public face of the service and changes only itself and the parts it is given.
    class SaveRecord;
    class ResolutionScaler;
    class LevelEvents;
    class AdPacing;
    class DevTools;
    class VibrationSwitch;

    /// The game-data slot's text; false (logged) without a record.
    bool StoreUserData(std::string json);
    void TrySendAttribution();

    int buildVersion = 0;
    bool started = false;
    std::unique_ptr<Analytics> analyticsQueue;
    std::shared_ptr<FirebaseWrapper> firebaseWrapper;
    wm::Ref<AdjustWrapper> adjustRef;
    bool attributionSent = false;
    int logListenerId = 0;
    struct LowMemoryHook;
    std::shared_ptr<LowMemoryHook> lowMemoryHook;

    // In the order they are made: each is given only the ones before it.
    std::unique_ptr<SaveRecord> record;
    std::unique_ptr<ResolutionScaler> resolution;
    std::unique_ptr<LevelEvents> levels;
    std::unique_ptr<DevTools> devTools;
    std::unique_ptr<AdPacing> adPacing;
    std::unique_ptr<VibrationSwitch> vibration;
};

template <wm::HasVisitFields T>
bool SystemService::SaveUserData(const T& data) {
    return StoreUserData(wm::RecordToJson(data));
}

template <wm::HasVisitFields T>
T SystemService::LoadUserData() const {
    if (HasUserData()) {
        std::string error;
        if (std::optional<T> data = wm::RecordFromJson<T>(saveData()->userData, "userData", error))
            return *data;
        wm::Log::Exception("SystemService.LoadUserData: " + error);
    }
    return T{};
}

/// Registers the SystemService component type.
void RegisterServiceTypes();

}  // namespace Drumo::HyperCasual
