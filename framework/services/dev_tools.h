#pragma once
// The developer tools as one part of SystemService: the debug menu, the frame-time view, the
// level jump buttons, the no-connection window, the ad debuggers, and the services' overlay
// canvas that is on only while one of them shows. Main thread only.

#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::DevTools {
public:
    explicit DevTools(SystemService& service) : service(service) {}
    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

    /// The level jump buttons run the game's actions; they start hidden.
    void WireLevelButtons();
    /// Every frame: the no-connection window, then the overlay's visibility.
    void ManualUpdate(float dt);
    void UpdateCanvasVisibility();

    void ShowDebugMenu();
    void SetEnableFpsView(bool enabled);
    void SetEnableLevelMoveDebug(bool enabled);
    void ShowMediationDebugger();
    void ShowCreativeDebugger();
    void HideBanner();
    void CheckAdjustNewAttStatus();
    void InitNoConnectionWindow(float torrelanceSeconds);

    DebugMenuBase* Menu() const { return debugMenu.Get(); }
    FpsView* FrameTimeView() const { return fpsView.Get(); }
    NoConnectionWindow* ConnectionWindow() const { return noConnectionWindow.Get(); }

private:
    SystemService& service;
    /// Each made on first use.
    wm::Ref<DebugMenuBase> debugMenu;
    wm::Ref<FpsView> fpsView;
    /// Only `InitNoConnectionWindow` makes it.
    wm::Ref<NoConnectionWindow> noConnectionWindow;
};

}  // namespace Drumo::HyperCasual
