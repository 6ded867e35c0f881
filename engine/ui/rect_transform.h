#pragma once
// Layout rectangles of the UI. A RectTransform sits beside its object's Transform and places it in
// its parent's rectangle: the anchors are fractions of the parent's rectangle, the anchored
// position is the pivot's offset from the anchor point, and the size grows with the distance
// between the anchors (anchors (0, 0) and (1, 1) follow the parent's size). The Transform keeps
// the local position, rotation and scale; the anchored position is read from and written to it.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vector2 p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
};

class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f};
    Vector2 anchorMax{0.5f};
    Vector2 pivot{0.5f};
    Vector2 sizeDelta{100, 100};

    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    /// The rectangle in local units, relative to the pivot.
    Rect rect() const;
    /// Sets the size along the anchors' span (sizeDelta for fixed anchors).
    void SetSizeWithCurrentAnchors(Vector2 size);
    /// Corners in world units (screen pixels on an overlay canvas), counter-clockwise from the
    /// bottom-left.
    void GetWorldCorners(Vector3 (&corners)[4]) const;
    /// Whether a screen point (pixels from the bottom-left) falls inside the rectangle.
    bool ContainsScreenPoint(Vector2 screenPoint) const;

    void Awake() override;
    void VisitFields(FieldVisitor& v) override;

private:
    Vector2 ParentSize() const;
    Vector2 anchoredFromTemplate{NAN, NAN};
};

}  // namespace wm
