/*
 * Builds a full-screen panel of developer switches and actions and keeps it hidden until it is
 * asked for. `ManualStart` must run before `Show`, since it creates the panel and the texts that
 * the other methods reach through references. Button presses are passed on to the `SystemService`,
 * and `Refresh` reads the resulting state back into the labels. References are checked at each
 * use, so a missing service or panel makes an action do nothing.
 */
#include "framework/services/debug_menu.h"

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "framework/services/dev_ui.h"
#include "framework/services/fps_view.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

// The two switch buttons get empty captions here; `Refresh` fills them in when the menu is first
// shown.
void DebugMenu::ManualStart(SystemService& s) {
    service = &s;
    devui::Rect(gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    wm::GameObject* p =
        devui::Child(gameObject(), "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    p->AddComponent<wm::Image>()->color = {0, 0, 0, 0.8f};  // also keeps presses off the game
    panel = p;

    wm::GameObject* infoObject =
        devui::Child(*p, "Info", {0, 1}, {1, 1}, {0.5f, 1}, {-40, 220}, {0, -30});
    info = devui::AddText(*infoObject, "", 30, wm::TextAnchor::UpperLeft);

    const wm::Vector2 size{520, 80};
    // `y` is the running position of the next button. Buttons 80 high at a step of 96 leave gaps
    // of 16: 270, 366, 462 and so on.
    float y = 270;
    const float step = 96;
    wm::Text* label = nullptr;
    devui::AddButton(
        *p, "FpsView", "", size, y, [this] { ToggleFpsView(); }, &label);
    // Kept at once, because the next `AddButton` call writes its own text into the same `label`
    // variable.
    fpsLabel = label;
    y += step;
    devui::AddButton(
        *p, "LevelButtons", "", size, y, [this] { ToggleLevelButtons(); }, &label);
    levelLabel = label;
    y += step;
    devui::AddButton(*p, "MediationDebugger", "Mediation debugger", size, y, [this] {
        if (SystemService* s = service.Get()) s->ShowMediationDebugger();
    });
    y += step;
    devui::AddButton(*p, "CreativeDebugger", "Creative debugger", size, y, [this] {
        if (SystemService* s = service.Get()) s->ShowCreativeDebugger();
    });
    y += step;
    devui::AddButton(*p, "ResetSaveData", "Reset save data", size, y, [this] {
        if (SystemService* s = service.Get()) s->ResetSaveData();
        Refresh();
    });
    y += step;
    devui::AddButton(*p, "InAppReview", "In-app review", size, y, [this] {
        if (SystemService* s = service.Get()) s->RequestInAppReviewForDebug();
    });
    y += step;
    // The button exists only if the hook was set before this call; Close then moves from 846 to
    // 942. The hook is tested again on each press because it may have been cleared since.
    if (saveRunRecord) {
        devui::AddButton(*p, "SaveRunRecord", "Save run record", size, y, [] {
            if (saveRunRecord) saveRunRecord();
        });
        y += step;
    }
    devui::AddButton(*p, "Close", "Close", size, y, [this] { Hide(); });
    p->SetActive(false);
}

// Returns an empty text without a service. Test groups are listed by index with "-" for an empty
// value, so the values "a" and "" read "0: a, 1: -"; no save data or no groups reads "none".
std::string DebugMenu::InfoText() const {
    SystemService* s = service.Get();
    if (!s) return {};
    std::string groups;
    if (const auto& r = s->saveData())
        for (size_t i = 0; i < r->testGroupValues.size(); ++i)
            groups += fmt::format("{}{}: {}", i ? ", " : "", i,
                                  r->testGroupValues[i].empty() ? "-" : r->testGroupValues[i]);
    return fmt::format(
        "Version {} build {}\n"
        "Render {}x{} of {}x{}  dpi {:.0f} / {:.0f}  msaa {}  cascades {}\n"
        "Test groups: {}",
        wm::Application::version(), s->BuildVersion(), wm::Screen::width(), wm::Screen::height(),
        s->PhysicalWidth(), s->PhysicalHeight(), s->ScreenDpi(), s->PhysicalDpi(), s->MsaaSamples(),
        s->ShadowCascaded() ? "on" : "off", groups.empty() ? "none" : groups);
}

void DebugMenu::Refresh() {
    // The switches show the services' state: the game may have changed it meanwhile.
    if (SystemService* s = service.Get()) {
        // A missing view or root object counts as off. Without a service both flags keep their
        // last values.
        fpsOn = s->fpsView() && s->fpsView()->TextEnabled();
        levelOn = s->levelButtonsRoot && s->levelButtonsRoot->activeSelf();
    }
    if (wm::Text* t = info.Get()) t->text = InfoText();
    if (wm::Text* t = fpsLabel.Get()) t->text = fpsOn ? "Frame time: on" : "Frame time: off";
    if (wm::Text* t = levelLabel.Get())
        t->text = levelOn ? "Level buttons: on" : "Level buttons: off";
}

// The first refresh fetches the real state, so the press flips that and not an outdated label. If
// the game has turned the view off while the label still says on, the press turns it on. The
// second refresh shows what the service actually did.
void DebugMenu::ToggleFpsView() {
    Refresh();
    if (SystemService* s = service.Get()) s->SetEnableFpsView(!fpsOn);
    Refresh();
}

void DebugMenu::ToggleLevelButtons() {
    Refresh();
    if (SystemService* s = service.Get()) s->SetEnableLevelMoveDebug(!levelOn);
    Refresh();
}

// Refreshes before activating, so the panel never appears with old texts.
void DebugMenu::Show() {
    Refresh();
    if (wm::GameObject* p = panel.Get()) p->SetActive(true);
}

void DebugMenu::Hide() {
    if (wm::GameObject* p = panel.Get()) p->SetActive(false);
}

bool DebugMenu::Visible() const {
    wm::GameObject* p = panel.Get();
    return p && p->activeSelf();
}

}  // namespace Drumo::HyperCasual
