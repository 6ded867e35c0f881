/*
 * Builds the skin menu's entries from templates and routes their taps. ManualStart lays out one
 * entry per template and gives each the same callback; a tap comes back through it with the skin's
 * index, goes on to the wearer, and then moves the worn mark.
 */
#include "game/ui/skin_pack.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/skin_table_element.h"

using namespace wm;

void SkinPack::ManualStart(SkinWearer* m, int levelIndex) {
    main = m;
    Transform& container = transform();
    // The old entries are still children while the new ones are added, so later code goes by the
    // entries list, not by child order.
    for (int i = container.childCount(); i-- > 0;) Destroy(&container.GetChild(i)->gameObject());

    Ref<SkinPack> self = this;
    auto onClick = [self](int index) {
        if (SkinPack* pack = self.Get()) pack->OnClickSkinTableElement(index);
    };
    entries.clear();
    float x = 0;
    for (size_t i = 0; i < skinList.size(); ++i, x += entrySpacing) {
        GameObject* entry = Instantiate(skinList[i], &container);
        if (!entry) continue;
        if (auto* rect = entry->GetComponent<RectTransform>())
            rect->transform().SetLocalPosition({x, 0, 0});
        auto* element = entry->GetComponent<SkinTableElement>();
        if (element)
            element->ManualStart(int(i), levelIndex, onClick);
        else
            Log::Errorf("SkinPack: entry {} has no SkinTableElement", i);
        // Null is stored too: an entry without the component keeps its place, since MarkWorn
        // compares positions with the skin index.
        entries.push_back(element);
    }
    if (m) MarkWorn(m->SkinIndex());
}

void SkinPack::MarkWorn(int index) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (SkinTableElement* e = entries[i].Get()) e->SetWorn(int(i) == index);
}

void SkinPack::OnClickSkinTableElement(int index) {
    if (SkinWearer* m = main.Get()) {
        m->ChangeSkin(index, false);
        // Asks the wearer again, so that the mark shows what is worn rather than what was tapped.
        MarkWorn(m->SkinIndex());
    }
}

void SkinPack::VisitFields(FieldVisitor& v) {
    v("skinList", skinList);
    v("main", main);
}
