#pragma once
// Screen facts the game and the services read. `width`/`height` are the internal render size:
// the window's drawable size until `SetResolution` fixes it, then scaled to the window. The
// resolution controller keeps the render size of the window's shape (see `drawableWidth`).

#include <cstdint>

namespace wm {

struct RefreshRate {
    uint32_t numerator = 60;
    uint32_t denominator = 1;
    double value() const { return denominator ? double(numerator) / double(denominator) : 0.0; }
};

struct Resolution {
    int width = 0;
    int height = 0;
    RefreshRate refreshRateRatio;
};

class Screen {
public:
    static int width();
    static int height();
    /// The window's drawable size in pixels (on a phone, the screen), whatever the render size.
    static int drawableWidth();
    static int drawableHeight();
    /// Dots per inch of the display (a density-based estimate where the platform gives none).
    static float dpi();
    static bool fullScreen();
    /// The display's mode: its pixel size and refresh rate.
    static Resolution currentResolution();

    /// Sets the internal render size (clamped to [1, 8192]); the image is scaled to the window.
    static void SetResolution(int width, int height, bool fullScreen);
    static bool resolutionSet();

    /// Platform layer: the window's drawable size and the display facts.
    static void SetPlatformFacts(int drawableWidth, int drawableHeight, float dpi,
                                 Resolution display);
    /// Back to the start values: 540 x 960, 160 dpi, 60 Hz, no resolution set.
    static void Reset();
};

}  // namespace wm
