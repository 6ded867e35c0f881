#pragma once
// The GL context of the tests that draw.

#include <string>

#include "engine/render/display.h"

namespace wm::test {

/// The display the tests opened, reachable to the leak check.
inline Display* keptOffscreenDisplay = nullptr;

/// Opens an offscreen display of the default size unless one is open, and keeps it for the whole
/// program: every test draws into the same context, and Mesa does not give back all that a closed
/// one took. Why none could be opened; empty when one is open.
inline std::string KeepOffscreenDisplay() {
    std::string error;
    if (Display::Current()) return error;
    DisplayOptions options;
    options.offscreen = true;
    keptOffscreenDisplay = Display::Open(options, error).release();
    return error;
}

}  // namespace wm::test
