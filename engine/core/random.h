#pragma once
// Seedable random source with the same stream on every platform (xorshift128).

#include <cstdint>

#include "engine/core/math.h"

namespace wm {

class Random {
public:
    static void InitState(uint32_t seed);
    /// [min, max], both ends included.
    static float Range(float min, float max);
    /// [min, max), max excluded; returns min when max <= min.
    static int Range(int min, int max);
    /// [0, 1].
    static float value();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    static Vector2 insideUnitCircle();
    static Quaternion rotation();
    static uint32_t NextUInt();
};

}  // namespace wm
