#pragma once
// A rubbery band between two body parts: its moving end follows an object, and it thins as it
// stretches beyond one unit.

#include "engine/core/component.h"
#include "engine/core/transform.h"

class Gom final : public wm::Component {
public:
    // Scene-set fields.
    wm::Ref<wm::Transform> startPos;
    wm::Ref<wm::Transform> endPos;
    /// Its local scale is the band's thickness.
    wm::Ref<wm::Transform> scale;
    wm::Ref<wm::GameObject> endObject;

    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
