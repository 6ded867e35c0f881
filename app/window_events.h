#pragma once
// The window's news as the program answers it: closing the window or Escape quits, F11 or
// Alt+Enter switches full screen, a phone's life cycle pauses the clocks, a sound output plugged
// in is opened; pointer, finger, key and focus events go on to the input, their positions turned
// from window points into screen pixels.

namespace wm {
class Display;
}

namespace wm::app {

/// Everything the window reported since the last frame; false when the player asked to quit.
bool AnswerWindowEvents(Display& display);

}  // namespace wm::app
