#pragma once
// One entry of the skin menu: the skin's picture as a button, and its lock label. A locked entry
// is shown darkened and ignores taps.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"

class SkinLevelText;

class SkinTableElement final : public wm::Component {
public:
    /// Brightness left to the picture of a locked skin.
    static constexpr float lockedBrightness = 0.3f;

    wm::Ref<wm::Button> button;
    wm::Ref<SkinLevelText> skinLevelText;
    /// Level number (1-based, as the HUD shows it) from which the skin is available.
    int unlockLevel = 1;
    /// True while the skin is still locked.
    bool hasUnlock = false;
    /// Shown on the entry of the skin being worn.
    wm::Ref<wm::GameObject> wornMark;

    /// Prepares the entry for level index `levelIndex`; a tap on an available entry calls
    /// onClick(index). Listeners added earlier in code are removed first.
    void ManualStart(int index, int levelIndex, std::function<void(int)> onClick);
    void SetWorn(bool worn);
    bool IsWorn() const { return wornMark && wornMark->activeSelf(); }

    void VisitFields(wm::FieldVisitor& v) override;
};
