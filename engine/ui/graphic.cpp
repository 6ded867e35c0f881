/*
 * Turns images and text into textured quads for the overlay batch. Each Populate works in the
 * rectangle's local units, maps corners through ToScreen, and multiplies colour, tint and
 * inherited alpha, drawing nothing once the result is fully transparent. Text is first decoded and
 * broken into lines by LayOut at the pixel size it will be drawn at, then placed glyph by glyph
 * from the font's atlas. The layout lives in one shared scratch object, so its lines are good only
 * until the next text is laid out.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/overlay.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite.h"

namespace wm {

Canvas* Graphic::canvas() const {
    return GetComponentInParent<Canvas>();
}

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Graphic::VisitFields(FieldVisitor& v) {
    v("color", color);
    v("raycastTarget", raycastTarget);
}

Vector2 Graphic::ToScreen(Vector2 local) const {
    // The 1 in the fourth component lets the matrix's translation apply; z is dropped from the
    // result.
    return Vector2(transform().localToWorldMatrix() * Vector4(local, 0, 1));
}

namespace {
Color Tinted(const Color& c, const Color& tint, float alpha) {
    Color out = MultiplyColors(c, tint);
    out.a *= alpha;
    return out;
}
}  // namespace

// ---- Image ----

void Image::SetNativeSize() {
    if (!sprite) return;
    if (auto* rt = rectTransform()) {
        rt->anchorMax = rt->anchorMin;
        // The sprite's rectangle is in texture pixels, so one local unit stands for one pixel of
        // the texture.
        rt->sizeDelta = sprite->rect.size();
    }
}

void Image::VisitFields(FieldVisitor& v) {
    Graphic::VisitFields(v);
    v("sprite", sprite);
    v("type", type);
    v("preserveAspect", preserveAspect);
    v("fillCenter", fillCenter);
}

const InvokeTable* Image::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<Image>({{"SetNativeSize", &Image::SetNativeSize}});
    return &table;
}

// The scale parameter is unused, since the corners are plain local coordinates that the transform
// scales. Without a texture the quads carry a null one and the default 0 to 1 coordinates.
void Image::Populate(OverlayBatch& batch, float alpha, float) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    if (r.width <= 0 || r.height <= 0) return;
    Color c = Tinted(color, tint, alpha);
    if (c.a <= 0) return;
    Texture* tex = sprite && sprite->texture ? sprite->texture.get() : nullptr;
    Vector2 uvMin(0), uvMax(1);
    if (tex && tex->width > 0 && tex->height > 0) {
        Vector2 size(float(tex->width), float(tex->height));
        uvMin = sprite->rect.min() / size;
        uvMax = sprite->rect.max() / size;
    }
    // Corners run from the minimum through maximum x to the maximum and back, and the texture
    // coordinates follow the same order, so the two arrays must be changed together.
    auto quad = [&](Vector2 a, Vector2 b, Vector2 ua, Vector2 ub) {
        const Vector2 p[4] = {ToScreen(a), ToScreen({b.x, a.y}), ToScreen(b), ToScreen({a.x, b.y})};
        const Vector2 uv[4] = {ua, {ub.x, ua.y}, ub, {ua.x, ub.y}};
        batch.AddQuad(tex, p, uv, c);
    };
    // Cuts the sprite into a 3 by 3 grid: corners keep their size while edges and centre stretch.
    // This branch returns before preserveAspect is looked at, so that applies only to the single
    // quad below.
    if (type == ImageType::Sliced && sprite && tex && sprite->border != Vector4(0)) {
        Vector2 texSize(float(tex->width), float(tex->height));
        float l = sprite->border.x, b = sprite->border.y, rr = sprite->border.z,
              t = sprite->border.w;
        // Borders shrink together when the rectangle is smaller than they are.
        float sx = l + rr > r.width ? r.width / (l + rr) : 1,
              sy = b + t > r.height ? r.height / (b + t) : 1;
        // With left 10, right 30 and a width of 20, sx is 20 / 40 = 0.5: the left border ends at 5
        // and the right one begins at 20 - 15 = 5. The middle column then has no width and is
        // skipped. Texture coordinates are not scaled, so the whole border is squeezed in.
        float xs[4] = {r.x, r.x + l * sx, r.x + r.width - rr * sx, r.x + r.width};
        float ys[4] = {r.y, r.y + b * sy, r.y + r.height - t * sy, r.y + r.height};
        float us[4] = {uvMin.x, uvMin.x + l / texSize.x, uvMax.x - rr / texSize.x, uvMax.x};
        float vs[4] = {uvMin.y, uvMin.y + b / texSize.y, uvMax.y - t / texSize.y, uvMax.y};
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix) {
                if (ix == 1 && iy == 1 && !fillCenter) continue;
                if (xs[ix + 1] <= xs[ix] || ys[iy + 1] <= ys[iy]) continue;
                quad({xs[ix], ys[iy]}, {xs[ix + 1], ys[iy + 1]}, {us[ix], vs[iy]},
                     {us[ix + 1], vs[iy + 1]});
            }
        return;
    }
    Vector2 a = r.min(), b = r.max();
    // Fits the sprite inside the rectangle and centres it. A square sprite in 200 by 100 has
    // aspect 1, below the rectangle's 2, so the width drops to 100 with 50 free on either side.
    // The height is known to be above zero from the check at the top.
    if (preserveAspect && sprite && sprite->rect.width > 0 && sprite->rect.height > 0) {
        float aspect = sprite->rect.width / sprite->rect.height;
        Vector2 size = r.size();
        if (size.x / size.y > aspect)
            size.x = size.y * aspect;
        else
            size.y = size.x / aspect;
        a = r.center() - size / 2.0f;
        b = a + size;
    }
    quad(a, b, uvMin, uvMax);
}

// ---- Text ----

Font& Text::UsedFont() {
    if (!font) font = Font::Default();
    return *font;
}

namespace {
// A line of a layout: its code points [from, to) of the text's.
struct Line {
    size_t from = 0, to = 0;
    float width = 0;  // pixels
};
struct Layout {
    std::vector<uint32_t> codes;
    std::vector<Line> lines;
};

// Kerning counts only between neighbours inside the range, so a pair split by a line break adds
// nothing. Measuring goes through GetGlyph and so also places the glyphs in the atlas.
float Advance(Font& f, const std::vector<uint32_t>& codes, size_t from, size_t to, int px) {
    float w = 0;
    for (size_t i = from; i < to; ++i) {
        w += f.GetGlyph(codes[i], px).advance;
        if (i + 1 < to) w += f.Kerning(codes[i], codes[i + 1], px);
    }
    return w;
}

/// Lays `text` out into `out`, whose vectors keep their storage from call to call.
void LayOut(Font& f, const std::string& text, int px, float maxWidth, bool wrap, Layout& out) {
    std::vector<uint32_t>& all = out.codes;
    DecodeUtf8(text, all);
    std::vector<Line>& lines = out.lines;
    lines.clear();
    size_t start = 0;
    auto emit = [&](size_t from, size_t to) {
        lines.push_back({from, to, Advance(f, all, from, to, px)});
    };
    // The bound includes the end of the text, so an empty text gives one empty line, and "a\n"
    // gives two, the second empty.
    while (start <= all.size()) {
        size_t end = start;
        while (end < all.size() && all[end] != '\n') ++end;
        // One paragraph [start, end).
        size_t lineStart = start;
        if (wrap && maxWidth > 0) {
            float width = 0;
            size_t lastSpace = SIZE_MAX;
            for (size_t i = lineStart; i < end; ++i) {
                if (all[i] == ' ') lastSpace = i;
                width += f.GetGlyph(all[i], px).advance;
                // Needs i past the line's start, so a line holds at least one character even when
                // that alone is too wide. A space does not cause a break; it stays at the end of
                // its line until a visible character overflows.
                if (width > maxWidth && i > lineStart && all[i] != ' ') {
                    // Breaks at the last space, or before the current character if there is none.
                    // With 10 pixels per character and a limit of 35, "aa bb" overflows at the
                    // first b and is cut at the space; "aaaa" is cut after three.
                    size_t cut = lastSpace != SIZE_MAX && lastSpace > lineStart ? lastSpace : i;
                    emit(lineStart, cut);
                    // The space at the cut is dropped. Scanning resumes at lineStart once the loop
                    // adds one, so characters after the cut are measured again for the new line.
                    lineStart = all[cut] == ' ' ? cut + 1 : cut;
                    i = lineStart - 1;
                    width = 0;
                    lastSpace = SIZE_MAX;
                    if (lineStart >= end) break;
                }
            }
        }
        emit(lineStart, std::max(lineStart, end));
        start = end + 1;
    }
}

// The UI lays out one text at a time, on the main thread.
Layout& Scratch() {
    static Layout layout;
    return layout;
}
}  // namespace

// The widest line with wrapping off, so only line breaks in the text count: lines of 40 and 65
// give 65. Measured at fontSize itself, with no canvas scale applied.
float Text::preferredWidth() {
    Font& f = UsedFont();
    if (!font) return 0;
    float w = 0;
    Layout& layout = Scratch();
    LayOut(f, text, fontSize, 0, false, layout);
    for (const Line& l : layout.lines) w = std::max(w, l.width);
    return w;
}

void Text::VisitFields(FieldVisitor& v) {
    Graphic::VisitFields(v);
    v("text", text);
    v("font", font);
    v("fontSize", fontSize);
    v("alignment", alignment);
    v("horizontalOverflow", horizontalOverflow);
    v("lineSpacing", lineSpacing);
}

void Text::Populate(OverlayBatch& batch, float alpha, float pixelsPerUnit) {
    RectTransform* rt = rectTransform();
    if (!rt || text.empty()) return;
    if (!font) font = Font::Default();
    if (!font) return;
    Color c = Tinted(color, tint, alpha);
    if (c.a <= 0) return;
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    // Glyphs are rasterised at the size they are drawn at: fontSize 14 at 1.5 pixels per unit
    // gives 21. The upper bound equals the limit in Font::GetGlyph, so layout and glyphs agree on
    // the size.
    int px = std::clamp(int(std::lround(float(std::max(1, fontSize)) * ppu)), 1, 512);
    // Layout in drawn pixels from the rectangle's corner, then back to local units.
    Rect r = rt->rect();
    float widthPx = r.width * ppu, heightPx = r.height * ppu;
    Layout& layout = Scratch();
    LayOut(*font, text, px, widthPx, horizontalOverflow == HorizontalWrapMode::Wrap, layout);
    const std::vector<Line>& lines = layout.lines;
    const std::vector<uint32_t>& codes = layout.codes;
    Font::Metrics m = font->GetMetrics(px);
    float lineHeight = (m.ascent - m.descent + m.lineGap) * lineSpacing;
    // The first line takes ascent minus descent and each further one a line height. With 19, -5,
    // no gap and spacing 1, three lines take 24 + 2 * 24 = 72. LayOut yields at least one line, so
    // the subtraction does not wrap.
    float total = m.ascent - m.descent + lineHeight * float(lines.size() - 1);
    int a = int(alignment);
    // Nine alignments counted row by row: 5 gives row 1, column 2, which is the middle row at the
    // right.
    int row = a / 3, col = a % 3;
    // Distance from the rectangle's bottom up to the top of the text. For a height of 100 and a
    // total of 72 it is 100, 86 or 72. Text taller than the rectangle runs over; nothing is
    // clipped here.
    float top = row == 0 ? heightPx : row == 1 ? (heightPx + total) / 2 : total;
    // Can be taken before the loop, because the font grows or clears this same texture object
    // rather than replacing it.
    Texture* atlas = font->atlas();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        float x = col == 0 ? 0 : col == 1 ? (widthPx - l.width) / 2 : widthPx - l.width;
        // Rounded, like the start of the line, so that glyph bitmaps sit on whole pixels counted
        // from the rectangle's corner.
        float baseline = std::round(top - m.ascent - lineHeight * float(i));
        x = std::round(x);
        for (size_t k = l.from; k < l.to; ++k) {
            const Font::Glyph& g = font->GetGlyph(codes[k], px);
            if (g.inAtlas) {
                Vector2 tl(x + g.offset.x, baseline + g.offset.y);
                // Positions are in drawn pixels, y up, with `tl` the bitmap's top-left; dividing
                // by ppu returns them to the local units that ToScreen expects.
                Vector2 lo = Vector2(r.x, r.y) + Vector2(tl.x, tl.y - g.size.y) / ppu;
                Vector2 hi = Vector2(r.x, r.y) + Vector2(tl.x + g.size.x, tl.y) / ppu;
                const Vector2 p[4] = {ToScreen(lo), ToScreen({hi.x, lo.y}), ToScreen(hi),
                                      ToScreen({lo.x, hi.y})};
                const Vector2 uv[4] = {
                    g.uvMin, {g.uvMax.x, g.uvMin.y}, g.uvMax, {g.uvMin.x, g.uvMax.y}};
                batch.AddQuad(atlas, p, uv, c);
            }
            // Outside the check above, so a space or a glyph that found no room still moves the
            // pen. The advance and kerning match those in Advance, which keeps the drawn line as
            // wide as the one aligned.
            x += g.advance;
            if (k + 1 < l.to) x += font->Kerning(codes[k], codes[k + 1], px);
        }
    }
}

}  // namespace wm
