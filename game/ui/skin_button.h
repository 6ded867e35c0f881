#pragma once
// The HUD's skin button. It opens the menu when the finger goes down on it, not on the release:
// the player controller takes that same press for the start of a pull unless the menu is open by
// the time it looks, and its first pull hides this button before any release could land.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/ui/event_data.h"

class SkinButton final : public wm::Component, public wm::IPointerDownHandler {
public:
    /// The two objects of the button's look.
    wm::Ref<wm::GameObject> SkinButtonDefault;
    wm::Ref<wm::GameObject> SkinButtonUnlock;
    /// Runs when a pointer goes down on the button (the HUD wires it to ShowSkinMenu).
    wm::Event<> onPress;

    /// The default look, with the unlock look on top before level index 10.
    void SetSkinButton(int levelIndex);

    void OnPointerDown(wm::PointerEventData& e) override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;
};
