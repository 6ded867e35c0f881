/*
 * Starts the attribution SDK once and reports session, engagement and level events to it by token.
 * The public calls go through EnsureStarted, so whichever comes first starts the SDK, and
 * currentState keeps later ones from repeating it. Update sends the engagement event at a fixed
 * interval of running time. The launcher creates the wrapper from a template when the scene has
 * none.
 */
#include "framework/services/scalability_ad_wrapper.h"

#include <fmt/format.h>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/sdk.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/cpi_test_kit.h"

namespace Drumo::HyperCasual {

using wm::Log;

void ScalabilityAdWrapper::Awake() {
    scene().GetSubsystem<wm::SdkPump>();
}

void ScalabilityAdWrapper::VisitFields(wm::FieldVisitor& v) {
    v("engagementEventInterval", engagementEventInterval);
}

void ScalabilityAdWrapper::Start() {
    EnsureStarted();
}

void ScalabilityAdWrapper::EnsureStarted() {
    if (currentState != State::NotStarted) return;
    if (!HasAttributionKeySource()) {
        // Once: a wrapper that cannot start does not try again at every call.
        currentState = State::Error;
        wm::Log::Error(
            "ScalabilityAdWrapper: no attribution key source is set; the SDK is not started");
        return;
    }
    // Left NotStarted before the SDK is touched, so a call that comes back into EnsureStarted
    // returns at once.
    currentState = State::SdkInitializing;
    adKeys = InstantiateAttributionKeys();
    wm::AttributionConfig config;
    config.appToken = adKeys.adjustAppToken;
    config.environment = "production";
    config.needsCost = true;
    // The SDK keeps the callback, possibly longer than this component lives, hence a checked
    // reference instead of a bare this.
    wm::Ref<ScalabilityAdWrapper> self(this);
    config.attributionChanged = [self](const wm::AttributionData& a) {
        if (self) self->OnAttributionChanged(a);
    };
    wm::Sdk::Attribution().Start(config);
    currentState = State::SdkInitialized;
    // Needs the state set above: SendAdjustEvent calls EnsureStarted again, which must find the
    // start done.
    SendAdjustEvent(adKeys.adjustSessionStartEventToken);
}

void ScalabilityAdWrapper::Update() {
    EnsureStarted();
    // The clamp keeps a long pause from counting as running time.
    time += std::min(wm::Time::unscaledDeltaTime, wm::Time::maximumDeltaTime);
    if (time >= engagementEventInterval) {
        SendAdjustEvent(adKeys.adjustEngagementEventToken);
        // Subtracting keeps the remainder: at 30.02 with an interval of 30, the next count starts
        // at 0.02 and the events do not drift.
        time -= engagementEventInterval;
    }
}

void ScalabilityAdWrapper::OnLevelStart() {
    EnsureStarted();
    SendAdjustEvent(adKeys.adjustLevelStartEventToken);
}

void ScalabilityAdWrapper::OnLevelEnd(bool justLooped) {
    EnsureStarted();
    SendAdjustEvent(adKeys.adjustLevelEndEventToken);
    if (justLooped) SendAdjustEvent(adKeys.adjustLevelLoopEventToken);
}

void ScalabilityAdWrapper::SendAdjustEvent(const std::string& token) {
    EnsureStarted();
    // An event without a token in the keys is skipped silently.
    if (token.empty()) return;
    wm::Sdk::Attribution().TrackEvent(wm::AttributionEvent(token));
}

void ScalabilityAdWrapper::OnAttributionChanged(const wm::AttributionData& d) {
    AttributionInfo a = AttributionInfo::From(d);
    attribution = a;
    Log::Info(a.ToString());
}

void ScalabilityAdWrapperLauncher::Start() {
    // Keeps a second launcher from creating a second wrapper, which would start the SDK again.
    if (scene().FindObjectOfType<ScalabilityAdWrapper>(true)) return;
    auto t = wm::Resources::Load<wm::Template>(kTemplatePath);
    if (!t) {
        Log::Error(std::string("ScalabilityAdWrapperLauncher: no template ") + kTemplatePath);
        return;
    }
    wm::Instantiate(*t);
}

void RegisterAttributionTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<AdjustWrapper>("AdjustWrapper");
    r.RegisterComponent<CpiTestKit>("CpiTestKit");
    r.RegisterComponent<CpiTestKitLauncher>("CpiTestKitLauncher");
    r.RegisterComponent<ScalabilityAdWrapper>("ScalabilityAdWrapper");
    r.RegisterComponent<ScalabilityAdWrapperLauncher>("ScalabilityAdWrapperLauncher");
}

}  // namespace Drumo::HyperCasual
