#pragma once
// The ad mediation service: starts the ad SDK with the game's keys, keeps one interstitial (and,
// on request, one rewarded ad) loaded with a growing retry delay, shows the bottom banner, shows
// full-screen ads and waits for their end, and reports revenue, clicks and failures to the
// analytics queue. `SystemService` starts it, calls `ManualUpdate` once a frame and paces the
// interstitials. Main thread only; the SDK's callbacks arrive there through the SDK pump.
//
// Each format's load state is one float, the ad timer:
//   > kTimerReadyThreshold               loaded and ready to show (kTimerReady)
//   (0, kTimerReadyThreshold]            waiting; counts down in unscaled seconds, then loads
//   (-kTimerReadyThreshold, 0]           a load request is outstanding (0 when requested)
//   <= -kTimerReadyThreshold             idle: no load wanted (kTimerIdle)

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace wm {
class Button;
}

namespace Drumo {
class AdKeys;
}

namespace Drumo::HyperCasual {

class Analytics;
class SystemService;

class AdService final : public wm::Component {
public:
    static constexpr float kTimerReadyThreshold = 10000000000.0f;
    static constexpr float kTimerReady = std::numeric_limits<float>::max();
    static constexpr float kTimerIdle = std::numeric_limits<float>::lowest();
    /// A timer set to this loads on the next update.
    static constexpr float kTimerLoadNow = 0.001f;

    static bool TimerReady(float t) { return t > kTimerReadyThreshold; }
    static bool TimerWaiting(float t) { return t > 0 && t <= kTimerReadyThreshold; }
    static bool TimerOutstanding(float t) { return t <= 0 && t > -kTimerReadyThreshold; }
    static bool TimerIdle(float t) { return t <= -kTimerReadyThreshold; }

    // Placement labels reported to analytics.
    static constexpr const char* kInterstitialLabel = "interstitial";
    static constexpr const char* kRewardedLabel = "rewarded";
    static constexpr const char* kBannerLabel = "banner";

    // ---- scene data ----

    /// Seconds a full-screen ad plays before the emergency button shows.
    float emergencyNextButtonWaitTime = 5;
    /// Seconds between two readiness polls of outstanding loads.
    float checkLoadStateInterval = 1;
    /// Lets the player leave a full-screen ad that never reports its end.
    wm::Ref<wm::Button> emergencyNextButton;

    AdService();
    ~AdService() override;
    void OnDestroy() override;
    void VisitFields(wm::FieldVisitor& v) override;

    /// Keeps the three (the analytics queue must outlive this service), hooks the emergency
    /// button, initialises the SDK and registers the callbacks; ends when all that is done (also
    /// when the SDK key is missing: then no ad ever loads).
    wm::Routine CoStart(wm::Ref<SystemService> systemService, Analytics* analytics,
                        std::shared_ptr<const Drumo::AdKeys> adKeys);
    /// Once a frame, by `SystemService`. Nothing before `CoStart` has ended.
    void ManualUpdate();

    /// Shows the interstitial with `placement` (may be empty) and ends when it is closed. Ends at
    /// once, touching nothing, while another full-screen ad plays; ends at once with `Playing`
    /// and `LastAdShown` clear when no interstitial is ready.
    wm::Routine CoShowInterstitial(std::string placement);
    /// The same for the rewarded ad; afterwards `LastRewardedReceived` tells about the reward.
    wm::Routine CoShowRewarded();
    /// Asks for a rewarded ad on the next update, unless one is ready or loading, or the format
    /// is off (no rewarded unit, or no SDK key).
    void LoadRewarded();
    void HideBanner() { bannerDisableRequested = true; }
    void ShowMediationDebugger();
    void ShowCreativeDebugger();

    /// The emergency button's action: the ad counts as shown and closed.
    void OnEmergencyNextButton();

    // ---- state ----

    bool Playing() const { return playing; }
    bool LastAdShown() const { return lastAdShown; }
    bool LastRewardedReceived() const { return lastRewardedReceived; }
    /// The SDK's country code names China.
    bool IsInChina() const { return isInChina; }
    bool InterstitialReady() const { return TimerReady(interstitialLoadTimer); }
    bool RewardedReady() const { return TimerReady(rewardedLoadTimer); }
    /// The emergency button is showing.
    bool AnyVisible() const;
    /// `CoStart` has ended.
    bool Ready() const { return ready; }
    float InterstitialLoadTimer() const { return interstitialLoadTimer; }
    float RewardedLoadTimer() const { return rewardedLoadTimer; }
    int32_t InterstitialLoadFailCount() const { return interstitialLoadFailCount; }
    int32_t RewardedLoadFailCount() const { return rewardedLoadFailCount; }

private:
    enum class Format { Interstitial, Rewarded };
    struct Listeners;

    wm::Routine CoInitializeSdk();
    wm::Routine CoWaitWhilePlaying();
    void RegisterCallbacks();
    void UnregisterCallbacks();
    void RequestLoad(Format format);
    void OnLoadFailed(Format format);
    void OnFullScreenHidden(Format format);
    void OnFullScreenDisplayFailed(Format format);
    void OnFullScreenClicked(Format format);
    void SetEmergencyButtonVisible(bool visible);
    const std::string& UnitId(Format format) const;
    const std::string& BannerUnitId() const { return bannerUnitId; }

    bool playing = false;
    bool lastAdShown = false;
    bool lastRewardedReceived = false;
    bool isInChina = false;
    wm::Ref<SystemService> systemService;
    Analytics* analytics = nullptr;
    std::shared_ptr<const Drumo::AdKeys> adKeys;
    // Read from the key set once per start: the readiness poll asks for them every second, and a
    // key set's values do not change while it lives.
    std::string interstitialUnitId;
    std::string rewardedUnitId;
    std::string bannerUnitId;
    bool ready = false;
    int32_t interstitialLoadFailCount = 0;
    int32_t rewardedLoadFailCount = 0;
    float interstitialLoadTimer = 0;
    float rewardedLoadTimer = kTimerIdle;
    float loadStateCheckTimer = 0;
    bool bannerDisableRequested = false;
    bool currentBannerClicked = false;
    bool currentFullScreenAdClicked = false;
    bool rewardedOn = false;               // its callbacks are registered
    std::unique_ptr<Listeners> listeners;  // SDK and button listeners, removed on destroy
};

/// Registers the AdService component type.
void RegisterAdServiceType();

}  // namespace Drumo::HyperCasual
