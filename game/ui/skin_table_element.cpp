/*
 * Sets up one skin entry as locked or available and toggles its worn mark. The lock is decided
 * once per ManualStart call, with the same comparison as the label uses.
 */
#include "game/ui/skin_table_element.h"

#include <utility>

#include "engine/core/game_object.h"
#include "game/ui/skin_level_text.h"

using namespace wm;

void SkinTableElement::ManualStart(int index, int levelIndex, std::function<void(int)> onClick) {
    if (SkinLevelText* label = skinLevelText.Get()) label->ManualStart(levelIndex, unlockLevel);
    Button* b = button.Get();
    if (b) b->onClick.RemoveAllListeners();
    hasUnlock = int64_t(levelIndex) + 1 < unlockLevel;
    if (hasUnlock) {
        if (Image* image = GetComponent<Image>()) {
            Color c = image->color;
            // Scales the colour the picture has now, so a second locked call on the same entry
            // would darken it further: 1 to 0.3 to 0.09.
            image->color = {c.r * lockedBrightness, c.g * lockedBrightness, c.b * lockedBrightness,
                            1};
        }
        // Leaving before a listener is added is what makes a locked entry ignore taps.
        return;
    }
    if (b && onClick)
        b->onClick.AddListener([onClick = std::move(onClick), index] { onClick(index); });
}

void SkinTableElement::SetWorn(bool worn) {
    if (GameObject* mark = wornMark.Get()) mark->SetActive(worn);
}

void SkinTableElement::VisitFields(FieldVisitor& v) {
    v("wornMark", wornMark);
    v("button", button);
    v("skinLevelText", skinLevelText);
    v("unlockLevel", unlockLevel);
    v("hasUnlock", hasUnlock);
}
