#pragma once
// The platform's in-app review flow, network reachability and device vibration.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/services_settings.h"

namespace wm {

enum class ReviewErrorCode { NoError, Unknown, ServiceNotAvailable, Canceled };
std::string_view ToString(ReviewErrorCode code);

/// Token of one granted review flow, handed from the request to the launch.
struct ReviewInfo {
    int id = 0;
};

class IReviewFlow {
public:
    virtual ~IReviewFlow() = default;
    /// `done` runs on the main thread with the error (NoError on success) and the flow to launch.
    virtual void RequestReviewFlow(std::function<void(ReviewErrorCode, ReviewInfo)> done) = 0;
    virtual void LaunchReviewFlow(ReviewInfo info, std::function<void(ReviewErrorCode)> done) = 0;
    virtual void Update(float unscaledDeltaTime) {}
};

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

class IReachability {
public:
    virtual ~IReachability() = default;
    virtual NetworkReachability Current() const = 0;
};

class IVibration {
public:
    virtual ~IVibration() = default;
    virtual bool HasVibrator() = 0;
    /// Returns at once; the device vibrates for `milliseconds`.
    virtual void Vibrate(int milliseconds) = 0;
};

/// Answers after the set time; failures as the settings say; journal in sdk/review.jsonl.
class LocalReviewFlow final : public IReviewFlow {
public:
    explicit LocalReviewFlow(const ServicesSettings& settings);
    ~LocalReviewFlow() override;
    void RequestReviewFlow(std::function<void(ReviewErrorCode, ReviewInfo)> done) override;
    void LaunchReviewFlow(ReviewInfo info, std::function<void(ReviewErrorCode)> done) override;
    void Update(float unscaledDeltaTime) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/// Offline in the settings: not reachable; otherwise the local network.
class LocalReachability final : public IReachability {
public:
    explicit LocalReachability(const ServicesSettings& settings) : offline(settings.offline) {}
    NetworkReachability Current() const override;

private:
    bool offline;
};

/// SDL haptics where the machine has a haptic device (never in headless runs); otherwise, or on
/// top, the vibration is logged and written to sdk/vibration.jsonl.
class LocalVibration final : public IVibration {
public:
    explicit LocalVibration(const ServicesSettings& settings);
    ~LocalVibration() override;
    bool HasVibrator() override;
    void Vibrate(int milliseconds) override;

private:
    void OpenDevice();
    bool simulate;
    bool opened = false;
    void* haptic = nullptr;  // SDL_Haptic
};

}  // namespace wm
