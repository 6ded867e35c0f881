#pragma once
// Screen canvases, their scaler and canvas groups.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

enum class RenderMode { ScreenSpaceOverlay = 0 };

/// A screen-space overlay. Its object is placed at the screen centre with the scale factor as its
/// scale, so that its children's world positions are screen pixels. A disabled canvas draws
/// nothing, takes no hits and costs nothing. Canvases draw in sorting order (then in the order
/// they were enabled); inside one, children draw in hierarchy order, later on top.
class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    /// Set by a CanvasScaler on the same object.
    float scaleFactor = 1;

    /// No canvas above it; nested canvases draw with their root.
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    /// Screen size in canvas units (screen pixels / scale factor).
    Vector2 size() const { return canvasSize; }
    /// Places the canvas for the current screen and keeps children's anchored positions over a
    /// change of size. The UI runs it before events and before drawing.
    void RefreshLayout();

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;

private:
    Vector2 canvasSize{0};
    bool laidOut = false;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
/// How ScaleWithScreenSize compares the screen with the reference: by width and height
/// (`matchWidthOrHeight`), or by the shorter sides, so that a canvas laid out for a portrait
/// reference keeps its scale when the screen is taller, wider or turned.
enum class ScreenMatchMode { MatchWidthOrHeight = 0, ShortSide = 1 };

class CanvasScaler final : public Component {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;  // ConstantPixelSize
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    /// 0 scales with the width, 1 with the height, between: a blend in log space.
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;

    /// The canvas scale for a screen of this size.
    float ScaleFor(Vector2 screen) const;
    void VisitFields(FieldVisitor& v) override;
};

/// Scales its object uniformly, never above 1, so that a rectangle of `size` (canvas units, centred
/// on the object) fits inside the parent's rectangle: a block laid out for a tall screen shrinks
/// on a short one instead of running over its neighbours. Fitted when enabled and whenever the
/// canvas changes size.
class FitInParent final : public Component {
public:
    Vector2 size{100, 100};

    void Fit();
    void OnEnable() override;
    void VisitFields(FieldVisitor& v) override;
};

/// Alpha, interaction and hits for an object and everything under it.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    void VisitFields(FieldVisitor& v) override;

    /// Product of the enabled groups' alphas from `go` up (stopping after one that ignores its
    /// parents).
    static float AlphaOf(const GameObject& go);
    static bool InteractableAt(const GameObject& go);
    static bool BlocksRaycastsAt(const GameObject& go);
};

}  // namespace wm
