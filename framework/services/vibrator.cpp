#include "framework/services/vibrator.h"

#include <chrono>
#include <limits>

#include "engine/core/log.h"

namespace Drumo {
namespace {

struct Platform {
    std::shared_ptr<VibrationDevice> device;
    Vibrator::Clock clock;
    std::unique_ptr<Vibrator> instance;
};
Platform& platform() {
    static Platform p;
    return p;
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Vibrator::Vibrator(std::shared_ptr<VibrationDevice> device, Clock clock)
    : Enabled(device && device->HasVibrator()),
      device(std::move(device)),
      clock(clock ? std::move(clock) : Clock(MonotonicSeconds)),
      lastFireTime(-std::numeric_limits<double>::infinity()) {}

Vibrator& Vibrator::Instance() {
    Platform& p = platform();
    if (!p.instance) p.instance = std::make_unique<Vibrator>(p.device, p.clock);
    return *p.instance;
}

void Vibrator::SetPlatformDevice(std::shared_ptr<VibrationDevice> device) {
    platform().device = std::move(device);
}

void Vibrator::ResetInstanceForTesting(std::shared_ptr<VibrationDevice> device, Clock clock) {
    Platform& p = platform();
    p.instance.reset();
    p.device = std::move(device);
    p.clock = std::move(clock);
}

void Vibrator::Vibrate(int milliseconds) {
    double now = clock();
    if (now - lastFireTime < MinimumInterval) return;
    lastFireTime = now;
    if (!device) return;
    std::string error;
    if (device->Vibrate(milliseconds, error)) return;
    wm::Log::Exception("Vibrator: " + error);
    if (OnError) OnError(error);
}

}  // namespace Drumo
