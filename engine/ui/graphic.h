#pragma once
// Drawn UI elements: images and texts. Each needs a RectTransform (added when missing) and draws
// under the nearest Canvas above it.

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace wm {

class Canvas;
class Font;
class OverlayBatch;
class Sprite;

/// Component-wise product.
inline Color MultiplyColors(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

class Graphic : public Component {
public:
    /// Straight alpha. Tweens fade `color.a`.
    Color color{1, 1, 1, 1};
    /// Takes pointer hits (GraphicRaycaster).
    bool raycastTarget = true;
    /// Multiplies `color` when drawn; buttons set it for their states.
    Color tint{1, 1, 1, 1};

    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
    Canvas* canvas() const;
    void SetAlpha(float a) { color.a = a; }

    void Awake() override;
    void VisitFields(FieldVisitor& v) override;

    /// Appends this graphic's triangles. `alpha` comes from canvas groups; `pixelsPerUnit` is how
    /// many drawn pixels one local unit covers (for sharp text).
    virtual void Populate(OverlayBatch& batch, float alpha, float pixelsPerUnit) = 0;

protected:
    /// Local rectangle corner to screen pixels.
    Vector2 ToScreen(Vector2 local) const;
};

enum class ImageType { Simple = 0, Sliced = 1 };

class Image final : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;

    /// Size to the sprite's rectangle in pixels.
    void SetNativeSize();
    void VisitFields(FieldVisitor& v) override;
    const InvokeTable* GetInvokeTable() const override;
    void Populate(OverlayBatch& batch, float alpha, float pixelsPerUnit) override;
};

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };

class Text final : public Graphic {
public:
    Text() { color = Color(0.196f, 0.196f, 0.196f, 1); }
    /// UTF-8.
    std::string text;
    std::shared_ptr<Font> font;  // none: the default font
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    float lineSpacing = 1;

    /// Width in local units of the longest line without wrapping.
    float preferredWidth();
    void VisitFields(FieldVisitor& v) override;
    void Populate(OverlayBatch& batch, float alpha, float pixelsPerUnit) override;

private:
    Font& UsedFont();
};

}  // namespace wm
