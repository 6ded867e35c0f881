/*
 * Passes timed vibrations to a device looked up at each call, and drops calls that follow the last
 * accepted one too closely. The shared instance is built on demand from a stored device source and
 * clock, which can be replaced. Standard exceptions from device calls end in the log.
 */
#include "framework/services/vibrator.h"

#include <chrono>
#include <exception>
#include <limits>
#include <memory>

#include "engine/core/log.h"
#include "engine/platform/sdk.h"

namespace Drumo {
namespace {

struct Shared {
    Vibrator::DeviceSource device;
    Vibrator::Clock clock;
    std::unique_ptr<Vibrator> instance;
};
Shared& shared() {
    static Shared s;
    return s;
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

wm::IVibration* PlatformDevice() {
    return &wm::Sdk::Vibration();
}

}  // namespace

// An empty source is replaced by one that returns null, since calling an empty std::function
// throws. Starting at minus infinity lets the first vibration through whatever the clock reads.
Vibrator::Vibrator(DeviceSource source, Clock clock)
    : Enabled(false),
      device(source ? std::move(source) : DeviceSource([] { return nullptr; })),
      clock(clock ? std::move(clock) : Clock(MonotonicSeconds)),
      lastFireTime(-std::numeric_limits<double>::infinity()) {
    wm::IVibration* d = device();
    try {
        Enabled = d && d->HasVibrator();
    } catch (const std::exception& e) {
        wm::Log::Exception(std::string("Vibrator: ") + e.what());
    }
}

Vibrator& Vibrator::Instance() {
    Shared& s = shared();
    if (!s.instance)
        s.instance = std::make_unique<Vibrator>(s.device ? s.device : PlatformDevice, s.clock);
    return *s.instance;
}

// Destroys the current instance, so references obtained from `Instance()` earlier must not be used
// afterwards.
void Vibrator::ResetInstanceForTesting(DeviceSource device, Clock clock) {
    Shared& s = shared();
    s.instance.reset();
    s.device = std::move(device);
    s.clock = std::move(clock);
}

void Vibrator::Vibrate(int milliseconds) {
    double now = clock();
    // After a call accepted at 1.0 s, one at 1.1 s is dropped and one at 1.125 s passes. Dropped
    // calls do not extend the wait, but an accepted call uses up the interval even when the device
    // is missing or fails.
    if (now - lastFireTime < MinimumInterval) return;
    lastFireTime = now;
    wm::IVibration* d = device();
    if (!d) return;
    // A phone's vibration call crosses into the platform, which may fail in its own way.
    try {
        d->Vibrate(milliseconds);
    } catch (const std::exception& e) {
        wm::Log::Exception(std::string("Vibrator: ") + e.what());
        if (OnError) OnError(e.what());
    }
}

}  // namespace Drumo
