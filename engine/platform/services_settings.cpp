/*
 * Binds settings fields to JSON keys and loads them from a file all or nothing. The text is read,
 * parsed as one object and visited onto a copy of the caller's settings; the numbers in that copy
 * are then checked, and only a copy that passes replaces the caller's. The first step that fails
 * ends the load with its message in `error`.
 */
#include "engine/platform/services_settings.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/assets/json_fields.h"

namespace wm {

// Each string is the key looked up in the file, so a field left out here cannot be set from one,
// and renaming a key makes files that use the old one fail.
void ServicesSettings::VisitFields(FieldVisitor& v) {
    v("offline", offline);
    v("noFill", noFill);
    v("loadFailures", loadFailures);
    v("displayFailures", displayFailures);
    v("adNeverCloses", adNeverCloses);
    v("countryCode", countryCode);
    v("adInitSeconds", adInitSeconds);
    v("adFillSeconds", adFillSeconds);
    v("adCloseSeconds", adCloseSeconds);
    v("rewardSeconds", rewardSeconds);
    v("adRevenue", adRevenue);
    v("adNetworkName", adNetworkName);
    v("bannerRefreshSeconds", bannerRefreshSeconds);
    v("attributionDelaySeconds", attributionDelaySeconds);
    v("attributionNetwork", attributionNetwork);
    v("attributionCampaign", attributionCampaign);
    v("attributionTrackerName", attributionTrackerName);
    v("attributionTrackerToken", attributionTrackerToken);
    v("dependencyCheckFails", dependencyCheckFails);
    v("dependencyCheckSeconds", dependencyCheckSeconds);
    v("reviewRequestFails", reviewRequestFails);
    v("reviewLaunchFails", reviewLaunchFails);
    v("reviewSeconds", reviewSeconds);
    v("simulateVibrator", simulateVibrator);
}

bool LoadServicesSettings(const std::string& path, ServicesSettings& out, std::string& error) {
    std::string text;
    if (!ReadTextFile(path, text, error)) return false;
    nlohmann::json root;
    if (!ParseJsonObject(text, path, root, error)) return false;
    // Starting from the caller's values lets a file name just a few settings, and a failure
    // further down leaves `out` untouched.
    ServicesSettings read = out;
    JsonFieldReader reader(nullptr, nullptr);
    if (!reader.Read(root, path, "", [&](FieldVisitor& v) { read.VisitFields(v); })) {
        error = reader.error();
        return false;
    }
    // Each setting within what the stand-ins can run with; the error names the key.
    struct Range {
        const char* key;
        double value, low, high;
        const char* unit;
    };
    const Range ranges[] = {
        {"adInitSeconds", read.adInitSeconds, 0, 3600, " seconds"},
        {"adFillSeconds", read.adFillSeconds, 0, 3600, " seconds"},
        {"rewardSeconds", read.rewardSeconds, 0, 3600, " seconds"},
        // A banner paid every frame floods the revenue reports and the journals.
        {"bannerRefreshSeconds", read.bannerRefreshSeconds, 1, 3600, " seconds"},
        {"attributionDelaySeconds", read.attributionDelaySeconds, 0, 3600, " seconds"},
        {"dependencyCheckSeconds", read.dependencyCheckSeconds, 0, 3600, " seconds"},
        {"reviewSeconds", read.reviewSeconds, 0, 3600, " seconds"},
        {"adRevenue", read.adRevenue, 0, 1e6, " USD"},
    };
    // Both bounds are allowed: 0 and 3600 pass, 3600.5 does not. The test is negated so that NaN,
    // for which every comparison is false, is refused as well.
    for (const Range& r : ranges)
        if (!(r.value >= r.low && r.value <= r.high)) {
            error = fmt::format("{}: {} must lie between {} and {}{}, not {}", path, r.key, r.low,
                                r.high, r.unit, r.value);
            return false;
        }
    // Kept out of the table because it has no lower bound: -1 passes, 3601 and NaN fail.
    if (!(read.adCloseSeconds <= 3600)) {
        error = fmt::format(
            "{}: adCloseSeconds must be at most 3600 seconds (below 0: the default), not {}", path,
            read.adCloseSeconds);
        return false;
    }
    out = std::move(read);
    return true;
}

}  // namespace wm
