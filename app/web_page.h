#pragma once
// What the program tells the page it plays in (a browser build only): the run's start and end,
// and the time each frame took, for the page's first-frame and frame-time lines.

namespace wm::app::WebPage {

void RunStarted();
/// After each frame the browser ran: the milliseconds the frame's work took.
void FrameDone(double milliseconds);
void RunEnded(int status);

}  // namespace wm::app::WebPage
