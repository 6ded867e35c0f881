/*
 * Simulates an ad SDK with timers and settings instead of a real network. Load, show and banner
 * calls mostly record state in the shared Impl; Update, run once a frame, counts the timers down
 * and fires the callbacks, while Press fires those caused by a tap. A full-screen unit has to be
 * loaded after initialisation has finished, becomes ready in a later Update, and is used up by one
 * show. Refusals are queued and answered at the start of the next Update, so a caller never gets a
 * failure from inside its own call. Calls and callbacks are written to a journal as they happen,
 * and Overlay turns the same state into what is drawn.
 */
#include "engine/platform/ad_network.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/platform/sdk_journal.h"

namespace wm {

namespace {
constexpr const char* kJournal = "ads";
// Wait before a banner whose load failed tries again, counted down in Update.
constexpr float kBannerRetrySeconds = 10;

// Taken by value so that a temporary record can be moved through the stamping without a copy.
void Journal(nlohmann::json record) {
    SdkJournal::Append(kJournal, SdkJournal::Stamped(std::move(record)));
}

// Base record for the revenue entries; Update adds the "callback" key before it writes them.
nlohmann::json InfoJson(const AdInfo& info) {
    return {{"ad_unit_id", info.adUnitIdentifier},
            {"format", ToString(info.format)},
            {"network", info.networkName},
            {"placement", info.placement},
            {"revenue", info.revenue}};
}
}  // namespace

std::string_view ToString(AdFormat format) {
    switch (format) {
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
        case AdFormat::Banner:
            return "banner";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Sizes are in points of 1/360 of the shorter side, so they scale with the screen. On 1080 x 1920
// a point is 3 pixels: the close control is 132 square at x 912, y 36, and the banner is 960 x 150
// at x 60, y 1770. Sides below 1 count as 1, which keeps every size positive.
AdOverlayLayout AdOverlayLayout::For(int width, int height) {
    float w = float(std::max(1, width)), h = float(std::max(1, height));
    float point = std::min(w, h) / 360.0f;
    AdOverlayLayout l;
    l.fullScreen = {0, 0, w, h};
    float close = 44 * point, margin = 12 * point;
    l.closeButton = {w - close - margin, margin, close, close};
    // On a screen narrower than 320 points the banner shrinks to the screen's width; its height
    // stays the same.
    float bannerW = std::min(w, 320 * point), bannerH = 50 * point;
    l.banner = {(w - bannerW) / 2, h - bannerH, bannerW, bannerH};
    return l;
}

// All the state behind the public calls. The free functions below take it together with its owner,
// because the callbacks live in the owner and the state lives here.
struct LocalAdNetwork::Impl {
    ServicesSettings settings;
    bool keySet = false;
    bool initializing = false;
    bool initialized = false;
    float initTimer = 0;

    // Load moves a unit from Idle to Loading, Update moves it on to Ready or back to Idle on
    // failure, and Show takes it from Ready to Idle.
    enum class LoadState { Idle, Loading, Ready };
    struct Unit {
        AdFormat format;
        LoadState state = LoadState::Idle;
        float timer = 0;  // until the load is answered
    };
    // Keyed by ad unit id. Inserting into a std::map leaves its iterators and references valid,
    // which Update relies on when a listener loads another unit during the loop.
    std::map<std::string, Unit, std::less<>> units;

    // The full-screen ad on screen. `displayed` turns true in the first Update that sees it, and
    // `elapsed` only grows in the Updates after that one.
    struct Showing {
        AdFormat format;
        std::string unit;
        std::string placement;
        float elapsed = 0;
        bool displayed = false;
    };
    // Empty when no full-screen ad is open; at most one can be.
    std::optional<Showing> showing;
    AdOverlay::Screen debugger = AdOverlay::Screen::None;

    // `visible` is what the game asked for and `loaded` is what the network has delivered; a
    // banner is drawn, paid and clickable only when both hold.
    struct Banner {
        BannerPosition position = BannerPosition::BottomCenter;
        Color color{0, 0, 0, 0};
        bool visible = false;
        bool loaded = false;
        float loadTimer = 0;
        float refreshTimer = 0;
        // True once the current impression has been reported; cleared by a fresh load or when the
        // refresh time runs out.
        bool impressionPaid = false;
    };
    std::map<std::string, Banner, std::less<>> banners;

    std::vector<std::function<void()>> nextFrame;  // answers the real SDK gives asynchronously

    // Everything other than Rewarded gets the interstitial callbacks, so banner code uses the
    // `banner` member directly.
    FullScreenAdCallbacks& CallbacksOf(LocalAdNetwork& n, AdFormat f) {
        return f == AdFormat::Rewarded ? n.rewarded : n.interstitial;
    }
    AdInfo Info(const std::string& unit, AdFormat f, const std::string& placement) const {
        return {unit, f, settings.adNetworkName, placement, settings.adRevenue};
    }
    // Seconds after which an open ad closes by itself; a negative result means it waits for the
    // close control. A negative setting gives 2 seconds in batch mode, where a run would otherwise
    // wait for a tap.
    float CloseSeconds() const {
        if (settings.adCloseSeconds >= 0) return settings.adCloseSeconds;
        return Application::isBatchMode ? 2.0f : -1.0f;
    }
};

LocalAdNetwork::LocalAdNetwork(const ServicesSettings& settings) : impl(std::make_unique<Impl>()) {
    impl->settings = settings;
}

LocalAdNetwork::~LocalAdNetwork() = default;

void LocalAdNetwork::SetSdkKey(const std::string& key) {
    impl->keySet = !key.empty();
    // The key is an account credential: only its length is written down.
    Journal({{"call", "set_sdk_key"}, {"sdk_key_length", key.size()}});
}

// Calls made during or after initialisation are journaled but do not restart the timer. With
// adInitSeconds at 0 the next Update completes it.
void LocalAdNetwork::InitializeSdk() {
    Journal({{"call", "initialize"}, {"sdk_key_set", impl->keySet}});
    if (impl->initialized || impl->initializing) return;
    impl->initializing = true;
    impl->initTimer = impl->settings.adInitSeconds;
}

bool LocalAdNetwork::IsInitialized() const {
    return impl->initialized;
}

std::string LocalAdNetwork::CountryCode() const {
    return impl->initialized ? impl->settings.countryCode : std::string();
}

namespace {
// Shared by both full-screen formats. It only starts the timer or queues a refusal; Update decides
// later whether the load succeeds.
void Load(LocalAdNetwork& n, LocalAdNetwork::Impl& m, AdFormat format,
          const std::string& adUnitId) {
    using LoadState = LocalAdNetwork::Impl::LoadState;
    // try_emplace leaves a known unit untouched, so an id keeps the format of its first load.
    auto& u = m.units.try_emplace(adUnitId, LocalAdNetwork::Impl::Unit{format}).first->second;
    bool busy = u.state != LoadState::Idle;
    Journal({{"call", "load"},
             {"format", ToString(format)},
             {"ad_unit_id", adUnitId},
             {"ignored", busy || !m.initialized}});
    // A unit that is already loading or ready is left alone, so a repeated load neither restarts
    // the timer nor brings a second callback.
    if (busy) return;
    if (!m.initialized) {
        // The id is copied because the caller's string may be gone by the next Update. The
        // references hold because the queue belongs to the same object. The unit stays Idle, so it
        // can be loaded again after initialisation.
        m.nextFrame.push_back([&n, &m, format, adUnitId] {
            AdErrorInfo e{kAdErrorNetwork, "SDK not initialized"};
            Journal({{"callback", "load_failed"},
                     {"format", ToString(format)},
                     {"ad_unit_id", adUnitId},
                     {"code", e.code},
                     {"message", e.message}});
            m.CallbacksOf(n, format).loadFailed.Invoke(adUnitId, e);
        });
        return;
    }
    u.state = LoadState::Loading;
    // Being offline is answered in the next pass instead of after the fill time.
    u.timer = m.settings.offline ? 0 : m.settings.adFillSeconds;
}
}  // namespace

void LocalAdNetwork::LoadInterstitial(const std::string& adUnitId) {
    Load(*this, *impl, AdFormat::Interstitial, adUnitId);
}

void LocalAdNetwork::LoadRewardedAd(const std::string& adUnitId) {
    Load(*this, *impl, AdFormat::Rewarded, adUnitId);
}

bool LocalAdNetwork::IsInterstitialReady(const std::string& adUnitId) const {
    auto it = impl->units.find(adUnitId);
    return it != impl->units.end() && it->second.format == AdFormat::Interstitial &&
           it->second.state == Impl::LoadState::Ready;
}

bool LocalAdNetwork::IsRewardedAdReady(const std::string& adUnitId) const {
    auto it = impl->units.find(adUnitId);
    return it != impl->units.end() && it->second.format == AdFormat::Rewarded &&
           it->second.state == Impl::LoadState::Ready;
}

namespace {

// Either makes the ad the current one or queues displayFailed. The displayed callback is not fired
// here: Update does that when it next reaches the open ad.
void Show(LocalAdNetwork& n, LocalAdNetwork::Impl& m, FullScreenAdCallbacks& callbacks,
          AdFormat format, const std::string& unitId, const std::string& placement) {
    Journal({{"call", "show"},
             {"format", ToString(format)},
             {"ad_unit_id", unitId},
             {"placement", placement}});
    auto it = m.units.find(unitId);
    bool ready = it != m.units.end() && it->second.format == format &&
                 it->second.state == LocalAdNetwork::Impl::LoadState::Ready;
    AdInfo info = m.Info(unitId, format, placement);
    // Copies the id and info into the queued call, since the arguments do not outlive this
    // function.
    auto fail = [&m, &callbacks, unitId, info, format](AdErrorInfo e) {
        m.nextFrame.push_back([&callbacks, unitId, info, format, e] {
            Journal({{"callback", "display_failed"},
                     {"format", ToString(format)},
                     {"ad_unit_id", unitId},
                     {"code", e.code},
                     {"message", e.message}});
            callbacks.displayFailed.Invoke(unitId, e, info);
        });
    };
    if (!ready) return fail({kAdErrorNotReady, "Ad not ready"});
    // Done before the two checks below, so a ready ad is used up even when its display then fails,
    // and the game has to load the unit again.
    it->second.state = LocalAdNetwork::Impl::LoadState::Idle;  // an ad is shown once
    if (m.showing) return fail({kAdErrorDisplay, "Another ad is showing"});
    if (m.settings.displayFailures) return fail({kAdErrorDisplay, "Test display failure"});
    m.showing = LocalAdNetwork::Impl::Showing{format, unitId, placement};
}

// Common end of an ad for the timer and for the close control; `by` only goes to the journal.
void CloseShowing(LocalAdNetwork& n, LocalAdNetwork::Impl& m, const char* by) {
    if (!m.showing) return;
    // Copied out and cleared before any listener runs, so that a hidden or reward listener can
    // show the next ad at once without being told that another is showing.
    LocalAdNetwork::Impl::Showing s = *m.showing;
    m.showing.reset();
    FullScreenAdCallbacks& callbacks = m.CallbacksOf(n, s.format);
    AdInfo info = m.Info(s.unit, s.format, s.placement);
    if (m.settings.adNeverCloses) {
        // The ad leaves the screen but the SDK never says so: the game has to get out on its own.
        Journal({{"event", "closed_without_callback"},
                 {"format", ToString(s.format)},
                 {"ad_unit_id", s.unit},
                 {"closed_by", by}});
        return;
    }
    // The reward comes before hidden, so the game knows the outcome when it resumes. With
    // rewardSeconds at 5, closing at 4.9 gives only hidden, and closing at 5 gives the reward and
    // then hidden.
    if (s.format == AdFormat::Rewarded && s.elapsed >= m.settings.rewardSeconds) {
        AdReward reward;
        Journal({{"callback", "reward_received"},
                 {"format", "rewarded"},
                 {"ad_unit_id", s.unit},
                 {"label", reward.label},
                 {"amount", reward.amount}});
        callbacks.rewardReceived.Invoke(s.unit, reward, info);
    }
    Journal({{"callback", "hidden"},
             {"format", ToString(s.format)},
             {"ad_unit_id", s.unit},
             {"placement", s.placement},
             {"closed_by", by},
             {"seconds", s.elapsed}});
    callbacks.hidden.Invoke(s.unit, info);
}

}  // namespace

void LocalAdNetwork::ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
    Show(*this, *impl, interstitial, AdFormat::Interstitial, adUnitId, placement);
}

void LocalAdNetwork::ShowRewardedAd(const std::string& adUnitId, const std::string& placement) {
    Show(*this, *impl, rewarded, AdFormat::Rewarded, adUnitId, placement);
}

void LocalAdNetwork::CreateBanner(const std::string& adUnitId, BannerPosition position) {
    Journal(
        {{"call", "create_banner"},
         {"ad_unit_id", adUnitId},
         {"position", position == BannerPosition::BottomCenter ? "bottom_center" : "top_center"}});
    // Creating an existing banner again starts a new load but keeps its colour and visibility.
    auto& b = impl->banners[adUnitId];
    b.position = position;
    b.loaded = false;
    b.loadTimer = impl->settings.offline ? 0 : impl->settings.adFillSeconds;
}

void LocalAdNetwork::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
    Journal({{"call", "set_banner_background_color"},
             {"ad_unit_id", adUnitId},
             {"color", {color.r, color.g, color.b, color.a}}});
    impl->banners[adUnitId].color = color;
}

void LocalAdNetwork::ShowBanner(const std::string& adUnitId) {
    Journal({{"call", "show_banner"}, {"ad_unit_id", adUnitId}});
    auto it = impl->banners.find(adUnitId);
    if (it == impl->banners.end()) {
        Log::Warning("AdNetwork: ShowBanner before CreateBanner");
        return;
    }
    // Allowed before the load finishes; the banner then appears as soon as it is loaded.
    it->second.visible = true;
}

void LocalAdNetwork::HideBanner(const std::string& adUnitId) {
    Journal({{"call", "hide_banner"}, {"ad_unit_id", adUnitId}});
    auto it = impl->banners.find(adUnitId);
    // The banner stays loaded. Update skips hidden banners before it touches the refresh timer, so
    // the remaining time carries on at the next show.
    if (it != impl->banners.end()) it->second.visible = false;
}

void LocalAdNetwork::ShowMediationDebugger() {
    Journal({{"call", "show_mediation_debugger"}});
    // Press and Overlay look at an open ad first, so a debugger opened during an ad appears once
    // the ad closes.
    impl->debugger = AdOverlay::Screen::MediationDebugger;
}

void LocalAdNetwork::ShowCreativeDebugger() {
    Journal({{"call", "show_creative_debugger"}});
    impl->debugger = AdOverlay::Screen::CreativeDebugger;
}

// Runs in a fixed order: queued answers, initialisation, unit loads, the open ad, banners. An ad
// shown from a loaded listener is therefore displayed in the same pass.
void LocalAdNetwork::Update(float dt) {
    Impl& m = *impl;
    // Written as a negation so that NaN becomes 0 as well as negative values; a NaN would
    // otherwise stick in every timer it touched.
    if (!(dt >= 0)) dt = 0;
    std::vector<std::function<void()>> now;
    // Swapped out first, so an answer queued by a listener waits for the next frame and does not
    // change the list being walked.
    now.swap(m.nextFrame);
    for (auto& f : now) f();

    if (m.initializing) {
        m.initTimer -= dt;
        if (m.initTimer <= 0) {
            m.initializing = false;
            m.initialized = true;
            Journal({{"callback", "initialized"}, {"country_code", m.settings.countryCode}});
        }
    }

    for (auto& [id, u] : m.units) {
        if (u.state != Impl::LoadState::Loading) continue;
        u.timer -= dt;
        if (u.timer > 0) continue;
        FullScreenAdCallbacks& callbacks = m.CallbacksOf(*this, u.format);
        std::optional<AdErrorInfo> error;
        // When several test settings are on, offline wins, then loadFailures, then noFill. The
        // banner branch below uses the same order.
        if (m.settings.offline)
            error = AdErrorInfo{kAdErrorNoNetwork, "No network connection"};
        else if (m.settings.loadFailures)
            error = AdErrorInfo{kAdErrorNetwork, "Test load failure"};
        else if (m.settings.noFill)
            error = AdErrorInfo{kAdErrorNoFill, "No fill"};
        std::string unit = id;  // a listener may load other units, which grows the map
        if (error) {
            // Set before the callback, so a listener can call load again right away instead of
            // being ignored as busy.
            u.state = Impl::LoadState::Idle;
            Journal({{"callback", "load_failed"},
                     {"format", ToString(u.format)},
                     {"ad_unit_id", unit},
                     {"code", error->code},
                     {"message", error->message}});
            callbacks.loadFailed.Invoke(unit, *error);
        } else {
            // Also set before the callback, so the listener already sees the unit as ready and can
            // show it.
            u.state = Impl::LoadState::Ready;
            Journal({{"callback", "loaded"}, {"format", ToString(u.format)}, {"ad_unit_id", unit}});
            callbacks.loaded.Invoke(unit, m.Info(unit, u.format, ""));
        }
    }

    if (m.showing) {
        Impl::Showing& s = *m.showing;
        FullScreenAdCallbacks& callbacks = m.CallbacksOf(*this, s.format);
        // The first pass only reports the ad and adds no time. With a 2 second limit and frames of
        // 0.5 seconds, it is displayed in pass 1 and closes in pass 5.
        if (!s.displayed) {
            s.displayed = true;
            AdInfo info = m.Info(s.unit, s.format, s.placement);
            Journal({{"callback", "displayed"},
                     {"format", ToString(s.format)},
                     {"ad_unit_id", s.unit}});
            callbacks.displayed.Invoke(s.unit, info);
            // The displayed listener may have closed the ad, and then no revenue is reported.
            if (m.showing) {
                nlohmann::json r = InfoJson(info);
                r["callback"] = "revenue_paid";
                Journal(r);
                callbacks.revenuePaid.Invoke(s.unit, info);
            }
        } else {
            s.elapsed += dt;
            float close = m.CloseSeconds();
            if (close >= 0 && s.elapsed >= close) CloseShowing(*this, m, "timer");
        }
    }

    for (auto& [id, b] : m.banners) {
        // A copy only where listeners run, which may change the banners; none while one shows.
        std::string unit;
        Impl::Banner* shown = &b;
        if (!b.loaded) {
            unit = id;
            b.loadTimer -= dt;
            if (b.loadTimer > 0) continue;
            if (m.settings.offline || m.settings.noFill || m.settings.loadFailures) {
                AdErrorInfo e = m.settings.offline ? AdErrorInfo{kAdErrorNoNetwork, "No network"}
                                : m.settings.loadFailures
                                    ? AdErrorInfo{kAdErrorNetwork, "Test load failure"}
                                    : AdErrorInfo{kAdErrorNoFill, "No fill"};
                // Set before the callback, so a listener that creates the banner again replaces
                // this wait with its own fill time.
                b.loadTimer = kBannerRetrySeconds;  // banners retry by themselves
                Journal({{"callback", "load_failed"},
                         {"format", "banner"},
                         {"ad_unit_id", unit},
                         {"code", e.code},
                         {"message", e.message}});
                banner.loadFailed.Invoke(unit, e);
                continue;
            }
            b.loaded = true;
            // A newly loaded banner owes an impression, which is paid in the first pass that finds
            // it visible.
            b.impressionPaid = false;
            b.refreshTimer = m.settings.bannerRefreshSeconds;
            Journal({{"callback", "loaded"}, {"format", "banner"}, {"ad_unit_id", unit}});
            banner.loaded.Invoke(unit, m.Info(unit, AdFormat::Banner, ""));
            auto bit = m.banners.find(unit);
            if (bit == m.banners.end()) continue;
            shown = &bit->second;
        }
        Impl::Banner& bb = *shown;
        // `loaded` is tested again because the listener above may have called CreateBanner, which
        // clears it, or HideBanner.
        if (!bb.visible || !bb.loaded) continue;
        // The first visible pass pays at once and later ones wait for the refresh time. With a
        // refresh of 30 seconds, a banner kept on screen pays at 0, then about every 30 seconds.
        if (bb.impressionPaid) {
            bb.refreshTimer -= dt;
            if (bb.refreshTimer > 0) continue;
            // Starts from the full interval; time past the end of the last one is not carried
            // over.
            bb.refreshTimer = m.settings.bannerRefreshSeconds;
            bb.impressionPaid = false;
        }
        bb.impressionPaid = true;
        if (unit.empty()) unit = id;
        AdInfo info = m.Info(unit, AdFormat::Banner, "");
        nlohmann::json r = InfoJson(info);
        r["callback"] = "revenue_paid";
        Journal(r);
        banner.revenuePaid.Invoke(unit, info);
    }
}

// A banner does not count, since it leaves the game playable.
bool LocalAdNetwork::Covering() const {
    return impl->showing.has_value() || impl->debugger != AdOverlay::Screen::None;
}

// Tests from the top layer down: open ad, debugger, banner. The first two take every press, so
// nothing reaches the game beneath them. Width and height must be those given to Overlay, or the
// hit areas will not match the picture.
bool LocalAdNetwork::Press(float x, float y, int width, int height) {
    Impl& m = *impl;
    AdOverlayLayout l = AdOverlayLayout::For(width, height);
    if (m.showing) {
        if (l.closeButton.Contains(x, y)) {
            // Closing early is allowed; CloseShowing decides whether a reward is due.
            CloseShowing(*this, m, "close_control");
        } else {
            Impl::Showing& s = *m.showing;
            AdInfo info = m.Info(s.unit, s.format, s.placement);
            Journal(
                {{"callback", "clicked"}, {"format", ToString(s.format)}, {"ad_unit_id", s.unit}});
            m.CallbacksOf(*this, s.format).clicked.Invoke(s.unit, info);
        }
        return true;
    }
    if (m.debugger != AdOverlay::Screen::None) {
        if (l.closeButton.Contains(x, y)) {
            Journal({{"event", "debugger_closed"}});
            m.debugger = AdOverlay::Screen::None;
        }
        return true;
    }
    for (auto& [id, b] : m.banners) {
        if (!b.visible || !b.loaded || !l.banner.Contains(x, y)) continue;
        // The listener gets a copy of the id, and the loop ends right after it, so changes it
        // makes to the banners do no harm here.
        std::string unit = id;
        Journal({{"callback", "clicked"}, {"format", "banner"}, {"ad_unit_id", unit}});
        banner.clicked.Invoke(unit, m.Info(unit, AdFormat::Banner, ""));
        return true;
    }
    return false;
}

AdOverlay LocalAdNetwork::Overlay(int width, int height) const {
    AdOverlay o;
    Overlay(width, height, o);
    return o;
}

// Rebuilds the whole overlay from the current state and changes nothing in the network, so it can
// be called at any time between Updates.
void LocalAdNetwork::Overlay(int width, int height, AdOverlay& o) const {
    const Impl& m = *impl;
    AdOverlayLayout l = AdOverlayLayout::For(width, height);
    {
        // The text buffers are moved out, emptied and put back around the reset. clear() keeps
        // their capacity, while assigning a fresh AdOverlay alone would drop it each frame.
        std::string text = std::move(o.bannerText);
        std::vector<std::string> lines = std::move(o.lines);
        text.clear();
        lines.clear();
        o = AdOverlay{};
        o.bannerText = std::move(text);
        o.lines = std::move(lines);
    }
    o.fullScreen = l.fullScreen;
    o.closeButton = l.closeButton;
    o.bannerRect = l.banner;
    // Only the first visible, loaded banner in id order is drawn, as there is room for one.
    for (auto& [id, b] : m.banners)
        if (b.visible && b.loaded) {
            o.bannerVisible = true;
            o.bannerColor = b.color;
            if (b.position == BannerPosition::TopCenter) o.bannerRect.y = 0;
            o.bannerText.append("TEST BANNER  ").append(id);
            break;
        }
    // An open ad hides the debugger, in the same order that Press uses.
    if (m.showing) {
        const Impl::Showing& s = *m.showing;
        o.screen = s.format == AdFormat::Rewarded ? AdOverlay::Screen::Rewarded
                                                  : AdOverlay::Screen::Interstitial;
        o.lines.push_back(s.format == AdFormat::Rewarded ? "TEST REWARDED AD"
                                                         : "TEST INTERSTITIAL AD");
        o.lines.push_back(m.settings.adNetworkName);
        o.lines.push_back("unit " + s.unit);
        if (!s.placement.empty()) o.lines.push_back("placement " + s.placement);
        // Same threshold as in CloseShowing, so the text changes at the moment when closing begins
        // to give the reward.
        if (s.format == AdFormat::Rewarded)
            o.lines.push_back(s.elapsed >= m.settings.rewardSeconds ? "reward earned"
                                                                    : "watch to earn the reward");
        o.lines.push_back("tap X to close");
    } else if (m.debugger == AdOverlay::Screen::MediationDebugger) {
        o.screen = m.debugger;
        o.lines.push_back("MEDIATION DEBUGGER");
        o.lines.push_back(std::string("sdk key ") + (m.keySet ? "set" : "missing"));
        o.lines.push_back(std::string("initialized ") + (m.initialized ? "yes" : "no"));
        // Shows a dash until initialisation is done, matching CountryCode, which returns nothing
        // until then.
        o.lines.push_back("country " + (m.initialized ? m.settings.countryCode : std::string("-")));
        o.lines.push_back("network " + m.settings.adNetworkName);
        for (auto& [id, u] : m.units)
            o.lines.push_back(fmt::format("{} {}: {}", ToString(u.format), id,
                                          u.state == Impl::LoadState::Ready     ? "ready"
                                          : u.state == Impl::LoadState::Loading ? "loading"
                                                                                : "idle"));
        for (auto& [id, b] : m.banners)
            o.lines.push_back(fmt::format("banner {}: {}{}", id, b.loaded ? "loaded" : "loading",
                                          b.visible ? ", shown" : ""));
    } else if (m.debugger == AdOverlay::Screen::CreativeDebugger) {
        o.screen = m.debugger;
        o.lines.push_back("CREATIVE DEBUGGER");
        if (m.showing)
            o.lines.push_back("showing " + m.showing->unit);
        else
            o.lines.push_back("no ad on screen");
        o.lines.push_back("network " + m.settings.adNetworkName);
    }
}

}  // namespace wm
