/*
 * Opens one SDL window with a GL context, translates SDL's event queue into the engine's own
 * events, and answers questions about the window and its display. Open tries context kinds in turn
 * and registers the window only once a context exists; from then until its destruction a second
 * Open is refused. PumpEvents drains the queue into a vector kept in Impl, so a result lasts until
 * the next pump. Full screen has two forms, the window system's state or a borderless window over
 * the display, and the size query, event positions and window calls share units of points.
 */
#include "engine/window/window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>

namespace wm {

namespace {
// Does not own the window: the caller of Open does, and the destructor sets this back to null.
Window* current = nullptr;

// Letters, digits and function keys map by offset, which relies on both SDL's codes and the
// engine's enum running without gaps: SDLK_c is 2 past SDLK_a, so it gives KeyCode::A + 2, which
// is C. Inserting an entry inside one of those enum runs would shift the keys after it.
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
        // None makes PumpEvents drop the key event altogether.
        default:
            return KeyCode::None;
    }
}

}  // namespace

// Holds the SDL types so that the header needs no SDL include. The handles stay null until Open
// fills them, and the destructor tests each, so a half-opened window can be destroyed too.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool watchingAudio = false;
    bool coveringDisplay = false;   // full screen as a borderless window over the display
    SDL_Rect windowed{0, 0, 1, 1};  // where the window was before
    std::vector<WindowEvent> events;
};

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    if (current) {
        error = "a window is already open";
        return nullptr;
    }
    // From here on a failing return destroys this object, and its destructor releases whatever was
    // made so far.
    std::unique_ptr<Window> w(new Window());
    w->impl = std::make_unique<Impl>();
    Impl& m = *w->impl;

    // The hint has to come before the video subsystem starts, because SDL picks its driver there.
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = fmt::format("SDL video: {}", SDL_GetError());
        return nullptr;
    }
    // Keeps the GL library loaded for the rest of the process: Mesa leaks when SDL unloads it with
    // the last window, and the next Open would load it again anyway.
    static bool libraryLoaded = false;
    // A failed load leaves the flag false, so the next Open tries again.
    if (!libraryLoaded) libraryLoaded = SDL_GL_LoadLibrary(nullptr) == 0;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    flags |= options.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // ES 3.0 first (what phones have); desktop GL 3.3 core where there is no ES driver.
    struct Attempt {
        int profile, major, minor;
        bool es;
    } attempts[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true},
                    {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}};
    // Only the exact lower-case value counts; an unset variable gives null, which is tested before
    // the comparison.
    const char* api = SDL_getenv("WM_GL");
    bool desktopOnly = options.desktopGl || (api && SDL_strcmp(api, "core") == 0);
    // Every attempt makes a window of its own, since SDL reads the GL attributes when the window
    // is created. A window whose context fails is therefore destroyed before the next attempt.
    for (const Attempt& a : attempts) {
        if (desktopOnly && a.es) continue;
        // Clears what the previous attempt asked for, so that nothing from the ES request carries
        // over to the desktop one.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Asks for no depth bits in the window's own framebuffer.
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
            w->glEs = a.es;
            break;
        }
        error = fmt::format("GL context: {}", SDL_GetError());
        SDL_DestroyWindow(m.window);
        m.window = nullptr;
    }
    // Here `error` holds the message of the last attempt made.
    if (!m.context) return nullptr;  // destructor cleans up

    // SDL's audio only for its news of outputs plugged in later; the sound itself is OpenAL's.
    if (options.watchAudioDevices && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m.watchingAudio = true;
        // The outputs there already are announced at once; only later ones are news.
        SDL_FlushEvent(SDL_AUDIODEVICEADDED);
    }
    // Registered only after full success, so a failed Open leaves no current window and may be
    // repeated.
    current = w.get();
    // The ES attempt may have left a message although the desktop one then succeeded.
    error.clear();
    return w;
}

Window::~Window() {
    if (impl->watchingAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The context goes before the window it was made for.
    if (impl->context) SDL_GL_DeleteContext(impl->context);
    if (impl->window) SDL_DestroyWindow(impl->window);
    if (current == this) current = nullptr;
}

Window* Window::Current() {
    return current;
}

WindowSize Window::Size() const {
    WindowSize r;
    // On a high-density display the two sizes differ: at a scale of 2, a window 540 points wide
    // has a drawable 1080 pixels wide.
    SDL_GL_GetDrawableSize(impl->window, &r.drawableWidth, &r.drawableHeight);
    SDL_GetWindowSize(impl->window, &r.width, &r.height);
    return r;
}

WindowMetrics Window::Metrics() const {
    WindowMetrics r;
    // Assigns only the inherited size part and leaves the display fields at their "unknown" zeros
    // until the queries below succeed.
    static_cast<WindowSize&>(r) = Size();
    // SDL answers a negative index when it cannot tell the display; the first display is used
    // then.
    int index = std::max(0, SDL_GetWindowDisplayIndex(impl->window));
    float ddpi = 0;
    if (SDL_GetDisplayDPI(index, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) r.dpi = ddpi;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        r.displayWidth = mode.w;
        r.displayHeight = mode.h;
        r.refreshRate = std::max(0, mode.refresh_rate);
    }
    return r;
}

void Window::Resize(int width, int height) {
    SDL_SetWindowSize(impl->window, width, height);
}

bool Window::isFullScreen() const {
    // The borderless form is invisible to SDL's flags, hence the separate bool. The desktop
    // full-screen mask includes the plain full-screen bit, so a non-zero test matches either SDL
    // state.
    return impl->coveringDisplay ||
           (SDL_GetWindowFlags(impl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool Window::SetFullScreen(bool on, bool systemSwitch) {
    if (on == isFullScreen()) return false;
    SDL_Window* w = impl->window;
    if (systemSwitch) {
        SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (on) {
        // A borderless window over the whole display rather than the window system's full-screen
        // state: without a window manager that state is never granted, yet SDL then reports the
        // display's size as the window's and the picture is drawn too large for the window.
        SDL_GetWindowPosition(w, &impl->windowed.x, &impl->windowed.y);
        // Position and size are saved before the window is touched, since leaving full screen
        // restores exactly these.
        SDL_GetWindowSize(w, &impl->windowed.w, &impl->windowed.h);
        SDL_Rect bounds;
        int index = std::max(0, SDL_GetWindowDisplayIndex(w));
        // Returns before the flag or the window has changed, so a failure leaves the window as it
        // was.
        if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
        impl->coveringDisplay = true;
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowPosition(w, bounds.x, bounds.y);
        SDL_SetWindowSize(w, bounds.w, bounds.h);
        SDL_RaiseWindow(w);
    } else {
        impl->coveringDisplay = false;
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, impl->windowed.w, impl->windowed.h);
        SDL_SetWindowPosition(w, impl->windowed.x, impl->windowed.y);
    }
    return true;
}

const std::vector<WindowEvent>& Window::PumpEvents() {
    std::vector<WindowEvent>& out = impl->events;
    out.clear();
    // Fingers report fractions of the window; pointers count points.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(impl->window, &ww, &wh);
    using W = WindowEvent::Kind;
    using K = InputEvent::Kind;
    // For events that carry nothing but their kind; the input part keeps its defaults.
    auto happened = [&](W kind) { out.push_back({kind, {}, false}); };
    auto input = [&](const InputEvent& in, bool alt = false) {
        out.push_back({W::Input, in, alt});
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Fresh for each event, so fields a case does not set hold their defaults rather than the
        // previous event's values.
        InputEvent in;
        switch (e.type) {
            case SDL_QUIT:
                happened(W::QuitRequested);
                break;
            case SDL_APP_LOWMEMORY:
                happened(W::LowMemory);
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                happened(W::EnteringBackground);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                happened(W::EnteredForeground);
                break;
            case SDL_APP_TERMINATING:
                happened(W::Terminating);
                break;
            case SDL_AUDIODEVICEADDED:
                // Capture devices such as microphones are announced by the same event and are not
                // outputs.
                if (impl->watchingAudio && !e.adevice.iscapture) happened(W::AudioDeviceAdded);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    // SDL can send both of these for one change, so a single resize may yield two
                    // Resized events.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        happened(W::Resized);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Focus travels as input, in order with the keys and pointers around it.
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        in.kind = K::Focus;
                        in.focus = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                        input(in);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        happened(W::Minimized);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        happened(W::Restored);
                        break;
                    // Closing the last window also makes SDL send SDL_QUIT, so one close can
                    // request quitting twice.
                    case SDL_WINDOWEVENT_CLOSE:
                        happened(W::QuitRequested);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
                in.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
                // Left is 0 and right is 1; the middle button and any extra ones share 2.
                in.id = e.button.button == SDL_BUTTON_LEFT    ? 0
                        : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                              : 2;
                in.position = {float(e.button.x), float(e.button.y)};
                input(in);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                in.kind = K::MouseMove;
                in.position = {float(e.motion.x), float(e.motion.y)};
                input(in);
                break;
            case SDL_MOUSEWHEEL:
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                in.kind = K::Scroll;
                in.scroll = {float(e.wheel.x), float(e.wheel.y)};
                // With a flipped wheel direction SDL reports opposite signs; negating gives the
                // usual sense back, so a y of -1 becomes 1.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) in.scroll = -in.scroll;
                input(in);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                in.kind = e.type == SDL_FINGERDOWN ? K::TouchDown
                          : e.type == SDL_FINGERUP ? K::TouchUp
                                                   : K::TouchMove;
                // SDL's finger ids are 64 bits wide; keeping the low 31 gives a non-negative int,
                // and down, move and up of one finger agree on it.
                in.id = int(e.tfinger.fingerId & 0x7fffffff);
                // A device whose type SDL does not know counts as Indirect as well.
                in.touchType = SDL_GetTouchDeviceType(e.tfinger.touchId) == SDL_TOUCH_DEVICE_DIRECT
                                   ? TouchType::Direct
                                   : TouchType::Indirect;
                // Fractions become points like the mouse's: x = 0.5 in a window 540 wide gives
                // 270.
                in.position = {e.tfinger.x * float(ww), e.tfinger.y * float(wh)};
                input(in);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                in.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
                in.key = ToKeyCode(e.key.keysym.sym);
                // The Alt state comes with the event itself, so it is right for that moment even
                // if Alt was released before this pump. It is passed on for key releases too.
                if (in.key != KeyCode::None) input(in, (e.key.keysym.mod & KMOD_ALT) != 0);
                break;
            default:
                break;
        }
    }
    return out;
}

void* Window::GlProcAddress(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

void Window::SetSwapInterval(int interval) {
#ifdef __EMSCRIPTEN__
    // In a page the browser calls each frame at its display's rate; SDL would switch its loop to
    // timers for any interval but 1.
    (void)interval;
#else
    SDL_GL_SetSwapInterval(interval);
#endif
}

void Window::SwapBuffers() {
    SDL_GL_SwapWindow(impl->window);
}

std::string Window::driverName() const {
    // Null while no video driver is running, which becomes an empty string.
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

std::string PreferenceFolder(const char* organisation, const char* application) {
    // SDL allocates the path and ends it with a separator, so it is copied, freed and trimmed; the
    // size test below keeps a bare "/" intact.
    char* p = SDL_GetPrefPath(organisation, application);
    if (!p) return {};
    std::string dir = p;
    SDL_free(p);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string PlatformProgramFolder() {
    char* base = SDL_GetBasePath();
    // Falls back to the working directory where the platform gives no path. Unlike
    // PreferenceFolder, SDL's trailing separator stays on.
    std::string dir = base ? base : ".";
    SDL_free(base);
    return dir;
}

}  // namespace wm
