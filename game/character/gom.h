#pragma once
// A rubbery band between two body parts: its moving end follows an object, and it thins as it
// stretches beyond one unit. The band's length runs along the thickness node's z, which the band
// keeps turned towards the moving end, so that whatever draws the band on its nodes draws a round
// tube from end to end.

#include "engine/core/component.h"
#include "engine/core/transform.h"

class Gom final : public wm::Component {
public:
    // Scene-set fields.
    wm::Ref<wm::Transform> startPos;
    /// Under the thickness node, or under the object it follows (then it is drawn with that
    /// object between physics steps) and given the same turn and thickness.
    wm::Ref<wm::Transform> endPos;
    /// Its local scale is the band's thickness (x, y); its z runs along the band.
    wm::Ref<wm::Transform> scale;
    wm::Ref<wm::GameObject> endObject;

    void Update() override;
    /// A hidden band draws nothing: the renderers that draw it (one per skin) are not its own,
    /// so it folds its nodes to a point.
    void OnDisable() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
