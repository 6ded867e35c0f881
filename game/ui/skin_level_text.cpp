/*
 * Puts the unlock level into a menu entry's label and hides the whole label once that level is
 * reached.
 */
#include "game/ui/skin_level_text.h"

#include <string>

#include "engine/core/game_object.h"

using namespace wm;

void SkinLevelText::ManualStart(int levelIndex, int unlockLevel) {
    shownUnlockLevel = unlockLevel;
    if (Text* t = levelText.Get()) t->text = "Level" + std::to_string(unlockLevel);
    // Index 3 is level 4: locked for unlockLevel 5, available for 4.
    if (int64_t(levelIndex) + 1 < unlockLevel) {
        if (GameObject* icon = unlockIcon.Get()) icon->SetActive(true);
    } else {
        gameObject().SetActive(false);
    }
}

void SkinLevelText::VisitFields(FieldVisitor& v) {
    v("levelText", levelText);
    v("unlockIcon", unlockIcon);
}
