/*
 * Holds the lists of registered subclasses by base type, and a key set read from a JSON file. A
 * game registers its subclass, Instantiate creates the first one registered, and ToAttributionKeys
 * takes the attribution values out of it. AdKeysFromFile reads its file once, in the constructor,
 * and the getters then look up the stored map.
 */
#include "framework/services/ad_keys.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"

namespace Drumo {

namespace detail {

std::vector<DerivativeEntry>& Derivatives(std::type_index base) {
    // Built on first use, so registration does not depend on the order of static initialisation. A
    // base asked for the first time gets an empty list.
    static std::unordered_map<std::type_index, std::vector<DerivativeEntry>> byBase;
    return byBase[base];
}

std::string ShortTypeName(const std::type_info& type) {
    std::string name = wm::ReadableTypeName(type.name());
    // The last "::" ends the namespace and +2 steps over it; a name without one is returned whole.
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace detail

// Must stay in step with the getters: a member not listed here is skipped when the file is read,
// and its getter then returns none.
const std::vector<std::string_view>& AdKeys::KeyNames() {
    static const std::vector<std::string_view> names = {
        "MaxSdkKey",
        "MaxInterstitialAdUnitId",
        "MaxRewardedAdUnitId",
        "MaxBannerAdUnitId",
        "AdjustAppToken",
        "AdjustEngagementEventToken",
        "AdjustGenericEventToken",
        "AdjustLevelEndEventToken",
        "AdjustLevelLoopEventToken",
        "AdjustLevelStartEventToken",
        "AdjustPurchaseEventToken",
        "AdjustSessionStartEventToken",
    };
    return names;
}

AdKeysFromFile::AdKeysFromFile(std::string_view resourcePath) {
    std::string path = wm::Resources::Resolve(resourcePath, {".json"});
    if (path.empty()) {
        wm::Log::Errorf("AdKeys: no key file {}.json under the asset root; every key is none",
                        resourcePath);
        return;
    }
    std::string text, error;
    nlohmann::json j;
    std::string shown = wm::Resources::DisplayPath(path);
    if (!wm::ReadTextFile(path, text, error)) {
        wm::Log::Error("AdKeys: " + error + "; every key is none");
        return;
    }
    // The parser's message quotes the text around the fault, which may be a key: left out.
    if (!wm::ParseJsonObject(text, shown, j, error) || !j.is_object()) {
        wm::Log::Errorf("AdKeys: {}: not a JSON object; every key is none", shown);
        return;
    }
    const auto& names = KeyNames();
    for (auto& [member, value] : j.items()) {
        // A bad member costs that key alone; the loop goes on with the next.
        if (std::find(names.begin(), names.end(), member) == names.end()) {
            wm::Log::Warningf("AdKeys: {}: \"{}\" is no key, skipped", shown, member);
        } else if (!value.is_string()) {
            wm::Log::Errorf("AdKeys: {}: \"{}\" is not a string; that key is none", shown, member);
        } else {
            // An empty string is stored as well, so Get can tell it from an absent member.
            keys[member] = value.get<std::string>();
        }
    }
}

std::optional<std::string> AdKeysFromFile::Get(std::string_view name) const {
    auto it = keys.find(name);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

}  // namespace Drumo

namespace Drumo::HyperCasual {

// Values go to the fields by position, so this order must follow the declaration of
// AttributionKeys.
AttributionKeys ToAttributionKeys(const AdKeys& k) {
    return {k.AdjustAppToken().value_or(""),
            k.AdjustEngagementEventToken().value_or(""),
            k.AdjustGenericEventToken().value_or(""),
            k.AdjustLevelEndEventToken().value_or(""),
            k.AdjustLevelLoopEventToken().value_or(""),
            k.AdjustLevelStartEventToken().value_or(""),
            k.AdjustPurchaseEventToken().value_or(""),
            k.AdjustSessionStartEventToken().value_or("")};
}

void UseAdKeysForAttribution() {
    // The key set is created when the source is called, so the subclass must be registered by
    // then.
    SetAttributionKeySource([] { return ToAttributionKeys(*AdKeys::Instantiate()); });
}

}  // namespace Drumo::HyperCasual
