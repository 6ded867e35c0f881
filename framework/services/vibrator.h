#pragma once
// Haptic feedback in two strengths. `Vibrator::Instance()` drives the device and keeps vibrations
// at least 0.125 s apart; SystemService adds the player's stored on/off switch. Main thread only.

#include <functional>
#include <memory>
#include <string>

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

/// The device facility the platform layer provides.
class VibrationDevice {
public:
    virtual ~VibrationDevice() = default;
    virtual bool HasVibrator() = 0;
    /// False with `error` set when the device refused.
    virtual bool Vibrate(int milliseconds, std::string& error) = 0;
};

class Vibrator {
public:
    static constexpr double MinimumInterval = 0.125;  // seconds between two vibrations

    /// Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    /// Without a device there is no vibrator and vibrating does nothing. Without a clock, the
    /// process's monotonic clock.
    explicit Vibrator(std::shared_ptr<VibrationDevice> device, Clock clock = {});

    /// Created on first use with the device given to `SetPlatformDevice`; lives for the process.
    static Vibrator& Instance();
    /// Platform layer, before the first `Instance()`.
    static void SetPlatformDevice(std::shared_ptr<VibrationDevice> device);
    /// The next `Instance()` is created afresh, from this device and clock (tests).
    static void ResetInstanceForTesting(std::shared_ptr<VibrationDevice> device, Clock clock = {});

    /// Whether the device has a vibrator, asked once at creation.
    bool Enabled;
    int AndroidWeakDuration = 16;     // ms
    int AndroidStrongDuration = 125;  // ms
    /// Called with the message after a failed device call has been logged.
    std::function<void(const std::string&)> OnError;

    /// Both do nothing within `MinimumInterval` of the last vibration that fired.
    void VibrateWeak() { Vibrate(AndroidWeakDuration); }
    void VibrateStrong() { Vibrate(AndroidStrongDuration); }

private:
    void Vibrate(int milliseconds);

    std::shared_ptr<VibrationDevice> device;
    Clock clock;
    double lastFireTime;
};

}  // namespace Drumo
