/*
 * Computes UI rectangles on demand from anchors, pivot and sizeDelta, caching nothing. A size
 * request climbs through ParentSize and rect() from parent to parent until it meets a root canvas,
 * which supplies its own size, or an object whose parent has no RectTransform. Positions live in
 * the Transform, and the anchored position is converted to and from it through AnchorPoint.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"

namespace wm {

namespace {
// The anchor point of `r` in its parent's local space, from which the anchored position counts.
Vector2 AnchorPoint(const RectTransform& r, Vector2 parentSize, Vector2 parentPivot) {
    Vector2 parentMin = -parentPivot * parentSize;
    // The pivot picks the point between the two anchors. In a parent 200 wide with a centred
    // pivot, anchors 0.25 and 0.75 and an own pivot of 0 give -100 + 200 * 0.25 = -50.
    Vector2 anchor = r.anchorMin + (r.anchorMax - r.anchorMin) * r.pivot;
    return parentMin + parentSize * anchor;
}

const RectTransform* ParentRect(const RectTransform& r) {
    Transform* p = r.transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

const Canvas* RootCanvasOn(const GameObject& go) {
    const Canvas* c = go.GetComponent<Canvas>();
    return c && c->isRootCanvas() ? c : nullptr;
}
}  // namespace

Vector2 RectTransform::ParentSize() const {
    const RectTransform* p = ParentRect(*this);
    // With no parent rectangle the anchors contribute nothing and rect() is just sizeDelta.
    return p ? p->rect().size() : Vector2(0);
}

Rect RectTransform::rect() const {
    Vector2 size;
    if (const Canvas* c = RootCanvasOn(gameObject()))
        size = c->size();
    else
        size = ParentSize() * (anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchoredPosition() const {
    const RectTransform* p = ParentRect(*this);
    Vector3 local = transform().localPosition();
    // Without a parent rectangle, or on a root canvas, there is no anchor point to subtract.
    if (!p || RootCanvasOn(gameObject())) return {local.x, local.y};
    return Vector2(local) - AnchorPoint(*this, p->rect().size(), p->pivot);
}

void RectTransform::SetAnchoredPosition(Vector2 a) {
    const RectTransform* p = ParentRect(*this);
    Vector2 xy = p ? AnchorPoint(*this, p->rect().size(), p->pivot) + a : a;
    Vector3 local = transform().localPosition();
    transform().SetLocalPosition({xy.x, xy.y, local.z});
}

void RectTransform::SetSizeWithCurrentAnchors(Vector2 size) {
    // Solves the size formula of rect() for sizeDelta: in a parent 200 wide with anchors 0.25 and
    // 0.75, a width of 150 needs 50.
    sizeDelta = size - ParentSize() * (anchorMax - anchorMin);
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
    Rect r = rect();
    const Matrix4x4& m = transform().localToWorldMatrix();
    Vector2 local[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    for (int i = 0; i < 4; ++i) corners[i] = Vector3(m * Vector4(local[i], 0, 1));
}

bool RectTransform::ContainsScreenPoint(Vector2 s) const {
    Vector3 local = transform().InverseTransformPoint({s.x, s.y, 0});
    // A transform scaled to zero has no usable inverse, and such a rectangle counts as not hit.
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
    return rect().Contains({local.x, local.y});
}

void RectTransform::Awake() {
    // The NaN default marks a position that no template supplied; the Transform's own position
    // then stays.
    if (std::isfinite(anchoredFromTemplate.x) && std::isfinite(anchoredFromTemplate.y))
        SetAnchoredPosition(anchoredFromTemplate);
}

void RectTransform::VisitFields(FieldVisitor& v) {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("sizeDelta", sizeDelta);
    // Placed at Awake, once the parents' rectangles are known.
    v("anchoredPosition", anchoredFromTemplate);
}

}  // namespace wm
