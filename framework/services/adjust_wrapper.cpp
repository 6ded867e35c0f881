/*
 * Wraps the platform's attribution SDK for one component and holds the process-wide source of its
 * keys. `ManualStart` must come first: it copies a key set into `adKeys`, starts the SDK and
 * reports the session, and the later senders take their event tokens from that copy. Level,
 * session and engagement events are bare tokens, while analytics events and user properties share
 * one generic token and carry their content as callback parameters. In the other direction, the
 * SDK's attribution callback replaces the stored record and logs it.
 */
#include "framework/services/adjust_wrapper.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/sdk.h"

namespace Drumo::HyperCasual {

using wm::Log;

namespace {
// A function-local static is built on first use, so a source can be set even from another file's
// static initialiser without depending on initialisation order.
AttributionKeySource& KeySource() {
    static AttributionKeySource source;
    return source;
}
}  // namespace

void SetAttributionKeySource(AttributionKeySource source) {
    KeySource() = std::move(source);
}

bool HasAttributionKeySource() {
    return bool(KeySource());
}

// Runs the source anew on each call and keeps no copy here; a wrapper holds on to the result
// itself.
AttributionKeys InstantiateAttributionKeys() {
    return KeySource() ? KeySource()() : AttributionKeys{};
}

// Overwrites every shared field, so nothing from an earlier attribution survives. The install
// referrer lies outside this record, and `AttributionInfo::From` copies it separately.
void AttributionRecord::FillFrom(const wm::AttributionData& d) {
    AdId = d.adid;
    Network = d.network;
    AdGroup = d.adgroup;
    Campaign = d.campaign;
    Creative = d.creative;
    ClickLabel = d.clickLabel;
    TrackerName = d.trackerName;
    TrackerToken = d.trackerToken;
    CostType = d.costType;
    CostAmount = d.costAmount;
    CostCurrency = d.costCurrency;
}

namespace {
void TextLine(std::string& s, const char* name, const std::string& value) {
    s += fmt::format("\t{}: {}\n", name, value);
}
}  // namespace

std::string AttributionRecord::SharedText() const {
    std::string s = "[AttributeionInfo]\n";
    TextLine(s, "AdId", AdId);
    TextLine(s, "Network", Network);
    TextLine(s, "AdGroup", AdGroup);
    TextLine(s, "Campaign", Campaign);
    TextLine(s, "Creative", Creative);
    TextLine(s, "ClickLabel", ClickLabel);
    TextLine(s, "TrackerName", TrackerName);
    TextLine(s, "TrackerToken", TrackerToken);
    TextLine(s, "CostType", CostType);
    // An absent cost gives an empty value, which keeps it distinct from a reported cost of 0.
    TextLine(s, "CostAmount", CostAmount ? fmt::format("{}", *CostAmount) : std::string());
    TextLine(s, "CostCurrency", CostCurrency);
    return s;
}

AdjustWrapper::AttributionInfo AdjustWrapper::AttributionInfo::From(const wm::AttributionData& d) {
    AttributionInfo a;
    a.FillFrom(d);
    a.FbInstallReferrer = d.fbInstallReferrer;
    return a;
}

std::string AdjustWrapper::AttributionInfo::ToString() const {
    std::string s = SharedText();
    TextLine(s, "FbInstallReferrer", FbInstallReferrer);
    return s;
}

// NaN and the infinities are spelled out first because fmt would write "nan" and "inf". Finite
// values keep all trailing zeros: 0.5 becomes "0.500000000000000000".
std::string AdjustWrapper::FormatF18(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{:.18f}", value);
}

void AdjustWrapper::Awake() {
    scene().GetSubsystem<wm::SdkPump>();  // the SDK's callbacks come through it
}

void AdjustWrapper::VisitFields(wm::FieldVisitor& v) {
    v("engagementEventInterval", engagementEventInterval);
}

// Without a key source it logs an error and returns before touching the SDK. `adKeys` then stays
// empty, so the plain token events send nothing.
void AdjustWrapper::ManualStart() {
    if (!HasAttributionKeySource()) {
        Log::Error("AdjustWrapper: no attribution key source is set; the SDK is not started");
        return;
    }
    // The keys are stored before the SDK starts because the config and the session event below
    // both read them.
    adKeys = InstantiateAttributionKeys();
    wm::AttributionConfig config;
    config.appToken = adKeys.adjustAppToken;
    config.environment = "production";
    config.needsCost = true;
    // Like a message to this object: nothing happens once it is gone.
    wm::Ref<AdjustWrapper> self(this);
    config.attributionChanged = [self](const wm::AttributionData& a) {
        if (self) self->OnAttributionChanged(a);
    };
    wm::Sdk::Attribution().Start(config);
    // Sent only after `Start`, so that the SDK already has its app token and environment.
    SendEvent(adKeys.adjustSessionStartEventToken);
}

// Adds up frame time and sends at most one engagement event per call, even after a very long
// frame.
void AdjustWrapper::ManualUpdate() {
    time += wm::Time::deltaTime;
    if (time >= engagementEventInterval) {
        SendEvent(adKeys.adjustEngagementEventToken);
        // Subtracting the interval instead of resetting to 0 carries the overshoot on, so the
        // average pace holds. With an interval of 30, a time of 30.02 sends the event and leaves
        // 0.02 towards the next.
        time -= engagementEventInterval;
    }
}

void AdjustWrapper::OnMaxSdkInitialized() {
    wm::Sdk::Attribution().CheckForNewAttStatus();
}

void AdjustWrapper::CheckNewAttStatus() {
    wm::Sdk::Attribution().CheckForNewAttStatus();
    Log::Info("Adjust.checkForNewAttStatus() called.");
}

// Keys that were not supplied are empty strings, so this one check turns off the session,
// engagement and level events that have no token.
void AdjustWrapper::SendEvent(const std::string& token) {
    if (token.empty()) return;
    wm::Sdk::Attribution().TrackEvent(wm::AttributionEvent(token));
}

// All analytics events share one token, so the receiver tells them apart by the "event_name"
// parameter. For example, LevelStart with an Index parameter of 3 is sent with event_name
// "level_start", the adid and index "3".
void AdjustWrapper::SendEvent(const Analytics::Event& data) {
    wm::IAttribution& sdk = wm::Sdk::Attribution();
    wm::AttributionEvent e(adKeys.adjustGenericEventToken);
    std::string name;
    switch (data.Type) {
        case Analytics::EventType::AppOpen:
            name = "app_open";
            break;
        case Analytics::EventType::LevelStart:
            name = "level_start";
            break;
        case Analytics::EventType::LevelEnd:
            name = "level_end";
            break;
        case Analytics::EventType::Custom:
            // A custom event without a name is still sent, with an empty "event_name".
            name = data.CustomName.value_or("");
            break;
    }
    e.AddCallbackParameter("event_name", name);
    e.AddCallbackParameter("adid", sdk.GetAdid());
    for (const Analytics::Param& p : data.Parameters) {
        // The two predefined parameter types have fixed keys, and a custom one brings its own
        // name.
        std::string key = p.Type == Analytics::ParamType::LevelName ? "level_name"
                          : p.Type == Analytics::ParamType::Index   ? "index"
                          : p.Type == Analytics::ParamType::Custom  ? p.CustomName
                                                                    : std::string();
        // A parameter with no key could not be identified by the receiver, so it is dropped and
        // the rest of the event still goes out.
        if (key.empty()) continue;
        std::string value;
        switch (p.ValueType) {
            case Analytics::ValueType::String:
                value = p.StringValue;
                break;
            case Analytics::ValueType::Float:
                value = FormatF18(p.FloatValue);
                break;
            case Analytics::ValueType::Int:
                value = std::to_string(p.IntValue);
                break;
        }
        e.AddCallbackParameter(std::move(key), std::move(value));
    }
    sdk.TrackEvent(e);
}

// User properties travel as an ordinary generic event under a fixed name, with each pair as one
// callback parameter beside "event_name" and "adid".
void AdjustWrapper::SendUserProperty(const Analytics::UserProperty& data) {
    wm::IAttribution& sdk = wm::Sdk::Attribution();
    wm::AttributionEvent e(adKeys.adjustGenericEventToken);
    e.AddCallbackParameter("event_name", "user_properties");
    e.AddCallbackParameter("adid", sdk.GetAdid());
    for (auto& [k, v] : data.Pairs) e.AddCallbackParameter(k, v);
    sdk.TrackEvent(e);
}

void AdjustWrapper::SendPurchaseEvent(double revenue, const std::string& currencyCode) {
    wm::AttributionEvent e(adKeys.adjustPurchaseEventToken);
    e.SetRevenue(revenue, currencyCode);
    wm::Sdk::Attribution().TrackEvent(e);
}

// The currency is fixed and nothing is converted, so `revenue` must already be in US dollars.
void AdjustWrapper::SendMaxRevenueEvent(double revenue, const std::string& networkName,
                                        const std::string& adUnitId, const std::string& placement) {
    wm::AdRevenueReport r;
    r.source = "applovin_max_sdk";
    r.revenue = revenue;
    r.currency = "USD";
    r.network = networkName;
    r.adUnit = adUnitId;
    r.placement = placement;
    wm::Sdk::Attribution().TrackAdRevenue(r);
}

void AdjustWrapper::OnLevelStart() {
    SendEvent(adKeys.adjustLevelStartEventToken);
}

// A loop is reported in addition to the level end, not instead of it, and in that order.
void AdjustWrapper::OnLevelEnd(bool justLooped) {
    SendEvent(adKeys.adjustLevelEndEventToken);
    if (justLooped) SendEvent(adKeys.adjustLevelLoopEventToken);
}

// `attribution` has no value until the first callback; each later one replaces the whole record.
void AdjustWrapper::OnAttributionChanged(const wm::AttributionData& a) {
    attribution = AttributionInfo::From(a);
    Log::Info(attribution->ToString());
}

}  // namespace Drumo::HyperCasual
