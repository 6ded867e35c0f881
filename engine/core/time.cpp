#include "engine/core/time.h"

#include <chrono>

namespace wm {

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

float Time::realtimeSinceStartup() {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - processStart).count();
}

void Time::Reset() {
    time = deltaTime = unscaledTime = unscaledDeltaTime = fixedTime = smoothDeltaTime = 0;
    fixedDeltaTime = fixedUnscaledDeltaTime = 0.02f;
    timeScale = 1;
    maximumDeltaTime = 1.0f / 3.0f;
    frameCount = 0;
    inFixedTimeStep = false;
}

}  // namespace wm
