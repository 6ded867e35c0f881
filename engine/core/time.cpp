/*
 * Measures wall-clock time from a steady clock origin and restores the shared static clocks to
 * their start values.
 */
#include "engine/core/time.h"

#include <chrono>

namespace wm {

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

float Time::realtimeSinceStartup() {
    return float(realtimeSinceStartupAsDouble());
}

double Time::realtimeSinceStartupAsDouble() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

// The wall clock is not touched: realtimeSinceStartup keeps counting from processStart across a
// reset.
void Time::Reset() {
    time = deltaTime = unscaledTime = unscaledDeltaTime = fixedTime = smoothDeltaTime = 0;
    timeAsDouble = unscaledTimeAsDouble = fixedTimeAsDouble = 0;
    fixedDeltaTime = fixedUnscaledDeltaTime = 0.02f;
    timeScale = 1;
    maximumDeltaTime = 1.0f / 3.0f;
    frameCount = 0;
    inFixedTimeStep = false;
}

}  // namespace wm
