/*
 * Builds a green corner label and, while that label is enabled, rewrites it per frame with a
 * smoothed frame time and the fps derived from it. Show and Hide switch the label, and Update does
 * nothing while it is off.
 */
#include "framework/services/fps_view.h"

#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "framework/services/dev_ui.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

void FpsView::Awake() {
    devui::Rect(gameObject(), {0, 1}, {0, 1}, {0, 1}, {480, 48}, {16, -16});
    wm::Text* t =
        devui::AddText(gameObject(), "", 32, wm::TextAnchor::UpperLeft, {0.2f, 1, 0.2f, 1});
    t->horizontalOverflow = wm::HorizontalWrapMode::Overflow;
    t->SetEnabled(false);
    label = t;
}

// With weight 0.1, an average of 16 ms and a frame of 36 ms give 16 + 20 * 0.1 = 18 ms.
float FpsView::Smooth(float previousMs, float frameMs, bool first) {
    return first ? frameMs : previousMs + (frameMs - previousMs) * kSmoothing;
}

void FpsView::Update() {
    wm::Text* t = label.Get();
    if (!t || !t->enabled()) return;
    float ms = wm::Time::unscaledDeltaTime * 1000.0f;
    // A zero frame that started the average would make the fps below a division by zero.
    if (ms <= 0) return;
    smoothedMs = Smooth(smoothedMs, ms, first);
    first = false;
    std::string text = fmt::format("{:.1f} ms  {:.0f} fps", smoothedMs, 1000.0f / smoothedMs);
    if (SystemService* s = service.Get()) text += fmt::format("  dpi {:.0f}", s->ScreenDpi());
    t->text = std::move(text);
}

void FpsView::Show(SystemService& s) {
    service = &s;
    if (wm::Text* t = label.Get()) t->SetEnabled(true);
}

void FpsView::Hide() {
    if (wm::Text* t = label.Get()) t->SetEnabled(false);
    // The next Show starts a new average instead of blending with the old one.
    first = true;
}

bool FpsView::TextEnabled() const {
    wm::Text* t = label.Get();
    return t && t->enabled();
}

}  // namespace Drumo::HyperCasual
