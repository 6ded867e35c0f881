/*
 * Keeps an on/off state in step with a button and its icon. ManualStart takes the starting state
 * and subscribes to the button; from then on each click flips the state, records that a click
 * happened and redraws the icon. OnDestroy ends the subscription.
 */
#include "framework/services/vibration_toggle_button.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace Drumo::HyperCasual {

void VibrationToggleButton::ManualStart(bool supported, bool on) {
    wm::Button* b = button.Get();
    if (!supported) {
        if (b) b->gameObject().SetActive(false);
        return;
    }
    isOn = on;
    // A repeated start on the same button must not add a second listener, or one click would flip
    // the state twice. For a new button, the old listener goes first, because `listener` is about
    // to be overwritten and its id is needed for the removal.
    if (b && listenedButton.Get() != b) {
        if (wm::Button* old = listenedButton.Get()) old->onClick.RemoveListener(listener);
        listener = b->onClick.AddListener([this] { OnClick(); });
        listenedButton = b;
    }
    ShowState();
}

void VibrationToggleButton::OnClick() {
    clicked = true;
    isOn = !isOn;
    ShowState();
}

void VibrationToggleButton::ShowState() {
    if (wm::Image* i = icon.Get()) i->sprite = isOn ? onSprite : offSprite;
}

void VibrationToggleButton::OnDestroy() {
    // The button may outlive this component; its listener must not call into freed memory.
    if (wm::Button* b = listenedButton.Get()) b->onClick.RemoveListener(listener);
}

void VibrationToggleButton::VisitFields(wm::FieldVisitor& v) {
    v("button", button);
    v("icon", icon);
    v("onSprite", onSprite);
    v("offSprite", offSprite);
}

void RegisterVibrationToggleButtonType() {
    wm::TypeRegistry::Instance().RegisterComponent<VibrationToggleButton>("VibrationToggleButton");
}

}  // namespace Drumo::HyperCasual
