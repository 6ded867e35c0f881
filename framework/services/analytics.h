#pragma once
// The services' one queue of analytics events and user properties. Every event goes to two sinks:
// the analytics SDK through an `IFirebaseWrapper`, and the attribution SDK through the
// `AdjustWrapper`. Events wait in the queue until the analytics wrapper has finished starting, so
// that nothing reported at start-up is lost. Main thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace wm {
class IAnalyticsSdk;
}

namespace Drumo::HyperCasual {

class AdjustWrapper;

/// Cuts `text` to its first `maxUnits` UTF-16 code units, at a character boundary (a character
/// that needs two units and would be split is dropped whole).
std::string CutToUtf16Units(std::string text, size_t maxUnits);

class Analytics {
public:
    enum class EventType : int32_t { AppOpen = 0, LevelStart = 1, LevelEnd = 2, Custom = 3 };
    enum class ParamType : int32_t { LevelName = 0, Index = 1, Custom = 2 };
    enum class ValueType : int32_t { Int = 0, Float = 1, String = 2 };

    /// Longest string value sent, in UTF-16 units.
    static constexpr size_t kMaxStringLength = 99;

    struct Param {
        Param(ParamType type, int64_t value);
        Param(ParamType type, int value) : Param(type, int64_t(value)) {}
        Param(ParamType type, double value);
        /// A null text is a missing string: it becomes "".
        Param(ParamType type, const char* value);
        Param(ParamType type, std::string value);
        Param(std::string customName, int64_t value);
        Param(std::string customName, int value) : Param(std::move(customName), int64_t(value)) {}
        Param(std::string customName, double value);
        Param(std::string customName, const char* value);
        Param(std::string customName, std::string value);

        ParamType Type = ParamType::Custom;
        Analytics::ValueType ValueType = Analytics::ValueType::Int;
        std::string CustomName;
        int64_t IntValue = 0;
        double FloatValue = 0;
        std::string StringValue;
    };

    struct Event {
        Event(std::string customName, std::vector<Param> parameters);
        Event(EventType type, std::vector<Param> parameters);

        EventType Type = EventType::Custom;
        /// Only for `Custom`.
        std::optional<std::string> CustomName;
        std::vector<Param> Parameters;
    };

    struct UserProperty {
        std::vector<std::pair<std::string, std::string>> Pairs;
    };

    /// What a purchase report carries; the store supplies it.
    struct PurchaseItem {
        std::string id;
        double price = 0;  // the store's decimal price
        std::string currencyCode;
        std::string priceText;  // as the store displays it
    };

    explicit Analytics(wm::Ref<AdjustWrapper> adjust);
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    void SetFirebase(std::shared_ptr<class IFirebaseWrapper> firebase);
    /// Queues the start events: "zu_first_open" when `firstOpen`, then "zu_session_start".
    void Initialize(bool firstOpen);

    void AddEvent(EventType eventType, std::vector<Param> parameters);
    void AddEvent(std::string customEventName, std::vector<Param> parameters);
    void AddEvent(EventType eventType, std::string customEventName, std::vector<Param> parameters);
    void AddErrorEvent(std::string message);
    void AddRevenueEvent(const std::string& userPlacement, double revenue,
                         const std::string& networkName, const std::string& adUnitId,
                         const std::string& maxPlacement);
    void AddPurchaseEvent(const PurchaseItem& item);
    /// Sent once per process: a later call replaces the pairs, which are then not sent again.
    void SetUserProperty(UserProperty properties);

    /// Sends the user properties, then every queued event in order, once the analytics wrapper
    /// exists and has finished initialising.
    void TrySend();
    void ManualUpdate() { TrySend(); }

    /// The attribution sink, or null.
    AdjustWrapper* Adjust() const;

    size_t queuedCount() const { return eventQueue.size(); }
    bool userPropertySent() const { return userPropertySentFlag; }

private:
    void SendEvent(const Event& e);
    void SendUserProperty(const UserProperty& p);

    std::deque<Event> eventQueue;
    std::optional<UserProperty> userProperty;
    bool userPropertySentFlag = false;
    wm::Ref<AdjustWrapper> adjust;
    std::shared_ptr<IFirebaseWrapper> firebase;
    bool sending = false;  // an event logged while sending waits for the loop already running
};

class IFirebaseWrapper {
public:
    virtual ~IFirebaseWrapper() = default;
    virtual bool Initializing() const = 0;
    virtual bool Ready() const = 0;
    virtual void SendEvent(const Analytics::Event& data) = 0;
    virtual void SendUserProperty(const Analytics::UserProperty& data) = 0;
};

/// The analytics SDK's wrapper. A dummy is never initialising and never ready; a real one checks
/// the SDK's dependencies, whose answer may come on another thread and only sets the two flags.
class FirebaseWrapper final : public IFirebaseWrapper {
public:
    /// `sdk` null: the platform's (`wm::Sdk::Analytics()`, looked up at every call).
    explicit FirebaseWrapper(bool isDummy, wm::IAnalyticsSdk* sdk = nullptr);
    bool Initializing() const override { return flags->initializing.load(); }
    bool Ready() const override { return flags->ready.load(); }
    void SendEvent(const Analytics::Event& data) override;
    void SendUserProperty(const Analytics::UserProperty& data) override;

    /// "app_open", "level_start", "level_end", the custom name; empty for other types.
    static std::string EventName(const Analytics::Event& e);

private:
    struct Flags {
        std::atomic<bool> initializing{false};
        std::atomic<bool> ready{false};
    };
    // Shared with the checking thread, which may answer after the wrapper is gone.
    std::shared_ptr<Flags> flags = std::make_shared<Flags>();
    wm::IAnalyticsSdk& Sdk() const;
    wm::IAnalyticsSdk* sdk;
};

}  // namespace Drumo::HyperCasual
