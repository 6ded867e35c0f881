/*
 * Opens the window with its GL context, feeds its sizes to `Screen`, and shows each rendered image
 * scaled into it at the wanted pace. At most one display is open at a time, and a file-level
 * pointer tracks it. `Present` and `CaptureWindow` share one drawing routine, and
 * `WindowPointToScreen` reverses the same fit, so pictures, screenshots and pointer positions
 * agree on where the image lies.
 */
#include "engine/render/display.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/gpu.h"
#include "engine/render/screen.h"

namespace wm {
using namespace wm::glfn;

namespace {
// Not owning: set at the end of a successful `Open`, cleared by the destructor of that same
// display.
Display* current = nullptr;

}  // namespace

// The smaller of the two ratios wins, so the whole image is visible. A 100x100 image in a 300x200
// drawable gets scale 2, becomes 200x200 and sits at x = 50. Sizes are raised to at least 1, which
// keeps the divisions here and in callers valid.
ImageRect FitImage(int imageW, int imageH, int drawableW, int drawableH) {
    imageW = std::max(1, imageW);
    imageH = std::max(1, imageH);
    double s = std::min(double(drawableW) / imageW, double(drawableH) / imageH);
    ImageRect r;
    r.width = std::max(1, int(imageW * s + 0.5));
    r.height = std::max(1, int(imageH * s + 0.5));
    // A render size of the window's own shape is rounded up by up to 4 pixels a side, which tilts
    // its shape by up to 4 / its short side; the bars that would leave are filled instead.
    double tilt = 4.0 / std::min(imageW, imageH);
    // Example: 540x960 in 1077x1920 scales to 1077x1915. The tilt is 4 / 540, allowing a gap of
    // about 15 pixels in height, so the 5 missing rows are filled by stretching to 1920.
    if (drawableW - r.width <= tilt * drawableW + 1) r.width = std::max(1, drawableW);
    if (drawableH - r.height <= tilt * drawableH + 1) r.height = std::max(1, drawableH);
    r.x = (drawableW - r.width) / 2;
    r.y = (drawableH - r.height) / 2;
    return r;
}

// With a 100x100 screen in a 300x200 window at density 1, the image starts at x = 50: a point at x
// = 50 gives 0, and one at x = 25, on the bar, gives -12.5.
Vector2 WindowPointToScreen(Vector2 p, int windowW, int windowH, int drawableW, int drawableH,
                            int screenW, int screenH) {
    // High-density displays: the window system counts points, the drawable pixels.
    float sx = p.x * float(drawableW) / float(std::max(1, windowW));
    float sy = p.y * float(drawableH) / float(std::max(1, windowH));
    ImageRect r = FitImage(screenW, screenH, drawableW, drawableH);
    return {(sx - float(r.x)) * float(screenW) / float(r.width),
            (sy - float(r.y)) * float(screenH) / float(r.height)};
}

struct Display::Impl {
    std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();
    // A value `Present` never computes, so its first call always sets the interval.
    int swapInterval = -2;
    gpu::ColorTarget windowCopy;  // the window's picture, for screenshots
    // The request last acted on, not the window's actual state.
    bool lastFullScreenRequest = false;
};

// Every early return destroys the half-built display, whose destructor copes with a missing
// window. `current` is set only after the last step that can fail, so a failed attempt does not
// block the next one.
std::unique_ptr<Display> Display::Open(const DisplayOptions& options, std::string& error) {
    if (current) {
        error = "a display is already open";
        return nullptr;
    }
    std::unique_ptr<Display> d(new Display());
    d->options = options;
    d->impl = std::make_unique<Impl>();
    WindowOptions w;
    w.width = options.width;
    w.height = options.height;
    w.title = options.title;
    w.offscreen = options.offscreen;
    w.desktopGl = options.desktopGl;
    w.watchAudioDevices = options.watchAudioDevices;
    d->win = Window::Open(w, error);
    if (!d->win) return nullptr;
    gl::SetIsEs(d->win->isGlEs());

    const char* missing = nullptr;
    // The GL calls below go through the entry points loaded here, so the version can be asked for
    // only afterwards.
    if (!gl::Load(&Window::GlProcAddress, missing)) {
        error = fmt::format("GL entry point {} is missing", missing ? missing : "?");
        return nullptr;
    }
    d->version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    current = d.get();
    d->RefreshScreenFacts();
    error.clear();
    Log::Infof("Display: {} ({}), {}x{}{}", d->version, d->win->driverName(), Screen::width(),
               Screen::height(), options.offscreen ? " offscreen" : "");
    return d;
}

// GL objects are released while the window and its context still exist; the window goes last.
// After a failed window opening there is nothing to release.
Display::~Display() {
    if (win) {
        impl->windowCopy.Release();
        gpu::Output().Release();
        gl::MarkContextLost();
        win.reset();
    }
    if (current == this) current = nullptr;
}

Display* Display::Current() {
    return current;
}

void Display::RefreshScreenFacts() {
    WindowMetrics m = win->Metrics();
    // Desktop convention where the system does not say, times the density.
    float dpi =
        m.dpi > 0 ? m.dpi : 96.0f * (m.width > 0 ? float(m.drawableWidth) / float(m.width) : 1.0f);
    // Without display data the drawable's own size at 60 Hz stands in.
    Resolution display{m.drawableWidth, m.drawableHeight, {60, 1}};
    if (m.displayWidth > 0) {
        display.width = m.displayWidth;
        display.height = m.displayHeight;
        if (m.refreshRate > 0) display.refreshRateRatio = {uint32_t(m.refreshRate), 1};
    }
    Screen::SetPlatformFacts(m.drawableWidth, m.drawableHeight, dpi, display);
}

int Display::windowWidth() const {
    return win->Size().drawableWidth;
}
int Display::windowHeight() const {
    return win->Size().drawableHeight;
}

bool Display::isFullScreen() const {
    return win->isFullScreen();
}

void Display::SetFullScreen(bool on) {
    // A phone's window is the screen already; the platform's own switch is the one it knows.
    if (win->SetFullScreen(on, options.followFullScreenRequests)) RefreshScreenFacts();
}

// Comparing with the last request rather than the window means a switch made by other means is not
// undone on the next call; only a changed request acts.
void Display::FollowFullScreenRequest() {
    if (options.followFullScreenRequests && Screen::resolutionSet() &&
        Screen::fullScreen() != impl->lastFullScreenRequest) {
        impl->lastFullScreenRequest = Screen::fullScreen();
        SetFullScreen(impl->lastFullScreenRequest);
    }
}

void Display::Finish() {
    glFinish();
}

namespace {
// The one picture of the window, for the screen and for screenshots alike.
void DrawWindowPicture(GLuint framebuffer, int dw, int dh) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, dw, dh);
    // A scissor rectangle left from rendering would cut both the clear, which paints the bars
    // black, and the blit.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gpu::FinalImage out = gpu::Final();
    if (out.ready) {
        ImageRect v = FitImage(out.width, out.height, dw, dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, out.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glBlitFramebuffer(0, 0, out.width, out.height, v.x, v.y, v.x + v.width, v.y + v.height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
}  // namespace

// Draws into a target of its own, since the window's back buffer is undefined after a swap. On an
// empty result both sizes are 0.
std::vector<unsigned char> Display::CaptureWindow(int& width, int& height) {
    width = height = 0;
    if (!gpu::Final().ready) return {};
    int dw = windowWidth(), dh = windowHeight();
    if (dw < 1 || dh < 1) return {};
    impl->windowCopy.Ensure(dw, dh);
    DrawWindowPicture(impl->windowCopy.framebuffer(), dw, dh);
    width = dw;
    height = dh;
    return gpu::ReadFramebuffer(impl->windowCopy.framebuffer(), dw, dh);
}

void Display::Present() {
    DrawWindowPicture(0, windowWidth(), windowHeight());

    int target = Application::targetFrameRate;
    // A target rate turns vsync off so that only the sleep below sets the pace, not two waits at
    // once.
    int interval = (options.vsync && target <= 0 && !options.offscreen) ? 1 : 0;
    if (interval != impl->swapInterval) {
        win->SetSwapInterval(interval);
        impl->swapInterval = interval;
    }
    win->SwapBuffers();

    if (options.pace && target > 0) {
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / target));
        // At 50 frames a second the period is 20 ms. With the last present at 100 and now at 112,
        // it sleeps until 120 and stores 120 rather than the wake-up time, so late wake-ups do not
        // add up. With now at 200 it stores 180, making the next frame due at 200.
        auto next = impl->lastPresent + period;
        auto now = std::chrono::steady_clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        // After a long stall start over instead of racing to catch up.
        impl->lastPresent = std::max(next, now - period);
    } else {
        impl->lastPresent = std::chrono::steady_clock::now();
    }
}

}  // namespace wm
