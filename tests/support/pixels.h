#pragma once
// A frame read back from the screen, for the tests that look at what was drawn.

#include <vector>

#include "engine/core/math.h"

namespace wm::test {

struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // rows from the top, as the read-back gives them
    /// Pixel from the bottom-left, as screen points count.
    Color At(int x, int y) const {
        const unsigned char* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }
    /// How many pixels of [x0, x1) x [y0, y1) are bright in red.
    int CountBright(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y).r > 0.5f;
        return n;
    }
};

}  // namespace wm::test
