#pragma once
// The renderer's side of the window: the GL entry points of its context, the screen's size kept
// to the window's, the picture shown scaled to fit, frame pacing. The window itself, and its
// events, are engine/window's.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/window/window.h"

namespace wm {

struct DisplayOptions {
    int width = 540;  // window size in points; portrait by default
    int height = 960;
    std::string title = "WobbelMan";
    /// No visible window: SDL's offscreen driver (EGL on Mesa), for tests and screenshots.
    bool offscreen = false;
    bool vsync = true;
    /// Skip OpenGL ES and ask for desktop GL 3.3 core (also when WM_GL=core is set).
    bool desktopGl = false;
    /// Present sleeps to `Application::targetFrameRate` when it is above 0.
    bool pace = true;
    /// Let `Screen::SetResolution(..., fullScreen)` switch the window; on a desktop the user
    /// decides.
    bool followFullScreenRequests = false;
    /// Also report sound outputs plugged in later (`WindowEvent::AudioDeviceAdded`).
    bool watchAudioDevices = false;
};

/// Where the render image sits in the window's drawable: scaled to fit, centred, bars around. An
/// image of the drawable's shape but for its rounding to 4 pixels fills it.
struct ImageRect {
    int x = 0, y = 0, width = 1, height = 1;
};
ImageRect FitImage(int imageWidth, int imageHeight, int drawableWidth, int drawableHeight);
/// A window point (in the window system's units, from the top-left) as a screen pixel from the
/// top-left; points on the bars fall outside [0, screen size).
Vector2 WindowPointToScreen(Vector2 point, int windowWidth, int windowHeight, int drawableWidth,
                            int drawableHeight, int screenWidth, int screenHeight);

class Display {
public:
    /// Null with `error` set when no window or no GL ES 3.0 / GL 3.3 context can be had.
    [[nodiscard]] static std::unique_ptr<Display> Open(const DisplayOptions& options,
                                                       std::string& error);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// The open display, or null (headless).
    static Display* Current();

    /// The window this display draws into.
    Window& window() { return *win; }
    /// Takes the window's and its display's sizes into `Screen`; after the window changed size.
    void RefreshScreenFacts();
    /// Switches the window as `Screen::SetResolution` last asked, when the options let it.
    void FollowFullScreenRequest();
    /// Shows the last rendered frame scaled to the window, then waits for vsync or the target rate.
    void Present();
    /// The window as `Present` shows it: the last frame with its overlays, scaled to fit, with the
    /// bars around it. RGBA rows from the top; empty before anything was rendered.
    std::vector<unsigned char> CaptureWindow(int& width, int& height);
    /// Waits until the GPU has finished every command given so far (for measurements).
    void Finish();

    void SetFullScreen(bool on);
    bool isFullScreen() const;
    bool isOffscreen() const { return options.offscreen; }
    /// "OpenGL ES 3.2 Mesa ..." and the like.
    const std::string& glVersion() const { return version; }
    int windowWidth() const;
    int windowHeight() const;

private:
    Display() = default;
    std::unique_ptr<Window> win;
    struct Impl;
    std::unique_ptr<Impl> impl;
    DisplayOptions options;
    std::string version;
};

}  // namespace wm
