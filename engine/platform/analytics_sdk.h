#pragma once
// The mobile analytics SDK: an asynchronous dependency check, events with typed parameters, user
// properties. A phone build puts the vendor SDK behind this interface; `LocalAnalytics` stands in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/platform/services_settings.h"

namespace wm {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther
};
std::string_view ToString(DependencyStatus status);

struct AnalyticsParameter {
    std::string name;
    std::variant<int64_t, double, std::string> value;
};

class IAnalyticsSdk {
public:
    virtual ~IAnalyticsSdk() = default;
    /// `done` runs once, on another thread, when the check is over; it must only touch what is
    /// safe from there.
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name,
                          const std::vector<AnalyticsParameter>& parameters) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void Update(float unscaledDeltaTime) {}
};

/// The local stand-in: the check answers on its own thread once the set frame time has passed;
/// events and properties go to sdk/analytics.jsonl with their parameters in order and each value's
/// kind.
class LocalAnalytics final : public IAnalyticsSdk {
public:
    explicit LocalAnalytics(const ServicesSettings& settings);
    /// Waits for a check still running.
    ~LocalAnalytics() override;
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name,
                  const std::vector<AnalyticsParameter>& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void Update(float unscaledDeltaTime) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace wm
