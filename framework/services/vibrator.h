#pragma once
// Haptic feedback in two strengths. `Vibrator::Instance()` drives the platform's vibration device
// and keeps vibrations at least 0.125 s apart; SystemService adds the player's stored on/off
// switch. Main thread only.

#include <functional>
#include <string>

#include "engine/platform/device.h"

namespace Drumo {

/// What the services offer the game (SystemService implements it).
class IVibrator {
public:
    virtual ~IVibrator() = default;
    virtual bool HasVibrator() const = 0;
    virtual bool VibrationEnabled() const = 0;
    virtual void SetEnableVibration(bool enabled) = 0;
    virtual void VibrateWeak() = 0;
    virtual void VibrateStrong() = 0;
};

class Vibrator {
public:
    static constexpr double MinimumInterval = 0.125;  // seconds between two vibrations

    /// The device to use at each call (null: none). Asked anew each time, because the platform
    /// may replace its device.
    using DeviceSource = std::function<wm::IVibration*()>;
    /// Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    /// Without a clock, the process's monotonic clock.
    explicit Vibrator(DeviceSource device, Clock clock = {});

    /// Created on first use over the platform's device (`wm::Sdk::Vibration()`); lives for the
    /// process.
    static Vibrator& Instance();
    /// The next `Instance()` is created afresh over this device and clock; no device: the
    /// platform's again (tests).
    static void ResetInstanceForTesting(DeviceSource device = {}, Clock clock = {});

    /// Whether the device has a vibrator, asked once at creation.
    bool Enabled;
    int AndroidWeakDuration = 16;     // ms
    int AndroidStrongDuration = 125;  // ms
    /// Called with the message after a failing device call has been logged.
    std::function<void(const std::string&)> OnError;

    /// Both do nothing within `MinimumInterval` of the last vibration that fired.
    void VibrateWeak() { Vibrate(AndroidWeakDuration); }
    void VibrateStrong() { Vibrate(AndroidStrongDuration); }

private:
    void Vibrate(int milliseconds);

    DeviceSource device;
    Clock clock;
    double lastFireTime;
};

}  // namespace Drumo
