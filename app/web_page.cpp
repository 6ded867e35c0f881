/*
 * Counts the page's frames and sums their work time, printing one line after the first frame and a
 * summary at the run's end.
 */
#include "app/web_page.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>

namespace wm::app::WebPage {

namespace {
int64_t frames = 0;
double busyMs = 0;
double startMs = 0;
}  // namespace

void RunStarted() {
    startMs = emscripten_get_now();
}

void FrameDone(double milliseconds) {
    if (frames++ == 0) {
        // performance.now() counts from the start of the page's navigation.
        std::printf("page: first frame %.0f ms after the page began to load\n",
                    emscripten_get_now());
        std::fflush(stdout);
    }
    busyMs += milliseconds;
}

void RunEnded(int status) {
    double wallMs = emscripten_get_now() - startMs;
    // Work per frame is busyMs over the frame count, so 300 ms over 100 frames prints 3.00; with
    // no frames it prints zero.
    std::printf(
        "page: %lld frames in %.2f s, %.2f ms of work a frame; the run ended with status %d\n",
        static_cast<long long>(frames), wallMs / 1000.0, frames > 0 ? busyMs / double(frames) : 0.0,
        status);
    std::fflush(stdout);
}

}  // namespace wm::app::WebPage
