/*
 * Picks which parts of the button's look are on for a level and hands a pointer press straight to
 * the listeners of onPress.
 */
#include "game/ui/skin_button.h"

#include "engine/core/game_object.h"

using namespace wm;

void SkinButton::SetSkinButton(int levelIndex) {
    if (GameObject* look = SkinButtonDefault.Get()) look->SetActive(true);
    // Index 9 still shows the unlock look; from index 10 on it is switched off.
    if (GameObject* look = SkinButtonUnlock.Get()) look->SetActive(levelIndex < 10);
}

void SkinButton::OnPointerDown(PointerEventData&) {
    onPress.Invoke();
}

void SkinButton::VisitFields(FieldVisitor& v) {
    v("SkinButtonDefault", SkinButtonDefault);
    v("SkinButtonUnlock", SkinButtonUnlock);
    v("onPress", onPress);
}

const InvokeTable* SkinButton::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<SkinButton>({}).With("SetSkinButton", &SkinButton::SetSkinButton);
    return &table;
}
