#include "engine/platform/services_settings.h"

#include <nlohmann/json.hpp>

#include "engine/assets/json_fields.h"

namespace wm {

// These strings are the keys LoadServicesSettings knows, so a new setting has to be listed here
// before a file can set it.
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
    // All reading goes into a copy, which leaves the caller's values whole when a later field or
    // check fails.
    ServicesSettings read = out;
    JsonFieldReader reader(nullptr, nullptr);
    if (!reader.Read(root, path, "", [&](FieldVisitor& v) { read.VisitFields(v); })) {
        error = reader.error();
        return false;
    }
    // The range test is negated so that NaN fails it too. 0 and 3600 pass, -1 and 3601 do not.
    for (float* seconds :
         {&read.adInitSeconds, &read.adFillSeconds, &read.rewardSeconds, &read.bannerRefreshSeconds,
          &read.attributionDelaySeconds, &read.dependencyCheckSeconds, &read.reviewSeconds})
        if (!(*seconds >= 0 && *seconds <= 3600)) {
            error = path + ": times must lie between 0 and 3600 seconds";
            return false;
        }
    // Checked apart from the other times because a negative value has a meaning here: the default
    // of -1 passes, 3601 does not.
    if (!(read.adCloseSeconds <= 3600)) {
        error = path + ": adCloseSeconds must be at most 3600 seconds (below 0: the default)";
        return false;
    }
    if (!(read.adRevenue >= 0 && read.adRevenue < 1e6)) {
        error = path + ": adRevenue must lie between 0 and 1000000";
        return false;
    }
    out = std::move(read);
    return true;
}

}  // namespace wm
