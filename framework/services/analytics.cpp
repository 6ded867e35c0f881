/*
 * Queues analytics events and passes each one to two sinks, the analytics SDK and the attribution
 * wrapper. The AddEvent overloads append to one queue and then call TrySend, which holds
 * everything back until an analytics wrapper is set and no longer initialising. It then sends the
 * user properties and drains the queue in order. Revenue and purchase reports also call the
 * attribution wrapper directly, outside the queue. FirebaseWrapper turns a queued event into SDK
 * parameters, and its two atomic flags tell TrySend when to begin and whether the SDK can be used.
 */
#include "framework/services/analytics.h"

#include <exception>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/sdk.h"
#include "framework/services/adjust_wrapper.h"

namespace Drumo::HyperCasual {

using wm::Log;

// Walks the UTF-8 text by lead bytes and adds up what each character would take in UTF-16: two
// units for a four-byte sequence, one for the rest. With maxUnits 2, "a" followed by an emoji
// gives 1 unit, then 1 + 2 > 2 stops the loop, so only "a" is kept. A byte that cannot start a
// sequence counts as one unit by itself.
std::string CutToUtf16Units(std::string text, size_t maxUnits) {
    size_t units = 0, i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t bytes = c < 0x80           ? 1
                       : (c >> 5) == 0x6  ? 2
                       : (c >> 4) == 0xE  ? 3
                       : (c >> 3) == 0x1E ? 4
                                          : 1;
        if (i + bytes > text.size()) bytes = 1;  // a cut sequence counts byte by byte
        size_t need = bytes == 4 ? 2 : 1;
        if (units + need > maxUnits) break;
        units += need;
        i += bytes;
    }
    // The loop never moves i past the end, so this can only shorten the text.
    text.resize(i);
    return text;
}

namespace {
// Applies to string values only; event names, parameter names and user properties are not cut.
std::string CutValue(std::string s) {
    return CutToUtf16Units(std::move(s), Analytics::kMaxStringLength);
}
}  // namespace

Analytics::Param::Param(ParamType type, int64_t value)
    : Type(type), ValueType(Analytics::ValueType::Int), IntValue(value) {}
Analytics::Param::Param(ParamType type, double value)
    : Type(type), ValueType(Analytics::ValueType::Float), FloatValue(value) {}
// The null test has to come before the std::string is built, because constructing one from a null
// pointer is undefined.
Analytics::Param::Param(ParamType type, const char* value)
    : Param(type, std::string(value ? value : "")) {}
Analytics::Param::Param(ParamType type, std::string value)
    : Type(type),
      ValueType(Analytics::ValueType::String),
      StringValue(CutValue(std::move(value))) {}
// The custom-name constructors delegate, and a delegating constructor can't initialise other
// members, so the name is assigned in the body.
Analytics::Param::Param(std::string customName, int64_t value) : Param(ParamType::Custom, value) {
    CustomName = std::move(customName);
}
Analytics::Param::Param(std::string customName, double value) : Param(ParamType::Custom, value) {
    CustomName = std::move(customName);
}
Analytics::Param::Param(std::string customName, const char* value)
    : Param(ParamType::Custom, value) {
    CustomName = std::move(customName);
}
Analytics::Param::Param(std::string customName, std::string value)
    : Param(ParamType::Custom, std::move(value)) {
    CustomName = std::move(customName);
}

Analytics::Event::Event(std::string customName, std::vector<Param> parameters)
    : Type(EventType::Custom),
      CustomName(std::move(customName)),
      Parameters(std::move(parameters)) {}
Analytics::Event::Event(EventType type, std::vector<Param> parameters)
    : Type(type), Parameters(std::move(parameters)) {}

Analytics::Analytics(wm::Ref<AdjustWrapper> adjust) : adjust(adjust) {}

void Analytics::SetFirebase(std::shared_ptr<IFirebaseWrapper> f) {
    firebase = std::move(f);
}

// Works before SetFirebase too: both events then stay queued, and SetFirebase itself sends
// nothing, so they leave at the next TrySend after it.
void Analytics::Initialize(bool firstOpen) {
    Param version("version", wm::Application::version());
    if (firstOpen) AddEvent("zu_first_open", {version});
    AddEvent("zu_session_start", {version});
}

void Analytics::AddEvent(EventType eventType, std::vector<Param> parameters) {
    eventQueue.emplace_back(eventType, std::move(parameters));
    TrySend();
}

void Analytics::AddEvent(std::string customEventName, std::vector<Param> parameters) {
    eventQueue.emplace_back(std::move(customEventName), std::move(parameters));
    TrySend();
}

// The name is kept only for Custom; for the built-in types it is dropped and CustomName stays
// unset.
void Analytics::AddEvent(EventType eventType, std::string customEventName,
                         std::vector<Param> parameters) {
    Event e(eventType, std::move(parameters));
    if (eventType == EventType::Custom) e.CustomName = std::move(customEventName);
    eventQueue.push_back(std::move(e));
    TrySend();
}

AdjustWrapper* Analytics::Adjust() const {
    return adjust.Get();
}

void Analytics::AddErrorEvent(std::string message) {
    AddEvent("zu_error", {Param("arg", std::move(message))});
}

// The queued event may wait for the analytics wrapper, but the direct report goes out at once. The
// attribution wrapper can therefore see the revenue report before the "zu_revenue" event.
void Analytics::AddRevenueEvent(const std::string& userPlacement, double revenue,
                                const std::string& networkName, const std::string& adUnitId,
                                const std::string& maxPlacement) {
    AddEvent("zu_revenue", {Param("placement", userPlacement), Param("revenue", revenue)});
    if (adjust) adjust->SendMaxRevenueEvent(revenue, networkName, adUnitId, maxPlacement);
}

void Analytics::AddPurchaseEvent(const PurchaseItem& item) {
    AddEvent("zu_purchase", {Param("id", item.id), Param("price", item.price),
                             Param("currency", item.currencyCode)});
    // Sent at once like the ad revenue, in addition to the queued "zu_purchase" event that reaches
    // the same wrapper later.
    if (adjust) adjust->SendPurchaseEvent(item.price, item.currencyCode);
    Log::Infof("PurchaseEvent: {} {} {} {}", item.id, item.price, item.currencyCode,
               item.priceText);
}

void Analytics::SetUserProperty(UserProperty properties) {
    userProperty = std::move(properties);
    TrySend();
}

void Analytics::TrySend() {
    // Without a wrapper, or while it initialises, the queue just grows. A dummy wrapper passes
    // this test because it never initialises, so its events still reach the attribution wrapper.
    // The sending flag stops a sink that logs an event from starting a second, nested loop.
    if (!firebase || firebase->Initializing() || sending) return;
    sending = true;
    if (userProperty && !userPropertySentFlag) SendUserProperty(*userProperty);
    while (!eventQueue.empty()) {
        // Taken off the queue before it is sent, so a failed event is not tried again. The loop
        // tests the queue anew each time and so also picks up events added during a send.
        Event e = std::move(eventQueue.front());
        eventQueue.pop_front();
        SendEvent(e);
    }
    // Reset only here, so an exception leaving the loop would block all later sending. That is why
    // both send methods catch what the sinks throw.
    sending = false;
}

// Uses firebase without a null test; TrySend, its only caller, has already made that test.
void Analytics::SendEvent(const Event& e) {
    // One sink failing must not keep the event from the other.
    try {
        if (firebase->Ready()) firebase->SendEvent(e);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("Analytics.SendEvent: ") + ex.what());
    }
    try {
        if (adjust) adjust->SendEvent(e);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("Analytics.SendEvent: ") + ex.what());
    }
}

void Analytics::SendUserProperty(const UserProperty& p) {
    try {
        if (firebase->Ready()) firebase->SendUserProperty(p);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("Analytics.SendUserProperty: ") + ex.what());
    }
    try {
        if (adjust) adjust->SendUserProperty(p);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("Analytics.SendUserProperty: ") + ex.what());
    }
    // Set whether or not a sink took the pairs, so a failure or an analytics wrapper that is not
    // ready leads to no second attempt.
    userPropertySentFlag = true;
}

// ---- FirebaseWrapper ----

FirebaseWrapper::FirebaseWrapper(bool isDummy, wm::IAnalyticsSdk* sdkIn) : sdk(sdkIn) {
    if (isDummy) return;
    // Must be set before the check starts. An answer that came first would clear the flag, and
    // setting it afterwards would hold the queue for good.
    flags->initializing = true;
    Sdk().CheckAndFixDependenciesAsync([f = flags](wm::DependencyStatus status) {
        // May run on the checking thread: only the flags and the log.
        try {
            Log::Info(fmt::format("FirebaseApp.CheckAndFixDependenciesAsync End: time={} Status={}",
                                  float(wm::Time::realtimeSinceStartupAsDouble()),
                                  wm::ToString(status)));
            // ready is set before initializing is cleared. In the other order TrySend could see
            // the start as finished but the wrapper as not ready, and drain the queue without the
            // analytics SDK getting the events.
            if (status == wm::DependencyStatus::Available)
                f->ready = true;
            else
                Log::Error(fmt::format("Firebase Dependencies error: {}", wm::ToString(status)));
            f->initializing = false;
        } catch (const std::exception& e) {
            Log::Exception(e.what());
            // Even a failed callback has to end the initialising state, or the queue would wait
            // for ever.
            f->initializing = false;
        }
    });
}

wm::IAnalyticsSdk& FirebaseWrapper::Sdk() const {
    return sdk ? *sdk : wm::Sdk::Analytics();
}

std::string FirebaseWrapper::EventName(const Analytics::Event& e) {
    switch (e.Type) {
        case Analytics::EventType::AppOpen:
            return "app_open";
        case Analytics::EventType::LevelStart:
            return "level_start";
        case Analytics::EventType::LevelEnd:
            return "level_end";
        case Analytics::EventType::Custom:
            return e.CustomName.value_or("");
    }
    // Reached only by a value outside the enum, for instance one cast from an integer.
    return {};
}

void FirebaseWrapper::SendEvent(const Analytics::Event& data) {
    try {
        auto t = data.Type;
        // An unknown type is dropped here, so it is never logged under an empty name.
        if (t != Analytics::EventType::AppOpen && t != Analytics::EventType::LevelStart &&
            t != Analytics::EventType::LevelEnd && t != Analytics::EventType::Custom)
            return;
        std::string name = EventName(data);
        if (data.Parameters.empty()) {
            Sdk().LogEvent(name);
            return;
        }
        std::vector<wm::AnalyticsParameter> params;
        params.reserve(data.Parameters.size());
        for (const Analytics::Param& p : data.Parameters) {
            wm::AnalyticsParameter out;
            // CustomName counts only for Custom parameters; the two built-in types have fixed
            // names.
            out.name = p.Type == Analytics::ParamType::LevelName ? "level_name"
                       : p.Type == Analytics::ParamType::Index   ? "index"
                                                                 : p.CustomName;
            // ValueType tells which of the three value fields was filled; the other two hold their
            // defaults.
            switch (p.ValueType) {
                case Analytics::ValueType::Int:
                    out.value = p.IntValue;
                    break;
                case Analytics::ValueType::Float:
                    out.value = p.FloatValue;
                    break;
                case Analytics::ValueType::String:
                    out.value = p.StringValue;
                    break;
            }
            params.push_back(std::move(out));
        }
        Sdk().LogEvent(name, params);
    } catch (const std::exception& e) {
        Log::Exception(std::string("FirebaseWrapper.SendEvent: ") + e.what());
    }
}

void FirebaseWrapper::SendUserProperty(const Analytics::UserProperty& data) {
    try {
        // The try encloses the whole loop, so an exception at one pair also skips the pairs after
        // it.
        for (auto& [k, v] : data.Pairs) Sdk().SetUserProperty(k, v);
    } catch (const std::exception& e) {
        Log::Exception(std::string("FirebaseWrapper.SendUserProperty: ") + e.what());
    }
}

}  // namespace Drumo::HyperCasual
