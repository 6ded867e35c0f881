#pragma once
// The attribution SDK's keys as the wrappers need them. The game's key set supplies them through
// the key source; empty means none, which switches the matching token event off.

#include <functional>
#include <string>

namespace Drumo::HyperCasual {

struct AttributionKeys {
    std::string adjustAppToken;
    std::string adjustEngagementEventToken;
    std::string adjustGenericEventToken;
    std::string adjustLevelEndEventToken;
    std::string adjustLevelLoopEventToken;
    std::string adjustLevelStartEventToken;
    std::string adjustPurchaseEventToken;
    std::string adjustSessionStartEventToken;
};

/// Called once by each wrapper when it starts, so that every start gets a fresh key set. Without a
/// source every key is empty.
using AttributionKeySource = std::function<AttributionKeys()>;
void SetAttributionKeySource(AttributionKeySource source);
/// False until the game has set a source: a wrapper then has no keys at all and must not start.
bool HasAttributionKeySource();
AttributionKeys InstantiateAttributionKeys();

}  // namespace Drumo::HyperCasual
