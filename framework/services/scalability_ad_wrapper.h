#pragma once
// A stand-alone attribution reporter: starts the attribution SDK by itself and sends only token
// events (session start, engagement, level start, end and loop).

#include <optional>
#include <string>

#include "engine/core/component.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/attribution_keys.h"

namespace wm {
struct AttributionData;
}

namespace Drumo::HyperCasual {

class ScalabilityAdWrapper final : public wm::Component {
public:
    enum class State : int32_t {
        NotStarted = 0,
        SdkInitializing = 1,
        SdkInitialized = 2,
        Error = 3
    };

    /// The attribution record without the install referrer.
    /// The shared record; its text stops after "CostCurrency".
    struct AttributionInfo : AttributionRecord {
        static AttributionInfo From(const wm::AttributionData& data) {
            AttributionInfo a;
            a.FillFrom(data);
            return a;
        }
        std::string ToString() const { return SharedText(); }
    };

    float engagementEventInterval = 30;

    void Awake() override;
    void Start() override;
    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

    /// Starts the SDK once; every other operation calls it first.
    void EnsureStarted();
    void OnLevelStart();
    void OnLevelEnd(bool justLooped);
    void SendAdjustEvent(const std::string& token);

    const std::optional<AttributionInfo>& Attribution() const { return attribution; }
    State state() const { return currentState; }

private:
    void OnAttributionChanged(const wm::AttributionData& a);
    std::optional<AttributionInfo> attribution;
    State currentState = State::NotStarted;
    AttributionKeys adKeys;
    float time = 0;
};

class ScalabilityAdWrapperLauncher final : public wm::Component {
public:
    static constexpr const char* kTemplatePath = "Drumo/HyperCasual/Prefabs/ScalabilityAdWrapper";
    void Start() override;
};

/// Registers the component types of this folder's attribution and analytics parts.
void RegisterAttributionTypes();

}  // namespace Drumo::HyperCasual
