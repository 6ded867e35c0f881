/*
 * Sizes root canvases to the screen, works out their scale, shrinks blocks to fit their parents
 * and combines group settings up the hierarchy. RefreshLayout takes the scale from an enabled
 * CanvasScaler on the same object, or else from the canvas's own field, and stores the screen size
 * divided by it. When that size changes, it restores the children's anchored positions and then
 * refits the FitInParent components below. Enabling a canvas lays it out before handing it to the
 * UiSystem.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace wm {

bool Canvas::isRootCanvas() const {
    Transform* p = transform().parent();
    return !p || !p->gameObject().GetComponentInParent<Canvas>(false);
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // Walks to the top without stopping, so the outermost enabled canvas wins; disabled ones are
    // passed over.
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>(); c && c->isActiveAndEnabled())
            root = c;
    return root;
}

void Canvas::RefreshLayout() {
    if (!isRootCanvas()) return;
    // At least one pixel each way, so a zero-sized screen can't reach the divisions and logarithms
    // as 0.
    Vector2 screen(float(std::max(1, Screen::width())), float(std::max(1, Screen::height())));
    auto* scaler = GetComponent<CanvasScaler>();
    float scale = scaler && scaler->isActiveAndEnabled() ? scaler->ScaleFor(screen) : scaleFactor;
    // The negated comparison also catches NaN, which would pass a plain `scale <= 1e-4f` test.
    if (!(scale > 1e-4f) || !std::isfinite(scale)) scale = 1;
    // Written back, so the last computed scale stays in force if the scaler is later disabled.
    scaleFactor = scale;
    Vector2 size = screen / scale;
    // Set only on a change: every set would dirty the whole tree below.
    Vector3 centre(screen.x / 2, screen.y / 2, 0);
    if (transform().position() != centre) transform().SetPosition(centre);
    if (transform().rotation() != Quaternion(1, 0, 0, 0))
        transform().SetRotation(Quaternion(1, 0, 0, 0));
    if (transform().localScale() != Vector3(scale, scale, 1))
        transform().SetLocalScale(Vector3(scale, scale, 1));
    if (auto* rt = GetComponent<RectTransform>()) rt->pivot = Vector2(0.5f);
    if (laidOut && size == canvasSize) return;
    // Keep every rectangle's anchored position over the change: read them at the old size, set
    // them at the new one, parents first.
    std::vector<RectTransform*> rects = GetComponentsInChildren<RectTransform>(true);
    std::vector<Vector2> anchored;
    anchored.reserve(rects.size());
    for (RectTransform* r : rects) anchored.push_back(r->anchoredPosition());
    canvasSize = size;
    // The first layout has no earlier size to preserve positions from, so it only records the new
    // one.
    if (laidOut)
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i]->GetComponent<Canvas>() != this)
                rects[i]->SetAnchoredPosition(anchored[i]);
    laidOut = true;
    // Comes last because Fit reads the parent's rectangle, which may depend on the new canvas
    // size.
    for (FitInParent* f : GetComponentsInChildren<FitInParent>(true)) f->Fit();
}

void Canvas::OnEnable() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
    RefreshLayout();
    scene().GetSubsystem<UiSystem>().Add(this);
}

void Canvas::OnDisable() {
    if (auto* ui = scene().FindSubsystem<UiSystem>()) ui->Remove(this);
}

void Canvas::VisitFields(FieldVisitor& v) {
    v("renderMode", renderMode);
    v("sortingOrder", sortingOrder);
    v("scaleFactor", scaleFactor);
}

float CanvasScaler::ScaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    if (screenMatchMode == ScreenMatchMode::ShortSide)
        return std::min(screen.x, screen.y) /
               std::min(referenceResolution.x, referenceResolution.y);
    // Blending logarithms makes doubling and halving cancel out: width ratio 2 and height ratio
    // 0.5 at m = 0.5 give 2^0 = 1, where a plain average would give 1.25.
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * m);
}

void CanvasScaler::VisitFields(FieldVisitor& v) {
    v("uiScaleMode", uiScaleMode);
    v("scaleFactor", scaleFactor);
    v("referenceResolution", referenceResolution);
    v("screenMatchMode", screenMatchMode);
    v("matchWidthOrHeight", matchWidthOrHeight);
    v("referencePixelsPerUnit", referencePixelsPerUnit);
}

void FitInParent::Fit() {
    Transform* parent = transform().parent();
    auto* area = parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
    if (!area || !(size.x > 0) || !(size.y > 0)) return;
    Vector2 room = area->rect().size();
    // The tighter side decides: room 400x300 for size 500x500 gives min(0.8, 0.6) = 0.6. The lower
    // bound keeps the scale positive when the room is empty.
    float s = std::clamp(std::min(room.x / size.x, room.y / size.y), 1e-3f, 1.0f);
    if (transform().localScale() != Vector3(s, s, 1)) transform().SetLocalScale(Vector3(s, s, 1));
}

void FitInParent::OnEnable() {
    Fit();
}

void FitInParent::VisitFields(FieldVisitor& v) {
    v("size", size);
}

void CanvasGroup::VisitFields(FieldVisitor& v) {
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocksRaycasts", blocksRaycasts);
    v("ignoreParentGroups", ignoreParentGroups);
}

namespace {
// Calls `f` on enabled groups from `go` upwards. A group that ignores its parents is still applied
// itself before the walk ends; a disabled one neither counts nor stops it.
template <class F>
void WalkGroups(const GameObject& go, F&& f) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        for (CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            f(*g);
            if (g->ignoreParentGroups) return;
        }
}
}  // namespace

float CanvasGroup::AlphaOf(const GameObject& go) {
    float a = 1;
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25. With no groups the result stays 1.
    WalkGroups(go, [&](CanvasGroup& g) { a *= std::clamp(g.alpha, 0.0f, 1.0f); });
    return a;
}
bool CanvasGroup::InteractableAt(const GameObject& go) {
    bool on = true;
    WalkGroups(go, [&](CanvasGroup& g) { on = on && g.interactable; });
    return on;
}
bool CanvasGroup::BlocksRaycastsAt(const GameObject& go) {
    bool on = true;
    WalkGroups(go, [&](CanvasGroup& g) { on = on && g.blocksRaycasts; });
    return on;
}

}  // namespace wm
