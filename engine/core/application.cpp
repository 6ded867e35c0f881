/*
 * Answers version and platform queries and passes on focus, pause, low-memory and quit events. All
 * but low memory reach the current scene, if there is one, before the listeners. Focus, pause and
 * quit calls that change nothing are dropped.
 */
#include "engine/core/application.h"

#include "engine/core/scene.h"

#ifndef WM_VERSION_TEXT
#define WM_VERSION_TEXT "0.0.0"
#endif

namespace wm {

std::string Application::version() {
    return WM_VERSION_TEXT;
}

RuntimePlatform Application::platform() {
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

void Application::SetFocus(bool focus) {
    if (focused == focus) return;
    // Stored before anyone is told, so callbacks that read isFocused see the new value and a
    // repeated call from one returns at once.
    focused = focus;
    if (Scene* s = Scene::Current()) s->DispatchApplicationFocus(focus);
    // Walks a copy, so a listener may add or remove listeners; the change counts from the next
    // event.
    for (auto listeners = focusChanged; auto& f : listeners) f(focus);
}

void Application::SetPaused(bool pause) {
    if (paused == pause) return;
    paused = pause;
    if (Scene* s = Scene::Current()) s->DispatchApplicationPause(pause);
    for (auto listeners = pauseChanged; auto& f : listeners) f(pause);
}

void Application::NotifyLowMemory() {
    for (auto listeners = lowMemory; auto& f : listeners) f();
}

void Application::Quit() {
    if (quitting) return;
    quitting = true;
    if (Scene* s = Scene::Current()) s->DispatchApplicationQuit();
    for (auto listeners = quittingListeners; auto& f : listeners) f();
}

}  // namespace wm
