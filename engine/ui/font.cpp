/*
 * Loads TrueType files and serves glyphs, metrics and kerning at whole pixel sizes, along with a
 * UTF-8 decoder for the text drawn with them. GetGlyph looks in the glyph map first; on a miss it
 * asks stb_truetype for the shape, Pack for a place in the atlas, and writes the coverage into the
 * texture's alpha. When Pack finds no room, Restarted empties the atlas and the glyph is tried
 * once more. The map, the shelf position and the atlas pixels describe the same state and have to
 * change together.
 */
#include "engine/ui/font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <fmt/format.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"

namespace wm {

namespace {
constexpr int kAtlasStart = 512;
constexpr int kAtlasMax = 2048;
constexpr int kMaxPixelSize = 512;
constexpr size_t kMaxFontBytes = 32u << 20;
}  // namespace

struct Font::Impl {
    std::vector<unsigned char> data;
    // stb_truetype keeps a pointer into `data` and does not copy it, so the vector must not be
    // resized or replaced once the font is initialised.
    stbtt_fontinfo info{};
};

Font::Font() : impl(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Font::~Font() = default;

std::shared_ptr<Font> Font::LoadFile(const std::string& fullPath, std::string& error) {
    // Opened at the end, so tellg gives the file's size; seekg goes back before the read.
    std::ifstream in(fullPath, std::ios::binary | std::ios::ate);
    if (!in) {
        error = fullPath + ": cannot open";
        return nullptr;
    }
    auto size = in.tellg();
    if (size <= 0 || size_t(size) > kMaxFontBytes) {
        error = fmt::format("{}: {} bytes is not a font we take", fullPath, int64_t(size));
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->impl->data.resize(size_t(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(font->impl->data.data()), size);
    const unsigned char* d = font->impl->data.data();
    int offset = stbtt_GetFontOffsetForIndex(d, 0);
    if (offset < 0 || !stbtt_InitFont(&font->impl->info, d, offset)) {
        error = fullPath + ": not a TrueType font";
        return nullptr;
    }
    font->atlasTexture = std::make_shared<Texture>();
    font->atlasTexture->name = "FontAtlas";
    font->atlasTexture->width = font->atlasTexture->height = kAtlasStart;
    font->atlasTexture->pixels.assign(size_t(kAtlasStart) * kAtlasStart * 4, 0);
    // Colour is white throughout and only alpha carries the glyph. A vertex colour then tints it
    // directly, and filtering at the edges brings in no dark fringe.
    for (size_t i = 0; i < font->atlasTexture->pixels.size(); i += 4)
        font->atlasTexture->pixels[i] = font->atlasTexture->pixels[i + 1] =
            font->atlasTexture->pixels[i + 2] = 255;
    return font;
}

std::shared_ptr<Font> Font::Default() {
    // Once per asset root, so that a missing font warns once.
    static std::shared_ptr<Font> font;
    static std::string root;
    static bool tried = false;
    // Loads again only when the asset root has changed. A failed load is remembered as null in the
    // same way.
    if (!tried || root != Resources::Root()) {
        tried = true;
        root = Resources::Root();
        font = Resources::Load<Font>("Fonts/DejaVuSans");
    }
    return font;
}

Font::Metrics Font::GetMetrics(int pixelSize) const {
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&impl->info, &a, &d, &g);
    // The scale makes ascent minus descent equal the pixel size. With 1900 and -500 font units at
    // 24 pixels it is 24 / 2400 = 0.01, giving 19 and -5.
    float s = stbtt_ScaleForPixelHeight(&impl->info, float(std::max(1, pixelSize)));
    return {float(a) * s, float(d) * s, float(g) * s};
}

float Font::Kerning(uint32_t left, uint32_t right, int pixelSize) const {
    float s = stbtt_ScaleForPixelHeight(&impl->info, float(std::max(1, pixelSize)));
    return float(stbtt_GetCodepointKernAdvance(&impl->info, int(left), int(right))) * s;
}

// Fills the atlas in rows from the top, with a pixel left free to the right of and below each
// glyph so that neighbours do not bleed in. With a width of 512 and shelfX at 500, a glyph 20 wide
// starts a new row. Only the height grows, so a glyph has to be narrower than the starting width.
bool Font::Pack(int w, int h, int& x, int& y) {
    Texture& t = *atlasTexture;
    for (;;) {
        if (shelfX + w + 1 > t.width) {
            shelfX = 0;
            shelfY += shelfHeight + 1;
            shelfHeight = 0;
        }
        if (shelfY + h + 1 <= t.height && w + 1 <= t.width) {
            x = shelfX;
            y = shelfY;
            shelfX += w + 1;
            // Rows open only below the last one, so the current row can still get taller without
            // running into anything.
            shelfHeight = std::max(shelfHeight, h);
            return true;
        }
        if (t.height >= kAtlasMax) return false;
        // Grow downwards: rows keep their place, so the glyphs already placed keep their pixels;
        // their v coordinates are recomputed below.
        int oldHeight = t.height;
        t.height *= 2;
        t.pixels.resize(size_t(t.width) * size_t(t.height) * 4, 0);
        for (size_t i = size_t(t.width) * size_t(oldHeight) * 4; i < t.pixels.size(); i += 4)
            t.pixels[i] = t.pixels[i + 1] = t.pixels[i + 2] = 255;
        for (auto& [key, g] : glyphs) {
            if (!g.inAtlas) continue;
            // Turns v back into rows at the old height and divides by the new one. A top edge at
            // row 128 goes from 1 - 128/512 = 0.75 to 1 - 128/1024 = 0.875. The u values stay, as
            // the width does.
            float top = (1 - g.uvMax.y) * float(oldHeight),
                  bottom = (1 - g.uvMin.y) * float(oldHeight);
            g.uvMax.y = 1 - top / float(t.height);
            g.uvMin.y = 1 - bottom / float(t.height);
        }
    }
}

bool Font::Restarted() {
    // Sizes no longer drawn (after a resize, say) filled it: start over. Quads already made this
    // frame may show wrong glyphs for that one frame.
    if (glyphs.empty()) return false;
    Texture& t = *atlasTexture;
    // Clears alpha alone, so the colour stays white as LoadFile set it. The texture keeps the
    // height it has grown to.
    for (size_t i = 3; i < t.pixels.size(); i += 4) t.pixels[i] = 0;
    t.MarkChanged();
    glyphs.clear();
    shelfX = shelfY = shelfHeight = 0;
    Log::Infof("Font {}: glyph atlas full, starting over", name);
    return true;
}

// The returned reference lasts until the atlas starts over, which a later call may cause. Use a
// glyph before asking for the next one.
const Font::Glyph& Font::GetGlyph(uint32_t codepoint, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    // Size in the high half, code point in the low: 'A' (0x41) at 16 pixels is 0x1000000041, so
    // the same letter at two sizes makes two entries.
    uint64_t key = (uint64_t(pixelSize) << 32) | codepoint;
    if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    Glyph g;
    float s = stbtt_ScaleForPixelHeight(&impl->info, float(pixelSize));
    int index = stbtt_FindGlyphIndex(&impl->info, int(codepoint));
    // Index 0 means the font lacks the character, so the replacement character is tried. If that
    // is missing too, the font's own glyph 0 is used.
    if (index == 0 && codepoint != 0xFFFD) index = stbtt_FindGlyphIndex(&impl->info, 0xFFFD);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl->info, index, &advance, &bearing);
    g.advance = float(advance) * s;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl->info, index, s, s, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    int px = 0, py = 0;
    // A space has an empty box: it takes no atlas room and is stored with its advance alone.
    if (w > 0 && h > 0) {
        if (Pack(w, h, px, py)) {
            Texture& t = *atlasTexture;
            std::vector<unsigned char> bitmap(size_t(w) * size_t(h));
            stbtt_MakeGlyphBitmap(&impl->info, bitmap.data(), w, h, w, s, s, index);
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                    t.pixels[(size_t(py + row) * size_t(t.width) + size_t(px + col)) * 4 + 3] =
                        bitmap[size_t(row) * size_t(w) + size_t(col)];
            t.MarkChanged();
            g.size = {float(w), float(h)};
            // stb_truetype measures y downwards, so a box top at -12 becomes 12 above the
            // baseline.
            g.offset = {float(x0), float(-y0)};
            g.uvMin = {float(px) / float(t.width), 1 - float(py + h) / float(t.height)};
            g.uvMax = {float(px + w) / float(t.width), 1 - float(py) / float(t.height)};
            g.inAtlas = true;
        } else if (!Restarted()) {
            // Full even after starting over (one glyph larger than the atlas): not drawn.
            if (!warnedFull) Log::Warningf("Font {}: a glyph does not fit the atlas", name);
            warnedFull = true;
        } else {
            // Runs at most once more: the map is now empty, so a second failure makes Restarted
            // return false.
            return GetGlyph(codepoint, pixelSize);
        }
    }
    // A glyph that did not fit is stored as well, so it still advances the pen and is not tried
    // again at every use.
    return glyphs.emplace(key, g).first->second;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    DecodeUtf8(text, out);
    return out;
}

void DecodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
    out.clear();
    // At least one byte is consumed for each code point written, so the byte count is enough room.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        // The lead byte's top bits tell how many bytes follow; a stray continuation byte gives -1.
        // For C3 A9 one follows: 3 << 6 | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0   ? c
                      : extra == 1 ? (c & 0x1F)
                      : extra == 2 ? (c & 0x0F)
                                   : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= n || (s[i + size_t(k)] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 would decode
        // to 0, below the minimum of 0x80 for two bytes.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Skips just the lead byte, so whatever follows is read afresh: E2 82 41 gives two
            // replacement characters and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
}

}  // namespace wm
