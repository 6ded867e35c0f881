/*
 * Makes the developer overlays on demand and keeps the canvas they share switched on or off to
 * match. The debug menu and frame-time view come from templates and the no-connection window is
 * built in code, each as a child of the services' canvas and held in a Ref that later calls test
 * before making another. Calls that change an overlay end in UpdateCanvasVisibility, and
 * ManualUpdate repeats that check so that a change made elsewhere, such as an ad appearing, is
 * picked up too.
 */
#include "framework/services/dev_tools.h"

#include <string>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "framework/services/ad_service.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/debug_menu.h"
#include "framework/services/fps_view.h"
#include "framework/services/no_connection_window.h"

namespace Drumo::HyperCasual {

void SystemService::DevTools::WireLevelButtons() {
    // The listeners capture the service, which must outlive them, and look up its action at press
    // time. The game can therefore set or replace the action after wiring, and a press with none
    // set does nothing.
    SystemService* s = &service;
    if (wm::Button* b = service.prevLevelButton.Get())
        b->onClick.AddListener([s] {
            if (s->OnPrevLevelButton) s->OnPrevLevelButton();
        });
    if (wm::Button* b = service.nextLevelButton.Get())
        b->onClick.AddListener([s] {
            if (s->OnNextLevelButton) s->OnNextLevelButton();
        });
    if (wm::GameObject* root = service.levelButtonsRoot.Get()) root->SetActive(false);
}

void SystemService::DevTools::ManualUpdate(float dt) {
    // The window goes first because it may show or hide its panel here; the canvas check then sees
    // the result in the same call.
    if (NoConnectionWindow* window = noConnectionWindow.Get()) window->ManualUpdate(dt);
    UpdateCanvasVisibility();
}

void SystemService::DevTools::UpdateCanvasVisibility() {
    NoConnectionWindow* window = noConnectionWindow.Get();
    wm::Canvas* c = service.canvas.Get();
    if (!c) return;
    AdService* ads = service.adService.Get();
    DebugMenuBase* menu = debugMenu.Get();
    wm::GameObject* levelButtons = service.levelButtonsRoot.Get();
    FpsView* view = fpsView.Get();
    bool visible = (ads && ads->AnyVisible()) || (window && window->Visible()) ||
                   (menu && menu->Visible()) || (levelButtons && levelButtons->activeSelf()) ||
                   (view && view->TextEnabled());
    // Written only on a change, since this runs every frame.
    if (c->enabled() != visible) c->SetEnabled(visible);
}

void SystemService::DevTools::ShowDebugMenu() {
    if (!debugMenu) {
        if (!service.debugMenuPrefab) {
            wm::Log::Error("SystemService.ShowDebugMenu: no debug menu template");
            return;
        }
        wm::GameObject* go =
            wm::Instantiate(*service.debugMenuPrefab, service.canvasTransform.Get());
        DebugMenuBase* menu = go ? go->GetComponent<DebugMenuBase>() : nullptr;
        if (!menu) {
            wm::Log::Error("SystemService.ShowDebugMenu: the template has no debug menu");
            // Without this a failed attempt would leave an object under the canvas. The Ref stays
            // empty, so the next call tries again.
            if (go) wm::Destroy(go);
            return;
        }
        debugMenu = menu;
        // ManualStart comes before the first Show and runs once for each menu made; later calls go
        // straight to Show.
        menu->ManualStart(service);
    }
    debugMenu->Show();
    UpdateCanvasVisibility();
}

void SystemService::DevTools::SetEnableFpsView(bool enabled) {
    // Switching off never creates a view; it only hides one that exists.
    if (!enabled) {
        if (FpsView* view = fpsView.Get()) view->Hide();
        UpdateCanvasVisibility();
        return;
    }
    if (!fpsView) {
        auto t = wm::Resources::Load<wm::Template>(kFpsViewPath);
        wm::GameObject* go = t ? wm::Instantiate(*t, service.canvasTransform.Get()) : nullptr;
        FpsView* view = go ? go->GetComponent<FpsView>() : nullptr;
        if (!view) {
            wm::Log::Error(std::string("SystemService.SetEnableFpsView: no frame-time view in ") +
                           kFpsViewPath);
            if (go) wm::Destroy(go);
            return;
        }
        fpsView = view;
    }
    // Show runs on every enable, also for a view that was made earlier and then hidden.
    fpsView->Show(service);
    UpdateCanvasVisibility();
}

void SystemService::DevTools::SetEnableLevelMoveDebug(bool enabled) {
    if (wm::GameObject* root = service.levelButtonsRoot.Get()) root->SetActive(enabled);
    UpdateCanvasVisibility();
}

void SystemService::DevTools::ShowMediationDebugger() {
    if (AdService* ads = service.adService.Get()) ads->ShowMediationDebugger();
}

void SystemService::DevTools::ShowCreativeDebugger() {
    if (AdService* ads = service.adService.Get()) ads->ShowCreativeDebugger();
}

void SystemService::DevTools::HideBanner() {
    if (AdService* ads = service.adService.Get()) ads->HideBanner();
}

void SystemService::DevTools::CheckAdjustNewAttStatus() {
    if (AdjustWrapper* a = service.adjust()) a->CheckNewAttStatus();
}

void SystemService::DevTools::InitNoConnectionWindow(float torrelanceSeconds) {
    if (!noConnectionWindow) {
        wm::GameObject* go = service.gameObject().scene().CreateGameObject(
            "NoConnectionWindow", service.canvasTransform.Get());
        noConnectionWindow = go->AddComponent<NoConnectionWindow>();
    }
    // Runs on every call, not just the first, so calling again sets a new tolerance, clears the
    // offline count and hides the panel.
    noConnectionWindow->ManualStart(torrelanceSeconds);
    UpdateCanvasVisibility();
}

}  // namespace Drumo::HyperCasual
