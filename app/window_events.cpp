/*
 * Turns one batch of window events into application calls, display changes and queued input.
 * Pointer positions are converted on the way from window points to screen pixels, using the window
 * size read before the events are pumped. A quit request only clears the returned flag: the rest
 * of the batch is still handled, and the caller must stop the run.
 */
#include "app/window_events.h"

#include "engine/audio/audio_device.h"
#include "engine/core/application.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/screen.h"

namespace wm::app {

namespace {

bool IsTouch(InputEvent::Kind kind) {
    using K = InputEvent::Kind;
    return kind == K::TouchDown || kind == K::TouchMove || kind == K::TouchUp;
}

bool IsPointer(InputEvent::Kind kind) {
    using K = InputEvent::Kind;
    return kind == K::MouseDown || kind == K::MouseUp || kind == K::MouseMove || IsTouch(kind);
}

}  // namespace

bool AnswerWindowEvents(Display& display) {
    Window& window = display.window();
    // The size the events were made at, also for those that come after a resize among them.
    const WindowSize size = window.Size();
    bool keepRunning = true;
    using W = WindowEvent::Kind;
    for (const WindowEvent& e : window.PumpEvents()) {
        switch (e.kind) {
            case W::QuitRequested:
                keepRunning = false;
                break;
            case W::Terminating:
                Application::Quit();
                keepRunning = false;
                break;
            // The services pause their clocks and save on these.
            case W::LowMemory:
                Application::NotifyLowMemory();
                break;
            case W::EnteringBackground:
            case W::Minimized:
                Application::SetPaused(true);
                break;
            case W::EnteredForeground:
            case W::Restored:
                Application::SetPaused(false);
                break;
            case W::Resized:
                display.RefreshScreenFacts();
                break;
            case W::AudioDeviceAdded:
                AudioDevice::DeviceAdded();
                break;
            case W::Input: {
                // A copy, because the position is rewritten below while the pumped event is const.
                InputEvent in = e.input;
                if (in.kind == InputEvent::Kind::KeyDown) {
#ifndef __EMSCRIPTEN__
                    if (in.key == KeyCode::Escape) keepRunning = false;  // a page is closed instead
#endif
                    // The key press that switches full screen is still queued as input afterwards,
                    // and so is Escape.
                    if (in.key == KeyCode::F11 || (in.key == KeyCode::Return && e.alt))
                        display.SetFullScreen(!display.isFullScreen());
                }
                // Set before the event is queued and not cleared here, so one touch marks the rest
                // of the run.
                if (IsTouch(in.kind)) Input::touchSupported = true;
                if (IsPointer(in.kind))
                    in.position = WindowPointToScreen(in.position, size.width, size.height,
                                                      size.drawableWidth, size.drawableHeight,
                                                      Screen::width(), Screen::height());
                Input::QueueEvent(in);
                break;
            }
        }
    }
    // Called once per batch, after F11 or Alt+Enter may have changed the mode, and also when a
    // quit was requested.
    display.FollowFullScreenRequest();
    return keepRunning;
}

}  // namespace wm::app
