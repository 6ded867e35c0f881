#pragma once
// Engine clocks. The frame loop writes them; everything else reads. In a fixed step `time` and
// `deltaTime` are that step's. Settable by game code: timeScale, fixedDeltaTime, maximumDeltaTime.
//
// The clocks are kept in double (`...AsDouble`): a float sum stops advancing after a few days of
// play. The float fields are views of them for the many readers that want float seconds.

#include <cstdint>

namespace wm {

struct Time {
    static inline float time = 0;  // game time, scaled
    static inline float deltaTime = 0;
    static inline float unscaledTime = 0;
    static inline float unscaledDeltaTime = 0;
    static inline float fixedTime = 0;
    static inline float fixedDeltaTime = 0.02f;
    static inline float fixedUnscaledDeltaTime = 0.02f;
    static inline float timeScale = 1;
    /// Most game time (after scaling) one frame may carry.
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline float smoothDeltaTime = 0;
    static inline double timeAsDouble = 0;
    static inline double unscaledTimeAsDouble = 0;
    static inline double fixedTimeAsDouble = 0;
    static inline int64_t frameCount = 0;
    static inline bool inFixedTimeStep = false;
    /// Wall-clock seconds since the process started.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    /// Resets every clock to its start value (a new scene in tests).
    static void Reset();
};

}  // namespace wm
