#pragma once
// The game's keys for the ad mediation and attribution services. The values are configuration of
// the build, shipped in assets/Config/AdKeys.json; the services create this class through
// AdKeys::Instantiate once RegisterGameFlowTypes has registered it.

#include <optional>
#include <string>

#include "framework/services/ad_keys.h"

class AdKeysPrototype final : public Drumo::AdKeysFromFile {
public:
    /// Resource path of the key file, without its extension.
    static constexpr const char* kKeyFile = "Config/AdKeys";

    AdKeysPrototype() : AdKeysFromFile(kKeyFile) {}

    /// The game has no purchase event: this key stays none whatever the file holds.
    std::optional<std::string> AdjustPurchaseEventToken() const override {
        return AdKeys::AdjustPurchaseEventToken();
    }
};
