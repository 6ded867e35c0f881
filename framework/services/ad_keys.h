#pragma once
// The keys of the ad mediation and attribution services. The reusable layer holds none: a game
// defines one subclass of AdKeys and registers it; the services create it at run time. Key
// values come from a file shipped with the game's assets, never from code, and are never logged.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/log.h"
#include "framework/services/attribution_keys.h"

namespace Drumo {

namespace detail {
struct DerivativeEntry {
    std::type_index type;
    std::function<void*()> create;  // a new Derived, as a pointer to the base
};
/// Per base type, in registration order.
std::vector<DerivativeEntry>& Derivatives(std::type_index base);
/// "AdKeys" for Drumo::AdKeys.
std::string ShortTypeName(const std::type_info& type);
}  // namespace detail

/// Makes `Derived` the subclass `InstantiateDerivative<Base>` finds. Call it from code that is
/// linked into the program (a game's type registration at start-up): a static registrar in a
/// library object file that nothing else references may be dropped by the linker. Registering a
/// type again changes nothing.
template <class Base, class Derived>
void RegisterDerivative() {
    static_assert(std::is_base_of_v<Base, Derived> && !std::is_same_v<Base, Derived>);
    auto& list = detail::Derivatives(typeid(Base));
    std::type_index type = typeid(Derived);
    if (std::any_of(list.begin(), list.end(), [&](auto& e) { return e.type == type; })) return;
    list.push_back({type, [] { return static_cast<void*>(static_cast<Base*>(new Derived())); }});
}

/// Forgets the subclasses registered for `Base` (tests).
template <class Base>
void ClearDerivativesForTesting() {
    detail::Derivatives(typeid(Base)).clear();
}

/// A new instance of the first subclass registered for T, or, with an error logged, of T itself.
template <class T>
std::unique_ptr<T> InstantiateDerivative() {
    const auto& list = detail::Derivatives(typeid(T));
    if (!list.empty()) return std::unique_ptr<T>(static_cast<T*>(list.front().create()));
    wm::Log::Error(detail::ShortTypeName(typeid(T)) + " の派生クラスが見当たりません。");
    return std::make_unique<T>();
}

/// The key set. Every key is none here; none or empty switches its feature off where the services
/// check for it.
class AdKeys {
public:
    virtual ~AdKeys() = default;

    virtual std::optional<std::string> MaxSdkKey() const { return std::nullopt; }
    virtual std::optional<std::string> MaxInterstitialAdUnitId() const { return std::nullopt; }
    virtual std::optional<std::string> MaxRewardedAdUnitId() const { return std::nullopt; }
    virtual std::optional<std::string> MaxBannerAdUnitId() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustAppToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustEngagementEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustGenericEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustLevelEndEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustLevelLoopEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustLevelStartEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustPurchaseEventToken() const { return std::nullopt; }
    virtual std::optional<std::string> AdjustSessionStartEventToken() const { return std::nullopt; }

    /// The registered subclass (`RegisterDerivative<AdKeys, ...>`); a new instance every call.
    static std::unique_ptr<AdKeys> Instantiate() { return InstantiateDerivative<AdKeys>(); }

    /// The twelve property names, in slot order: the member names of a key file.
    static const std::vector<std::string_view>& KeyNames();
};

/// A key set read from a JSON object of strings under the asset root, one member per key named
/// as the property ("MaxSdkKey": "..."). A member that is absent is none, "" is empty. A missing
/// or unreadable file, or a member that is not a string, is an error naming the file and the
/// member, never the value; what could not be read is none.
class AdKeysFromFile : public AdKeys {
public:
    /// `resourcePath` without extension: "Config/AdKeys" reads `<root>/Config/AdKeys.json`.
    explicit AdKeysFromFile(std::string_view resourcePath);

    std::optional<std::string> MaxSdkKey() const override { return Get("MaxSdkKey"); }
    std::optional<std::string> MaxInterstitialAdUnitId() const override {
        return Get("MaxInterstitialAdUnitId");
    }
    std::optional<std::string> MaxRewardedAdUnitId() const override {
        return Get("MaxRewardedAdUnitId");
    }
    std::optional<std::string> MaxBannerAdUnitId() const override {
        return Get("MaxBannerAdUnitId");
    }
    std::optional<std::string> AdjustAppToken() const override { return Get("AdjustAppToken"); }
    std::optional<std::string> AdjustEngagementEventToken() const override {
        return Get("AdjustEngagementEventToken");
    }
    std::optional<std::string> AdjustGenericEventToken() const override {
        return Get("AdjustGenericEventToken");
    }
    std::optional<std::string> AdjustLevelEndEventToken() const override {
        return Get("AdjustLevelEndEventToken");
    }
    std::optional<std::string> AdjustLevelLoopEventToken() const override {
        return Get("AdjustLevelLoopEventToken");
    }
    std::optional<std::string> AdjustLevelStartEventToken() const override {
        return Get("AdjustLevelStartEventToken");
    }
    std::optional<std::string> AdjustPurchaseEventToken() const override {
        return Get("AdjustPurchaseEventToken");
    }
    std::optional<std::string> AdjustSessionStartEventToken() const override {
        return Get("AdjustSessionStartEventToken");
    }

private:
    std::optional<std::string> Get(std::string_view name) const;
    std::map<std::string, std::string, std::less<>> keys;
};

}  // namespace Drumo

namespace Drumo::HyperCasual {

/// The attribution wrappers' share of a key set; none reads as empty.
AttributionKeys ToAttributionKeys(const AdKeys& keys);
/// Makes every attribution wrapper start with the keys of a new `AdKeys::Instantiate()`.
void UseAdKeysForAttribution();

}  // namespace Drumo::HyperCasual
