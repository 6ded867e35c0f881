#pragma once
// The program's window (or an offscreen surface) with its GL context, and the one reader of the
// window system's events. Everything the platform says arrives here and leaves as `WindowEvent`s
// in the order it happened; what to do about them (quit, switch to full screen, pause) is the
// program's to decide. The only file that talks to the window system.

#include <memory>
#include <string>
#include <vector>

#include "engine/window/input_event.h"

namespace wm {

struct WindowOptions {
    int width = 540;  // points
    int height = 960;
    std::string title = "WobbelMan";
    /// No visible window: SDL's offscreen driver (EGL on Mesa).
    bool offscreen = false;
    /// Skip OpenGL ES and ask for desktop GL 3.3 core (also when WM_GL=core is set).
    bool desktopGl = false;
    /// Also report sound outputs plugged in while the program runs.
    bool watchAudioDevices = false;
};

struct WindowEvent {
    enum class Kind {
        Input,          // `input`, its positions in window points from the top-left
        QuitRequested,  // the window closed, or the process was asked to end
        Resized,
        Minimized,
        Restored,
        LowMemory,
        // A phone's life cycle: the app is about to leave the screen, is back, or is being ended.
        EnteringBackground,
        EnteredForeground,
        Terminating,
        AudioDeviceAdded,
    };
    Kind kind = Kind::Input;
    InputEvent input;
    /// A key press made with Alt held.
    bool alt = false;
};

struct WindowSize {
    int width = 1, height = 1;                  // points, as pointer positions count them
    int drawableWidth = 1, drawableHeight = 1;  // pixels
};

struct WindowMetrics : WindowSize {
    float dpi = 0;  // 0: the system does not say
    // The display the window is on; 0 where unknown.
    int displayWidth = 0, displayHeight = 0, refreshRate = 0;
};

class Window {
public:
    /// Null with `error` set when no window or no GL ES 3.0 / GL 3.3 context can be had.
    [[nodiscard]] static std::unique_ptr<Window> Open(const WindowOptions& options,
                                                      std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// The open window, or null.
    static Window* Current();

    /// What the window system reported since the last call, oldest first. Key repeats and keys the
    /// engine has no code for are left out; the same vector is reused by the next call.
    const std::vector<WindowEvent>& PumpEvents();

    WindowSize Size() const;
    /// The size with what the display says about itself.
    WindowMetrics Metrics() const;
    /// Asks for a new size in points; the window system's answer comes as `Resized`.
    void Resize(int width, int height);
    /// `systemSwitch`: the window system's own full-screen state (a phone's, where the window is
    /// the screen anyway); otherwise a borderless window over the whole display. False when
    /// nothing changed.
    bool SetFullScreen(bool on, bool systemSwitch);
    bool isFullScreen() const;

    /// Whether the context is OpenGL ES (else desktop GL core).
    bool isGlEs() const { return glEs; }
    /// A GL entry point of the current context, or null.
    static void* GlProcAddress(const char* name);
    /// 0 presents at once, 1 waits for the display's refresh.
    void SetSwapInterval(int interval);
    void SwapBuffers();
    /// "x11", "offscreen", ...
    std::string driverName() const;

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool glEs = false;
};

/// Where the program may write its player's files (made if missing; empty when there is none),
/// without a trailing separator.
std::string PreferenceFolder(const char* organisation, const char* application);
/// The folder the running program was started from, as the platform knows it.
std::string PlatformProgramFolder();

}  // namespace wm
