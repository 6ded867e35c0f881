/*
 * Turns pointer events into a tint and a click. The handlers keep the hovered and pressed flags
 * and recolour the target graphic; Update recolours it again each frame, since interactability can
 * change without a pointer event. A left click ends in Press, which checks the state before it
 * invokes onClick.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

namespace wm {

bool Button::IsInteractable() const {
    return interactable && CanvasGroup::InteractableAt(gameObject());
}

Color Button::CurrentTint() const {
    // The first match wins, so a disabled button shows neither pressed nor hovered.
    Color c = !IsInteractable() ? colors.disabledColor
              : pressed         ? colors.pressedColor
              : hovered         ? colors.highlightedColor
                                : colors.normalColor;
    float m = colors.colorMultiplier;
    // Caps each channel, alpha included: 0.784 with a multiplier of 2 gives 1, not 1.568.
    return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m),
            std::min(1.0f, c.a * m)};
}

void Button::ApplyTint() {
    if (Graphic* g = targetGraphic.Get()) g->tint = CurrentTint();
}

void Button::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Button::Update() {
    ApplyTint();
}

void Button::OnDisable() {
    // Clears both flags so that a button disabled while held does not come back still pressed.
    hovered = pressed = false;
    ApplyTint();
}

void Button::VisitFields(FieldVisitor& v) {
    v("onClick", onClick);
    v("interactable", interactable);
    v("targetGraphic", targetGraphic);
    v("colors", colors);
}

const InvokeTable* Button::GetInvokeTable() const {
    static const InvokeTable table = InvokeTable::Of<Button>({{"Press", &Button::Press}});
    return &table;
}

void Button::OnPointerEnter(PointerEventData&) {
    hovered = true;
    ApplyTint();
}
void Button::OnPointerExit(PointerEventData&) {
    hovered = false;
    ApplyTint();
}
void Button::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    pressed = true;
    ApplyTint();
}
void Button::OnPointerUp(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    pressed = false;
    ApplyTint();
}
void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace wm
