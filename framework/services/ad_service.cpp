/*
 * Loads and shows banner and full-screen ads through the ad SDK and reports revenue, clicks and
 * errors to Analytics. CoStart takes the unit ids and initialises the SDK, RegisterCallbacks hooks
 * up the callbacks, and ManualUpdate begins its work once ready is set. Each full-screen format
 * has one float timer that encodes its load state (idle, waiting, outstanding or ready). A show
 * routine raises playing and waits until an SDK callback or the emergency button lowers it;
 * lastAdShown and lastRewardedReceived then hold the outcome for the caller.
 */
#include "framework/services/ad_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/platform/sdk.h"
#include "engine/ui/button.h"
#include "framework/services/ad_keys.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/analytics.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

using wm::Log;

// Keeps what must be undone before the component goes, since the callbacks hold a plain this
// pointer. UnregisterCallbacks undoes the SDK part; the button's listener is removed by OnDestroy
// or by a repeated CoStart.
struct AdService::Listeners {
    // The network the callbacks were added to; they are removed only while it is still the one
    // in use (a replaced network took its callbacks with it).
    wm::IAdNetwork* network = nullptr;
    std::vector<std::function<void()>> removers;
    int bannerLoadedId = 0;
    wm::Ref<wm::Button> button;
    wm::ListenerId buttonListener = 0;

    // Adds fn and stores the matching removal, so a callback added through here needs no clean-up
    // code of its own. The id is for callers that remove it earlier, as the banner's loaded
    // callback does.
    template <class... A, class F>
    int Listen(wm::SdkCallback<A...>& callback, F&& fn) {
        int id = callback.Add(std::forward<F>(fn));
        removers.push_back([&callback, id] { callback.Remove(id); });
        return id;
    }
};

namespace {
// None and empty become the same value, so later code needs only empty() to see that a format is
// off.
std::string Value(const std::optional<std::string>& key) {
    return key.value_or(std::string());
}
}  // namespace

// Defined here because Listeners is complete only in this file, and destroying its owner needs the
// complete type.
AdService::AdService() = default;
AdService::~AdService() = default;

void AdService::OnDestroy() {
    UnregisterCallbacks();
    if (!listeners) return;
    if (wm::Button* b = listeners->button.Get())
        b->onClick.RemoveListener(listeners->buttonListener);
    listeners->button = nullptr;
}

// A second call finds no removers and a null network and changes nothing. If the network was
// replaced, the removers are dropped without being run, because they hold references into the old
// one.
void AdService::UnregisterCallbacks() {
    if (!listeners) return;
    if (listeners->network && listeners->network == wm::Sdk::AdsIfMade())
        for (auto& remove : listeners->removers) remove();
    listeners->removers.clear();
    listeners->network = nullptr;
}

void AdService::VisitFields(wm::FieldVisitor& v) {
    v("emergencyNextButtonWaitTime", emergencyNextButtonWaitTime);
    v("checkLoadStateInterval", checkLoadStateInterval);
    v("emergencyNextButton", emergencyNextButton);
}

// Null keys read as a set without keys, and a null queue only switches reporting off. The queue is
// held as a plain pointer, so it must outlive its use here.
wm::Routine AdService::CoStart(wm::Ref<SystemService> service, Analytics* queue,
                               std::shared_ptr<const Drumo::AdKeys> keys) {
    systemService = service;
    analytics = queue;
    adKeys = std::move(keys);
    interstitialUnitId = adKeys ? Value(adKeys->MaxInterstitialAdUnitId()) : std::string();
    rewardedUnitId = adKeys ? Value(adKeys->MaxRewardedAdUnitId()) : std::string();
    bannerUnitId = adKeys ? Value(adKeys->MaxBannerAdUnitId()) : std::string();
    loadStateCheckTimer = checkLoadStateInterval;
    // Rewarded ads stay idle until LoadRewarded asks for one, while interstitial loading is
    // started by RegisterCallbacks.
    rewardedLoadTimer = kTimerIdle;

    if (!listeners) listeners = std::make_unique<Listeners>();
    if (wm::Button* button = emergencyNextButton.Get()) {
        // A repeated start takes the listener off its previous button first, or one press could
        // run the handler twice.
        if (wm::Button* old = listeners->button.Get())
            old->onClick.RemoveListener(listeners->buttonListener);
        listeners->button = button;
        listeners->buttonListener =
            button->onClick.AddListener([this] { OnEmergencyNextButton(); });
    }
    SetEmergencyButtonVisible(false);

    co_await CoInitializeSdk();
    // Also reached when initialisation was skipped or threw, so ready means that the start has
    // finished, not that ads are available.
    ready = true;
}

wm::Routine AdService::CoInitializeSdk() {
    // An exception must not end the start routine with it: the service still runs, without ads.
    try {
        std::string sdkKey = adKeys ? Value(adKeys->MaxSdkKey()) : std::string();
        // Returning here skips RegisterCallbacks, which is what starts interstitial loading and
        // lets LoadRewarded work.
        if (sdkKey.empty()) {
            Log::Error("No MaxSDK Key. Inialization Skipped.");
            co_return;
        }
        wm::IAdNetwork& ads = wm::Sdk::Ads();
        ads.SetSdkKey(sdkKey);
        ads.InitializeSdk();
        while (!wm::Sdk::Ads().IsInitialized()) co_await wm::NextFrame();

        RegisterCallbacks();

        std::string country = wm::Sdk::Ads().CountryCode();
        // Upper case makes the searches below ignore case. The unsigned char parameter keeps bytes
        // above 127 from reaching toupper as negative values, which would be undefined.
        std::transform(country.begin(), country.end(), country.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        // All three forms are searched because neither CHN nor CHINA contains CN.
        isInChina = country.find("CN") != std::string::npos ||
                    country.find("CHN") != std::string::npos ||
                    country.find("CHINA") != std::string::npos;

        if (analytics)
            if (AdjustWrapper* adjust = analytics->Adjust()) adjust->CheckNewAttStatus();
    } catch (const std::exception& e) {
        Log::Exception(std::string("AdService.InitializeSdk: ") + e.what());
    }
}

void AdService::RegisterCallbacks() {
    wm::IAdNetwork& ads = wm::Sdk::Ads();
    // Old callbacks go first so that a second registration does not report events twice. The
    // network is stored afterwards because UnregisterCallbacks clears that field.
    UnregisterCallbacks();
    if (!listeners) listeners = std::make_unique<Listeners>();
    listeners->network = &ads;
    Listeners& l = *listeners;

    // Builds the revenue callback for one kind of ad. The inner lambda copies this and label
    // because it outlives the current call. Revenue of zero or less is not reported.
    auto revenue = [this](const char* label) {
        return [this, label](const std::string&, const wm::AdInfo& info) {
            if (info.revenue > 0 && analytics)
                analytics->AddRevenueEvent(label, info.revenue, info.networkName,
                                           info.adUnitIdentifier, info.placement);
        };
    };

    std::string bannerUnit = BannerUnitId();
    if (!bannerUnit.empty()) {
        l.Listen(ads.banner.revenuePaid,
                 [this, paid = revenue(kBannerLabel)](const std::string& id, const wm::AdInfo& i) {
                     // Revenue marks a new impression, which may be clicked again.
                     currentBannerClicked = false;
                     paid(id, i);
                 });
        // Reports one click per impression: click, click, revenue, click gives two events, since
        // the revenue callback lowers the flag.
        l.Listen(ads.banner.clicked, [this](const std::string&, const wm::AdInfo&) {
            if (currentBannerClicked) return;
            currentBannerClicked = true;
            if (analytics)
                analytics->AddEvent("zu_ad_click", {Analytics::Param("placement", kBannerLabel)});
        });
        // Shows the banner at its first load and then removes itself, so a later load does not
        // bring back a banner that ManualUpdate has hidden. The id is read through listeners
        // because it is known only after Listen returns; it is stored before CreateBanner, so even
        // a load answered inside that call finds it.
        l.bannerLoadedId =
            l.Listen(ads.banner.loaded, [this](const std::string&, const wm::AdInfo&) {
                wm::Sdk::Ads().ShowBanner(BannerUnitId());
                if (listeners) wm::Sdk::Ads().banner.loaded.Remove(listeners->bannerLoadedId);
            });
        ads.CreateBanner(bannerUnit, wm::BannerPosition::BottomCenter);
        ads.SetBannerBackgroundColor(bannerUnit, wm::Color{0.75f, 0.75f, 0.75f, 0.75f});
    }

    // Hooks up one full-screen format. The callbacks carry the format by value because they
    // outlive this function. No loaded callback is added; ManualUpdate polls for readiness
    // instead.
    auto fullScreen = [&](Format format, wm::FullScreenAdCallbacks& cb, const char* label) {
        l.Listen(cb.displayFailed,
                 [this, format](const std::string&, const wm::AdErrorInfo&, const wm::AdInfo&) {
                     OnFullScreenDisplayFailed(format);
                 });
        l.Listen(cb.hidden, [this, format](const std::string&, const wm::AdInfo&) {
            OnFullScreenHidden(format);
        });
        l.Listen(cb.revenuePaid, revenue(label));
        l.Listen(cb.loadFailed, [this, format](const std::string&, const wm::AdErrorInfo&) {
            OnLoadFailed(format);
        });
        l.Listen(cb.clicked, [this, format](const std::string&, const wm::AdInfo&) {
            OnFullScreenClicked(format);
        });
    };

    if (!UnitId(Format::Interstitial).empty()) {
        fullScreen(Format::Interstitial, ads.interstitial, kInterstitialLabel);
        // Takes effect in ManualUpdate, once CoStart has set ready.
        interstitialLoadTimer = kTimerLoadNow;
    }
    if (!UnitId(Format::Rewarded).empty()) {
        fullScreen(Format::Rewarded, ads.rewarded, kRewardedLabel);
        rewardedOn = true;
        l.Listen(ads.rewarded.rewardReceived,
                 [this](const std::string&, const wm::AdReward&, const wm::AdInfo&) {
                     lastRewardedReceived = true;
                 });
    }
}

void AdService::ManualUpdate() {
    if (!ready) return;
    const float dt = wm::Time::unscaledDeltaTime;

    // Rewarded loads go first: while that timer is waiting or outstanding, the interstitial
    // countdown stands still. An interstitial with 4 seconds left keeps them until the rewarded ad
    // is ready or idle.
    if (TimerWaiting(rewardedLoadTimer)) {
        rewardedLoadTimer -= dt;
        if (rewardedLoadTimer <= 0) RequestLoad(Format::Rewarded);
    } else if (!TimerOutstanding(rewardedLoadTimer)) {
        if (TimerWaiting(interstitialLoadTimer)) {
            interstitialLoadTimer -= dt;
            if (interstitialLoadTimer <= 0) RequestLoad(Format::Interstitial);
        }
    }

    loadStateCheckTimer -= dt;
    // Finished loads are noticed only at these checks. Clearing the failure count makes the next
    // failure start again from the shortest delay.
    if (loadStateCheckTimer <= 0) {
        if (TimerOutstanding(rewardedLoadTimer) &&
            wm::Sdk::Ads().IsRewardedAdReady(UnitId(Format::Rewarded))) {
            rewardedLoadTimer = kTimerReady;
            rewardedLoadFailCount = 0;
        }
        if (TimerOutstanding(interstitialLoadTimer) &&
            wm::Sdk::Ads().IsInterstitialReady(UnitId(Format::Interstitial))) {
            interstitialLoadTimer = kTimerReady;
            interstitialLoadFailCount = 0;
        }
        loadStateCheckTimer = checkLoadStateInterval;
    }

    // The request stays pending until there is a banner unit to hide.
    if (bannerDisableRequested) {
        const std::string& banner = BannerUnitId();
        if (!banner.empty()) {
            wm::Sdk::Ads().HideBanner(banner);
            bannerDisableRequested = false;
        }
    }
}

void AdService::RequestLoad(Format format) {
    float& timer = format == Format::Interstitial ? interstitialLoadTimer : rewardedLoadTimer;
    // Offline, the SDK is not called. The count is cleared before OnLoadFailed raises it to 1, so
    // the retry delay stays at 2 seconds instead of growing while there is no network.
    if (wm::Sdk::Reachability().Current() == wm::NetworkReachability::NotReachable) {
        (format == Format::Interstitial ? interstitialLoadFailCount : rewardedLoadFailCount) = 0;
        OnLoadFailed(format);
        return;
    }
    // Outstanding before the call: an SDK that answers a failure inside it keeps its delay.
    timer = 0;
    if (format == Format::Interstitial) {
        wm::Sdk::Ads().LoadInterstitial(UnitId(format));
    } else {
        wm::Sdk::Ads().LoadRewardedAd(UnitId(format));
        Log::Info("LoadRewarded");
    }
}

void AdService::OnLoadFailed(Format format) {
    const bool interstitial = format == Format::Interstitial;
    int32_t& count = interstitial ? interstitialLoadFailCount : rewardedLoadFailCount;
    float& timer = interstitial ? interstitialLoadTimer : rewardedLoadTimer;
    count = count + 1;
    // The delay doubles with each failure in a row up to the sixth: count 1 gives 2 seconds, 3
    // gives 8, and 6 or more give 64.
    timer = std::ldexp(1.0f, std::min(count, 6));
    Log::Info(fmt::format(
        "{}{} t={}", interstitial ? "Interstitial Load Failed: " : "Rewarded Load Failed: ", count,
        timer));
}

void AdService::OnFullScreenHidden(Format format) {
    playing = false;
    lastAdShown = true;
    // An interstitial is replaced at once. A rewarded ad that paid out goes idle until
    // LoadRewarded is called, and one closed without a reward is loaded again.
    if (format == Format::Interstitial)
        interstitialLoadTimer = kTimerLoadNow;
    else
        rewardedLoadTimer = lastRewardedReceived ? kTimerIdle : kTimerLoadNow;
}

// Leaves lastAdShown false, so AdPacing does not restart its interval for an ad that never
// appeared.
void AdService::OnFullScreenDisplayFailed(Format format) {
    const bool interstitial = format == Format::Interstitial;
    if (analytics)
        analytics->AddErrorEvent(interstitial ? "AddService.InterstitialDisplayFailed"
                                              : "AddService.RewardedDisplayFailed");
    playing = false;
    if (interstitial)
        interstitialLoadTimer = kTimerLoadNow;
    else
        rewardedLoadTimer = lastRewardedReceived ? kTimerIdle : kTimerLoadNow;
}

// Reports only the first click on each shown ad; the show routines lower the flag before the next
// one.
void AdService::OnFullScreenClicked(Format format) {
    if (currentFullScreenAdClicked) return;
    currentFullScreenAdClicked = true;
    const char* label = format == Format::Interstitial ? kInterstitialLabel : kRewardedLabel;
    if (analytics) analytics->AddEvent("zu_ad_click", {Analytics::Param("placement", label)});
}

wm::Routine AdService::CoShowInterstitial(std::string placement) {
    // A call during a running ad returns before touching the flags, which belong to the ad on
    // screen.
    if (playing) co_return;
    playing = false;
    lastAdShown = false;
    std::string unit = UnitId(Format::Interstitial);
    if (unit.empty()) {
        SetEmergencyButtonVisible(false);
        co_return;
    }
    // A missing unit ends quietly above, while a unit without a loaded ad is recorded as an event.
    if (!InterstitialReady()) {
        if (analytics) analytics->AddEvent("zu_interstitial_not_ready", {});
        SetEmergencyButtonVisible(false);
        co_return;
    }
    // Raised before the SDK call, because a callback that arrives inside that call lowers it;
    // raising it afterwards would leave the wait below without an end signal.
    playing = true;
    currentFullScreenAdClicked = false;
    wm::Sdk::Ads().ShowInterstitial(unit, placement);
    co_await CoWaitWhilePlaying();
    SetEmergencyButtonVisible(false);
}

wm::Routine AdService::CoShowRewarded() {
    if (playing) co_return;
    playing = false;
    lastAdShown = false;
    // Lowered before the readiness check, so a call that shows nothing does not leave the previous
    // ad's reward standing.
    lastRewardedReceived = false;
    std::string unit = UnitId(Format::Rewarded);
    if (unit.empty() || !RewardedReady()) {
        SetEmergencyButtonVisible(false);
        co_return;
    }
    playing = true;
    currentFullScreenAdClicked = false;
    wm::Sdk::Ads().ShowRewardedAd(unit, std::string());
    co_await CoWaitWhilePlaying();
    SetEmergencyButtonVisible(false);
}

// Checks playing once a frame. The clock starts at zero for each ad, and when it reaches the wait
// time the emergency button appears as a way out if no callback comes.
wm::Routine AdService::CoWaitWhilePlaying() {
    float clock = 0;
    while (playing) {
        clock += wm::Time::unscaledDeltaTime;
        if (clock >= emergencyNextButtonWaitTime) SetEmergencyButtonVisible(true);
        co_await wm::NextFrame();
    }
    // The ad may have taken the audio output; without a reset the game stays silent.
    wm::AudioDevice::Reset();
}

void AdService::LoadRewarded() {
    // Without the rewarded callbacks (no unit, or no SDK key) the format is off.
    if (!rewardedOn) return;
    // A loaded ad or a running request is left alone. A timer waiting out a failure delay is cut
    // short and loads now.
    if (TimerReady(rewardedLoadTimer) || TimerOutstanding(rewardedLoadTimer)) return;
    rewardedLoadTimer = kTimerLoadNow;
}

void AdService::ShowMediationDebugger() {
    wm::Sdk::Ads().ShowMediationDebugger();
}

void AdService::ShowCreativeDebugger() {
    wm::Sdk::Ads().ShowCreativeDebugger();
}

// Counts the ad as shown, so the caller treats it like one that closed normally and AdPacing
// restarts its interval.
void AdService::OnEmergencyNextButton() {
    playing = false;
    lastAdShown = true;
    SetEmergencyButtonVisible(false);
}

bool AdService::AnyVisible() const {
    wm::Button* button = emergencyNextButton.Get();
    return button && button->gameObject().activeSelf();
}

// CoWaitWhilePlaying calls this every frame once the wait time is over, so SetActive runs only on
// a change. Without a button nothing happens.
void AdService::SetEmergencyButtonVisible(bool visible) {
    wm::Button* button = emergencyNextButton.Get();
    if (button && button->gameObject().activeSelf() != visible)
        button->gameObject().SetActive(visible);
}

// Any format but Interstitial gets the rewarded unit; banner code uses BannerUnitId. The reference
// is to a member that CoStart overwrites, which is why the show routines take a copy.
const std::string& AdService::UnitId(Format format) const {
    return format == Format::Interstitial ? interstitialUnitId : rewardedUnitId;
}

void RegisterAdServiceType() {
    wm::TypeRegistry::Instance().RegisterComponent<AdService>("AdService");
}

}  // namespace Drumo::HyperCasual
