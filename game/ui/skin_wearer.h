#pragma once
// The one that wears the skin picked in the skin menu; the game's scene root is it.

#include "engine/core/component.h"

class SkinWearer : public wm::Component {
public:
    /// Shows skin `index`; a skin picked in the menu (not restored by a level) puffs smoke.
    virtual void ChangeSkin(int index, bool isLoadSkin) = 0;
    virtual int SkinIndex() const = 0;
};
