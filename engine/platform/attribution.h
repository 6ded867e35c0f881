#pragma once
// The mobile attribution SDK: start with the app token, token events with callback parameters and
// revenue, ad revenue, the device identifier, the app-tracking status check and the attribution
// callback. A phone build puts the vendor SDK behind this interface; `LocalAttribution` stands in.
//
// Every call on the main thread; the attribution callback arrives there too.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/services_settings.h"

namespace wm {

/// Which campaign brought the player.
struct AttributionData {
    std::string adid;
    std::string network;
    std::string adgroup;
    std::string campaign;
    std::string creative;
    std::string clickLabel;
    std::string trackerName;
    std::string trackerToken;
    std::string costType;
    std::optional<double> costAmount;
    std::string costCurrency;
    std::string fbInstallReferrer;
};

struct AttributionConfig {
    std::string appToken;
    /// "production" or "sandbox".
    std::string environment = "production";
    bool needsCost = false;
    /// Called on the main thread whenever the attribution becomes known or changes.
    std::function<void(const AttributionData&)> attributionChanged;
};

struct AttributionEvent {
    explicit AttributionEvent(std::string eventToken) : token(std::move(eventToken)) {}
    void AddCallbackParameter(std::string key, std::string value) {
        callbackParameters.emplace_back(std::move(key), std::move(value));
    }
    void SetRevenue(double amount, std::string currencyCode) {
        revenue = amount;
        currency = std::move(currencyCode);
    }
    std::string token;
    std::vector<std::pair<std::string, std::string>> callbackParameters;
    std::optional<double> revenue;
    std::string currency;
};

struct AdRevenueReport {
    std::string source;  // "applovin_max_sdk"
    double revenue = 0;
    std::string currency;
    std::string network;
    std::string adUnit;
    std::string placement;
};

class IAttribution {
public:
    virtual ~IAttribution() = default;
    virtual void Start(const AttributionConfig& config) = 0;
    virtual void TrackEvent(const AttributionEvent& event) = 0;
    virtual void TrackAdRevenue(const AdRevenueReport& report) = 0;
    /// The device identifier; empty until the SDK has started.
    virtual std::string GetAdid() const = 0;
    virtual void CheckForNewAttStatus() = 0;
    virtual void Update(float unscaledDeltaTime) {}
};

/// The local stand-in: a device identifier kept in sdk/attribution-device-id in the data folder,
/// a test attribution from the settings shortly after start, journal in sdk/attribution.jsonl.
/// Like the real SDK it refuses to start without an app token and then tracks nothing.
class LocalAttribution final : public IAttribution {
public:
    explicit LocalAttribution(const ServicesSettings& settings);
    ~LocalAttribution() override;
    void Start(const AttributionConfig& config) override;
    void TrackEvent(const AttributionEvent& event) override;
    void TrackAdRevenue(const AdRevenueReport& report) override;
    std::string GetAdid() const override;
    void CheckForNewAttStatus() override;
    void Update(float unscaledDeltaTime) override;

    bool started() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace wm
