#include "engine/render/display.h"

#include <SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/gpu.h"
#include "engine/render/screen.h"

namespace wm {
using namespace wm::glfn;

namespace {
Display* current = nullptr;

KeyCode ToKeyCode(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        default:
            return KeyCode::None;
    }
}

}  // namespace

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
    if (drawableW - r.width <= tilt * drawableW + 1) r.width = std::max(1, drawableW);
    if (drawableH - r.height <= tilt * drawableH + 1) r.height = std::max(1, drawableH);
    r.x = (drawableW - r.width) / 2;
    r.y = (drawableH - r.height) / 2;
    return r;
}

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
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();
    int swapInterval = -2;
    gpu::ColorTarget windowCopy;  // the window's picture, for screenshots
    bool lastFullScreenRequest = false;
    bool coveringDisplay = false;  // full screen as a borderless window over the display
    SDL_Rect windowed{0, 0, 1, 1};  // where the window was before
};

std::unique_ptr<Display> Display::Open(const DisplayOptions& options, std::string& error) {
    if (current) {
        error = "a display is already open";
        return nullptr;
    }
    std::unique_ptr<Display> d(new Display());
    d->options = options;
    d->impl = std::make_unique<Impl>();
    Impl& m = *d->impl;

    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = fmt::format("SDL video: {}", SDL_GetError());
        return nullptr;
    }
    // Keeps the GL library loaded for the rest of the process: Mesa leaks when SDL unloads it with
    // the last window, and the next Open would load it again anyway.
    static bool libraryLoaded = false;
    if (!libraryLoaded) libraryLoaded = SDL_GL_LoadLibrary(nullptr) == 0;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    flags |= options.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // ES 3.0 first (what phones have); desktop GL 3.3 core where there is no ES driver.
    struct Attempt {
        int profile, major, minor;
        bool es;
    } attempts[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true},
                    {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}};
    const char* api = SDL_getenv("WM_GL");
    bool desktopOnly = options.desktopGl || (api && SDL_strcmp(api, "core") == 0);
    for (const Attempt& a : attempts) {
        if (desktopOnly && a.es) continue;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        m.window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::max(1, options.width), std::max(1, options.height), flags);
        if (!m.window) {
            error = fmt::format("SDL window: {}", SDL_GetError());
            continue;
        }
        m.context = SDL_GL_CreateContext(m.window);
        if (m.context) {
            gl::SetIsEs(a.es);
            break;
        }
        error = fmt::format("GL context: {}", SDL_GetError());
        SDL_DestroyWindow(m.window);
        m.window = nullptr;
    }
    if (!m.context) return nullptr;  // destructor cleans up

    const char* missing = nullptr;
    if (!gl::Load(&SDL_GL_GetProcAddress, missing)) {
        error = fmt::format("GL entry point {} is missing", missing ? missing : "?");
        return nullptr;
    }
    d->version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    current = d.get();
    d->RefreshScreenFacts();
    error.clear();
    Log::Infof("Display: {} ({}), {}x{}{}", d->version, SDL_GetCurrentVideoDriver(),
               Screen::width(), Screen::height(), options.offscreen ? " offscreen" : "");
    return d;
}

Display::~Display() {
    if (impl->context) {
        impl->windowCopy.Release();
        gpu::Output().Release();
        gl::MarkContextLost();
        SDL_GL_DeleteContext(impl->context);
    }
    if (impl->window) SDL_DestroyWindow(impl->window);
    if (current == this) current = nullptr;
}

Display* Display::Current() {
    return current;
}

void Display::RefreshScreenFacts() {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(impl->window, &dw, &dh);
    SDL_GetWindowSize(impl->window, &ww, &wh);
    int index = std::max(0, SDL_GetWindowDisplayIndex(impl->window));
    float ddpi = 0;
    if (SDL_GetDisplayDPI(index, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0)
        ddpi =
            96.0f * (ww > 0 ? float(dw) / float(ww) : 1.0f);  // desktop convention, times density
    Resolution display{dw, dh, {60, 1}};
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        display.width = mode.w;
        display.height = mode.h;
        if (mode.refresh_rate > 0) display.refreshRateRatio = {uint32_t(mode.refresh_rate), 1};
    }
    Screen::SetPlatformFacts(dw, dh, ddpi, display);
}

int Display::windowWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return w;
}
int Display::windowHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return h;
}

bool Display::isFullScreen() const {
    return impl->coveringDisplay ||
           (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Display::SetFullScreen(bool on) {
    if (on == isFullScreen()) return;
    if (options.followFullScreenRequests) {
        // A phone's window is the screen already; the platform's own switch is the one it knows.
        SDL_SetWindowFullscreen(impl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (on) {
        // A borderless window over the whole display rather than the window system's full-screen
        // state: without a window manager that state is never granted, yet SDL then reports the
        // display's size as the window's and the picture is drawn too large for the window.
        SDL_GetWindowPosition(impl->window, &impl->windowed.x, &impl->windowed.y);
        SDL_GetWindowSize(impl->window, &impl->windowed.w, &impl->windowed.h);
        SDL_Rect bounds;
        int index = std::max(0, SDL_GetWindowDisplayIndex(impl->window));
        if (SDL_GetDisplayBounds(index, &bounds) != 0) return;
        impl->coveringDisplay = true;
        SDL_SetWindowBordered(impl->window, SDL_FALSE);
        SDL_SetWindowPosition(impl->window, bounds.x, bounds.y);
        SDL_SetWindowSize(impl->window, bounds.w, bounds.h);
        SDL_RaiseWindow(impl->window);
    } else {
        impl->coveringDisplay = false;
        SDL_SetWindowBordered(impl->window, SDL_TRUE);
        SDL_SetWindowSize(impl->window, impl->windowed.w, impl->windowed.h);
        SDL_SetWindowPosition(impl->window, impl->windowed.x, impl->windowed.y);
    }
    RefreshScreenFacts();
}

bool Display::PumpEvents() {
    bool keepRunning = true;
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(impl->window, &ww, &wh);
    SDL_GL_GetDrawableSize(impl->window, &dw, &dh);
    auto toScreen = [&](float px, float py) {
        return WindowPointToScreen({px, py}, ww, wh, dw, dh, Screen::width(), Screen::height());
    };
    using K = InputEvent::Kind;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent in;
        switch (e.type) {
            case SDL_QUIT:
                keepRunning = false;
                break;
            // Phone lifecycle: the services pause their clocks and save on these.
            case SDL_APP_LOWMEMORY:
                Application::NotifyLowMemory();
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                Application::SetPaused(true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                Application::SetPaused(false);
                break;
            case SDL_APP_TERMINATING:
                Application::Quit();
                keepRunning = false;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        RefreshScreenFacts();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        in.kind = K::Focus;
                        in.focus = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                        Input::QueueEvent(in);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        Application::SetPaused(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        Application::SetPaused(false);
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        keepRunning = false;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
                in.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
                in.id = e.button.button == SDL_BUTTON_LEFT    ? 0
                        : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                              : 2;
                in.position = toScreen(float(e.button.x), float(e.button.y));
                Input::QueueEvent(in);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                in.kind = K::MouseMove;
                in.position = toScreen(float(e.motion.x), float(e.motion.y));
                Input::QueueEvent(in);
                break;
            case SDL_MOUSEWHEEL:
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                in.kind = K::Scroll;
                in.scroll = {float(e.wheel.x), float(e.wheel.y)};
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) in.scroll = -in.scroll;
                Input::QueueEvent(in);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                Input::touchSupported = true;
                in.kind = e.type == SDL_FINGERDOWN ? K::TouchDown
                          : e.type == SDL_FINGERUP ? K::TouchUp
                                                   : K::TouchMove;
                in.id = int(e.tfinger.fingerId & 0x7fffffff);
                in.touchType = SDL_GetTouchDeviceType(e.tfinger.touchId) == SDL_TOUCH_DEVICE_DIRECT
                                   ? TouchType::Direct
                                   : TouchType::Indirect;
                in.position = toScreen(e.tfinger.x * float(ww), e.tfinger.y * float(wh));
                Input::QueueEvent(in);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode k = e.key.keysym.sym;
                bool down = e.type == SDL_KEYDOWN;
#ifndef __EMSCRIPTEN__
                if (down && k == SDLK_ESCAPE) keepRunning = false;  // a page is closed, not quit
#endif
                if (down && !e.key.repeat &&
                    (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))))
                    SetFullScreen(!isFullScreen());
                if (e.key.repeat) break;
                in.kind = down ? K::KeyDown : K::KeyUp;
                in.key = ToKeyCode(k);
                if (in.key != KeyCode::None) Input::QueueEvent(in);
                break;
            }
            default:
                break;
        }
    }
    if (options.followFullScreenRequests && Screen::resolutionSet() &&
        Screen::fullScreen() != impl->lastFullScreenRequest) {
        impl->lastFullScreenRequest = Screen::fullScreen();
        SetFullScreen(impl->lastFullScreenRequest);
    }
    return keepRunning;
}

void Display::Finish() {
    glFinish();
}

namespace {
// The one picture of the window, for the screen and for screenshots alike.
void DrawWindowPicture(GLuint framebuffer, int dw, int dh) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, dw, dh);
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
#ifndef __EMSCRIPTEN__
    // In a page the browser calls each frame at its display's rate; a swap interval there would
    // switch its loop to timers.
    int interval = (options.vsync && target <= 0 && !options.offscreen) ? 1 : 0;
    if (interval != impl->swapInterval) {
        SDL_GL_SetSwapInterval(interval);
        impl->swapInterval = interval;
    }
#endif
    SDL_GL_SwapWindow(impl->window);

    if (options.pace && target > 0) {
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / target));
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
