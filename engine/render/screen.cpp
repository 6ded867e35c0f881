/*
 * Keeps one process-wide record of window and display facts and answers size queries from it, with
 * a resolution set by the game taking precedence over the drawable size. Zero in setWidth and
 * setHeight means none is set. The three calls that change the record end by handing the current
 * height to Input, so its pointer space matches the render height.
 */
#include "engine/render/screen.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace wm {
namespace {

struct State {
    int drawableWidth = 540, drawableHeight = 960;
    int setWidth = 0, setHeight = 0;
    bool fullScreen = false;
    float dpi = 160;
    Resolution display{540, 960, {}};
} state;

void PublishPointerSpace() {
    Input::SetPointerSpaceHeight(Screen::height());
}

}  // namespace

int Screen::width() {
    return state.setWidth > 0 ? state.setWidth : state.drawableWidth;
}
int Screen::height() {
    return state.setHeight > 0 ? state.setHeight : state.drawableHeight;
}
int Screen::drawableWidth() {
    return state.drawableWidth;
}
int Screen::drawableHeight() {
    return state.drawableHeight;
}
float Screen::dpi() {
    return state.dpi;
}
bool Screen::fullScreen() {
    return state.fullScreen;
}
Resolution Screen::currentResolution() {
    return state.display;
}
bool Screen::resolutionSet() {
    return state.setWidth > 0;
}

void Screen::SetResolution(int w, int h, bool fullScreen) {
    constexpr int kMax = 8192;
    if (w < 1 || h < 1 || w > kMax || h > kMax)
        Log::Warningf("Screen.SetResolution: {}x{} clamped to [1, {}]", w, h, kMax);
    // The lower bound of 1 also keeps the size from reading as not set: 0 x 9000 becomes 1 x 8192.
    state.setWidth = std::clamp(w, 1, kMax);
    state.setHeight = std::clamp(h, 1, kMax);
    state.fullScreen = fullScreen;
    PublishPointerSpace();
}

void Screen::SetPlatformFacts(int drawableWidth, int drawableHeight, float dpi,
                              Resolution display) {
    state.drawableWidth = std::max(1, drawableWidth);
    state.drawableHeight = std::max(1, drawableHeight);
    // A dpi of zero or less keeps the last known value.
    if (dpi > 0) state.dpi = dpi;
    state.display = display;
    if (state.display.refreshRateRatio.numerator == 0) state.display.refreshRateRatio = {60, 1};
    PublishPointerSpace();
}

void Screen::Reset() {
    state = State{};
    PublishPointerSpace();
}

}  // namespace wm
