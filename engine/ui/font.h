#pragma once
// TrueType fonts through stb_truetype, with glyphs rasterised on demand into one atlas texture
// per font (growing to 2048 x 2048, then starting over), at the pixel size they are drawn at.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/math.h"

namespace wm {

class Texture;

class Font final : public Asset {
public:
    struct Glyph {
        Vector2 uvMin{0}, uvMax{0};  // in the atlas; v = 0 at the bottom
        Vector2 size{0};             // bitmap size in pixels
        Vector2 offset{0};           // bitmap's top-left from the pen on the baseline, y up
        float advance = 0;
        bool inAtlas = false;
    };
    struct Metrics {
        float ascent = 0, descent = 0, lineGap = 0;  // pixels at that size; descent is negative
    };

    Font();
    ~Font() override;

    [[nodiscard]] static std::shared_ptr<Font> LoadFile(const std::string& fullPath,
                                                        std::string& error);
    /// "Fonts/DejaVuSans", loaded once.
    static std::shared_ptr<Font> Default();

    /// The glyph at `pixelSize` (rounded to whole pixels), added to the atlas on first use.
    const Glyph& GetGlyph(uint32_t codepoint, int pixelSize);
    Metrics GetMetrics(int pixelSize) const;
    float Kerning(uint32_t left, uint32_t right, int pixelSize) const;
    Texture* atlas() const { return atlasTexture.get(); }

private:
    bool Pack(int w, int h, int& x, int& y);
    /// Empties the full atlas; false when it held nothing.
    bool Restarted();
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::shared_ptr<Texture> atlasTexture;
    std::unordered_map<uint64_t, Glyph> glyphs;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool warnedFull = false;
};

/// Code points of UTF-8 text; a malformed byte reads as U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);
/// The same into `out` (cleared first), which keeps its storage.
void DecodeUtf8(const std::string& text, std::vector<uint32_t>& out);

}  // namespace wm
