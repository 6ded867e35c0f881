#pragma once
// The container of the skin menu's entries: rebuilt at every level load so that the lock states
// follow the level index; a picked skin goes to Main.

#include <memory>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "game/ui/skin_wearer.h"

class SkinTableElement;

class SkinPack final : public wm::Component {
public:
    /// Distance between neighbouring entries, in the container's units; skin 0 sits at its origin.
    static constexpr float entrySpacing = 700;

    /// Entry templates by skin index; each root carries a SkinTableElement and a RectTransform.
    std::vector<std::shared_ptr<wm::Template>> skinList;
    wm::Ref<SkinWearer> main;

    /// Replaces the entries with fresh ones for level index `levelIndex`. The old entries go at
    /// the end of the frame.
    void ManualStart(SkinWearer* main, int levelIndex);
    /// The player picked skin `index`: Main changes the skin, with the smoke, and closes the menu.
    void OnClickSkinTableElement(int index);
    /// Marks the entry of skin `index` as the one worn, and only that one.
    void MarkWorn(int index);

    void VisitFields(wm::FieldVisitor& v) override;

private:
    std::vector<wm::Ref<SkinTableElement>> entries;  // this load's; the old ones go at frame end
};
