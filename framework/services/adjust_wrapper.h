#pragma once
// The attribution wrapper the services use: starts the attribution SDK with the game's keys, turns
// analytics events into generic attribution events, reports ad revenue and purchases, and keeps
// the install's attribution.

#include <optional>
#include <string>

#include "engine/core/component.h"
#include "framework/services/analytics.h"
#include "framework/services/attribution_keys.h"

namespace wm {
struct AttributionData;
}

namespace Drumo::HyperCasual {

/// What both wrappers' attribution records hold, in the order of their text form.
struct AttributionRecord {
    std::string AdId, Network, AdGroup, Campaign, Creative, ClickLabel, TrackerName, TrackerToken,
        CostType;
    std::optional<double> CostAmount;
    std::string CostCurrency;

protected:
    void FillFrom(const wm::AttributionData& data);
    /// "[AttributeionInfo]\n" and one "\tName: value\n" line per member above.
    std::string SharedText() const;
};

class AdjustWrapper final : public wm::Component {
public:
    struct AttributionInfo : AttributionRecord {
        std::string FbInstallReferrer;

        static AttributionInfo From(const wm::AttributionData& data);
        /// The shared text, then the install referrer's line.
        std::string ToString() const;
    };

    /// Seconds between two engagement events (scene data).
    float engagementEventInterval = 30;

    void Awake() override;
    void VisitFields(wm::FieldVisitor& v) override;

    void ManualStart();
    /// Engagement events on scaled time; only while the test kit owns the wrapper.
    void ManualUpdate();
    void OnMaxSdkInitialized();
    void CheckNewAttStatus();
    /// A token event; nothing for an empty token.
    void SendEvent(const std::string& token);
    /// The generic event carrying one analytics event.
    void SendEvent(const Analytics::Event& data);
    void SendUserProperty(const Analytics::UserProperty& data);
    void SendPurchaseEvent(double revenue, const std::string& currencyCode);
    void SendMaxRevenueEvent(double revenue, const std::string& networkName,
                             const std::string& adUnitId, const std::string& placement);
    void OnLevelStart();
    void OnLevelEnd(bool justLooped);
    /// The SDK's attribution callback (on the main thread).
    void OnAttributionChanged(const wm::AttributionData& attribution);

    const std::optional<AttributionInfo>& Attribution() const { return attribution; }
    const AttributionKeys& keys() const { return adKeys; }

    /// Value text of a float parameter: fixed point with 18 decimals.
    static std::string FormatF18(double value);

private:
    std::optional<AttributionInfo> attribution;
    AttributionKeys adKeys;
    float time = 0;
};

}  // namespace Drumo::HyperCasual
