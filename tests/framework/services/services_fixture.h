#pragma once
// A scene with the SDK pump, a fresh data folder and preferences store, the local stand-ins, and
// a key set for the attribution wrappers.

#include "engine/assets/assets.h"
#include "engine/assets/player_prefs.h"
#include "engine/assets/resources.h"
#include "engine/core/core.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/analytics.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/scalability_ad_wrapper.h"
#include "tests/engine/platform/jsonl.h"

namespace Drumo::HyperCasual::testing {

// The tokens all differ, which is what lets the helpers tell a generic event from the others.
inline AttributionKeys TestKeys() {
    AttributionKeys k;
    k.adjustAppToken = "app0token0ab";
    k.adjustEngagementEventToken = "eng001";
    k.adjustGenericEventToken = "gen001";
    k.adjustLevelEndEventToken = "end001";
    k.adjustLevelLoopEventToken = "loop01";
    k.adjustLevelStartEventToken = "start1";
    k.adjustSessionStartEventToken = "sess01";
    return k;
}

class ServicesFixture : public wm::testing::SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        wm::RegisterAssetTypes();
        RegisterAttributionTypes();
        wm::Time::Reset();
        wm::PlayerPrefs::Open(dir);
        keys = TestKeys();
        // Returns a copy of the member at each call, so a test that edits `keys` after set-up
        // changes what the next call gets.
        SetAttributionKeySource([this] { return keys; });
        scene = std::make_unique<wm::Scene>();
        // Listening starts only now, so lines logged earlier in set-up are not in `logs`.
        logId =
            wm::Log::AddListener([this](wm::LogLevel level, std::string_view m, std::string_view) {
                logs.push_back({level, std::string(m)});
            });
    }
    void TearDown() override {
        // Removed before the scene is destroyed, so lines logged during its destruction are not
        // recorded.
        wm::Log::RemoveListener(logId);
        scene.reset();
        SetAttributionKeySource(nullptr);
        wm::PlayerPrefs::DeleteAll();
        SdkFixture::TearDown();
    }
    // The scene owns the component; the pointer must not be used after TearDown resets the scene.
    AdjustWrapper* MakeAdjust() {
        return scene->CreateGameObject("Adjust")->AddComponent<AdjustWrapper>();
    }
    /// Frames of 0.05 s.
    void Frames(double seconds) { scene->Run(seconds, 0.05); }
    bool Logged(wm::LogLevel level, const std::string& text) const {
        for (auto& [l, m] : logs)
            if (l == level && m.find(text) != std::string::npos) return true;
        return false;
    }
    /// Names of the analytics SDK's events, in order.
    std::vector<std::string> AnalyticsEvents() {
        std::vector<std::string> out;
        for (auto& j : Journal("analytics"))
            if (j["call"] == "log_event") out.push_back(j["name"]);
        return out;
    }
    /// The generic attribution events' "event_name", in order.
    std::vector<std::string> GenericEvents() {
        std::vector<std::string> out;
        // The name is taken by position, from the first callback parameter, without checking its
        // key. An event that put another parameter first would yield the wrong text.
        for (auto& j : wm::testing::Records("attribution", "call", "track_event"))
            if (j["event_token"] == keys.adjustGenericEventToken)
                out.push_back(j["callback_parameters"][0]["value"]);
        return out;
    }
    /// The generic attribution events, whole.
    std::vector<nlohmann::json> GenericRecords() {
        std::vector<nlohmann::json> out;
        for (auto& j : wm::testing::Records("attribution", "call", "track_event"))
            if (j["event_token"] == keys.adjustGenericEventToken) out.push_back(j);
        return out;
    }
    /// Token events other than the generic one, in order.
    std::vector<std::string> TokenEvents() {
        std::vector<std::string> out;
        for (auto& j : wm::testing::Records("attribution", "call", "track_event"))
            if (j["event_token"] != keys.adjustGenericEventToken) out.push_back(j["event_token"]);
        return out;
    }

    AttributionKeys keys;
    std::unique_ptr<wm::Scene> scene;
    std::vector<std::pair<wm::LogLevel, std::string>> logs;
    int logId = 0;
};

}  // namespace Drumo::HyperCasual::testing
