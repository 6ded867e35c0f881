#pragma once
// The lock label of a skin menu entry: the level from which the skin is available, with a padlock.
// An available skin shows no label.

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

class SkinLevelText final : public wm::Component {
public:
    wm::Ref<wm::Text> levelText;
    wm::Ref<wm::GameObject> unlockIcon;

    /// The unlock level last shown.
    int unlockLevel() const { return shownUnlockLevel; }

    /// Shows "Level<unlockLevel>" with the padlock while level number levelIndex + 1 is below
    /// unlockLevel; otherwise deactivates the label's own object.
    void ManualStart(int levelIndex, int unlockLevel);

    void VisitFields(wm::FieldVisitor& v) override;

private:
    int shownUnlockLevel = 0;
};
