/*
 * Covers the screen with a message while the network is unreachable, polling the SDK for its
 * state. ManualUpdate and CoShow switch the same panel, the first after the tolerance and the
 * second at once. ManualStart must run before either, since it builds that panel.
 */
#include "framework/services/no_connection_window.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/sdk.h"
#include "engine/ui/graphic.h"
#include "framework/services/dev_ui.h"

namespace Drumo::HyperCasual {

void NoConnectionWindow::ManualStart(float toleranceSeconds) {
    // A negative tolerance counts as 0, which shows the panel in the first unreachable frame.
    tolerance = std::max(toleranceSeconds, 0.0f);
    offlineSeconds = 0;
    if (!panel) {
        devui::Rect(gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        wm::GameObject* p =
            devui::Child(gameObject(), "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto* dim = p->AddComponent<wm::Image>();
        dim->color = {0, 0, 0, 0.75f};  // also takes the presses meant for the game below
        wm::GameObject* line =
            devui::Child(*p, "Message", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 120}, {0, 0});
        devui::AddText(*line, kMessage, 40, wm::TextAnchor::MiddleCenter);
        panel = p;
    }
    SetVisible(false);
}

bool NoConnectionWindow::Reachable() {
    return wm::Sdk::Reachability().Current() != wm::NetworkReachability::NotReachable;
}

void NoConnectionWindow::ManualUpdate(float dt) {
    if (Reachable()) {
        // One reachable frame clears the count, so outages don't add up: with a tolerance of 3,
        // two gaps of 2 s show nothing.
        offlineSeconds = 0;
        if (Visible()) {
            wm::Log::Info("NoConnectionWindow: connected again");
            SetVisible(false);
        }
        return;
    }
    offlineSeconds += dt;
    if (offlineSeconds >= tolerance && !Visible()) {
        wm::Log::Info("NoConnectionWindow: no connection for " + std::to_string(offlineSeconds) +
                      " s");
        SetVisible(true);
    }
}

wm::Routine NoConnectionWindow::CoShow() {
    // Before an ad: no tolerance, the ad needs the network now.
    while (!Reachable()) {
        // Repeated every frame, so the panel returns if ManualStart hid it during the wait. When
        // the network is there from the start, the loop is skipped and no frame is lost.
        SetVisible(true);
        co_await wm::NextFrame();
    }
    SetVisible(false);
}

bool NoConnectionWindow::Visible() const {
    wm::GameObject* p = panel.Get();
    return p && p->activeSelf();
}

void NoConnectionWindow::SetVisible(bool visible) {
    if (wm::GameObject* p = panel.Get()) p->SetActive(visible);
}

}  // namespace Drumo::HyperCasual
