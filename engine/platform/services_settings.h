#pragma once
// How the local SDK stand-ins behave: for tests, and for a person who wants to see the game
// offline, without ads, with failing loads and the like. Read from services.json in the player's
// data folder or from the file given with --services.

#include <string>

#include "engine/core/fields.h"

namespace wm {

struct ServicesSettings {
    static constexpr const char* kFileName = "services.json";

    /// No network: reachability says so, ad loads fail at once, no attribution arrives.
    bool offline = false;

    // Ad network.
    bool noFill = false;           // every load ends without an ad
    bool loadFailures = false;     // every load fails with a network error
    bool displayFailures = false;  // every show fails
    bool adNeverCloses = false;    // a shown ad neither closes by itself nor reports its end
    std::string countryCode = "US";
    float adInitSeconds = 0.5f;  // until the ad SDK reports itself initialised
    float adFillSeconds = 1.0f;  // from a load request to its answer
    /// A full-screen ad closes by itself after this long; below 0: headless runs 2 s, windows
    /// only by a click on the close control.
    float adCloseSeconds = -1;
    float rewardSeconds = 1.0f;  // a rewarded ad closed sooner grants no reward
    double adRevenue = 0.002;    // revenue in USD of every impression
    std::string adNetworkName = "LocalTestNetwork";
    float bannerRefreshSeconds = 30;  // a new banner impression (and revenue) this often

    // Attribution.
    float attributionDelaySeconds = 1.0f;  // from start to the attribution callback
    std::string attributionNetwork = "Organic";
    std::string attributionCampaign;
    std::string attributionTrackerName = "Organic";
    std::string attributionTrackerToken = "local0";

    // Analytics.
    bool dependencyCheckFails = false;
    float dependencyCheckSeconds = 0.1f;  // frame time until the checking thread answers

    // Review flow.
    bool reviewRequestFails = false;
    bool reviewLaunchFails = false;
    float reviewSeconds = 0.3f;

    /// A device without haptics still reports a vibrator (vibrations are then only logged).
    bool simulateVibrator = false;

    void VisitFields(FieldVisitor& v);
};

/// Reads `path` strictly: a key that is not a setting, a value of the wrong kind or bad JSON fails
/// with `error` naming the file and the place, and `out` keeps its values.
[[nodiscard]] bool LoadServicesSettings(const std::string& path, ServicesSettings& out,
                                        std::string& error);

}  // namespace wm
