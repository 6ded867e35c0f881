// Draws the UI's small sprites (the demo cursor's fingers and ring, the centre marker, a rounded
// button, the HUD's belt, banner, halo, coin and reset icon, the staging's tutorial hand, arrow
// and star) as PNGs from signed distances, four samples a pixel. The banner's words are set in
// the shipped font.
//   make_ui_sprites <assets folder>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

float Capsule(float px, float py, float ax, float ay, float bx, float by, float r) {
    float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    return std::hypot(pax - bax * h, pay - bay * h) - r;
}

float RoundBox(float px, float py, float cx, float cy, float hx, float hy, float r) {
    float qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           r;
}

/// `shade(x, y)` gives the colour at a point of the image (y down), alpha 0 outside.
bool Write(const std::string& path, int w, int h, const std::function<Rgba(float, float)>& shade) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int s = 0; s < 4; ++s) {
                Rgba c = shade(float(x) + 0.25f + 0.5f * float(s % 2),
                               float(y) + 0.25f + 0.5f * float(s / 2));
                r += c.r * c.a;
                g += c.g * c.a;
                b += c.b * c.a;
                a += c.a;
            }
            unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Straight alpha: colour averaged over the covered samples.
            p[0] = (unsigned char)std::lround(a > 0 ? 255 * r / a : 255);
            p[1] = (unsigned char)std::lround(a > 0 ? 255 * g / a : 255);
            p[2] = (unsigned char)std::lround(a > 0 ? 255 * b / a : 255);
            p[3] = (unsigned char)std::lround(255 * a / 4);
        }
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        std::fprintf(stderr, "make_ui_sprites: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

/// A hand pointing up; `tipY` is where the index finger ends (lower for a tap).
Rgba Hand(float x, float y, float tipY, Rgba fill) {
    float d = std::min({Capsule(x, y, 30, tipY, 30, 62, 8.5f), RoundBox(x, y, 36, 72, 19, 17, 8),
                        Capsule(x, y, 15, 62, 20, 78, 6.5f)});
    const Rgba outline{0.15f, 0.15f, 0.18f, 1};
    if (d > 0) return {0, 0, 0, 0};
    return d > -3 ? outline : fill;
}

float Segment(float px, float py, float ax, float ay, float bx, float by) {
    return Capsule(px, py, ax, ay, bx, by, 0);
}

/// Signed distance to a convex or concave polygon (y down), negative inside.
float Polygon(float px, float py, const std::vector<std::pair<float, float>>& v) {
    float d = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        auto [ax, ay] = v[i];
        auto [bx, by] = v[j];
        d = std::min(d, Segment(px, py, ax, ay, bx, by));
        if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) inside = !inside;
    }
    return inside ? -d : d;
}

std::vector<std::pair<float, float>> StarPoints(float cx, float cy, float outer, float inner) {
    std::vector<std::pair<float, float>> v;
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 ? inner : outer;
        float a = float(i) * 3.14159265f / 5 - 3.14159265f / 2;
        v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return v;
}

/// Coverage (0..1) of a line of text set in a TrueType font, centred in a w x h box (y down).
struct TextMask {
    int w = 0, h = 0;
    std::vector<float> cover;
    float At(float x, float y) const {
        int ix = int(x), iy = int(y);
        if (ix < 0 || iy < 0 || ix >= w || iy >= h) return 0;
        return cover[size_t(iy) * size_t(w) + size_t(ix)];
    }
};

bool SetText(const std::string& fontPath, const char* text, float pixelHeight, int w, int h,
             TextMask& out) {
    std::ifstream in(fontPath, std::ios::binary);
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), {});
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), 0)) {
        std::fprintf(stderr, "make_ui_sprites: cannot read the font %s\n", fontPath.c_str());
        return false;
    }
    float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    float width = 0;
    for (const char* c = text; *c; ++c) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
        width += float(advance) * scale;
        if (c[1]) width += float(stbtt_GetCodepointKernAdvance(&font, c[0], c[1])) * scale;
    }
    out.w = w;
    out.h = h;
    out.cover.assign(size_t(w) * size_t(h), 0);
    float penX = (float(w) - width) / 2;
    float baseline = (float(h) + float(ascent + descent) * scale) / 2;
    for (const char* c = text; *c; ++c) {
        int gw, gh, xoff, yoff;
        unsigned char* bitmap =
            stbtt_GetCodepointBitmap(&font, scale, scale, *c, &gw, &gh, &xoff, &yoff);
        int x0 = int(std::lround(penX)) + xoff, y0 = int(std::lround(baseline)) + yoff;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) {
                int tx = x0 + x, ty = y0 + y;
                if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                float& dst = out.cover[size_t(ty) * size_t(w) + size_t(tx)];
                dst = std::max(dst, float(bitmap[y * gw + x]) / 255);
            }
        stbtt_FreeBitmap(bitmap, nullptr);
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
        penX += float(advance) * scale;
        if (c[1]) penX += float(stbtt_GetCodepointKernAdvance(&font, c[0], c[1])) * scale;
    }
    return true;
}

Rgba Over(Rgba top, Rgba under) {
    float a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ui_sprites <assets folder>\n");
        return 2;
    }
    std::string root = argv[1];
    bool ok = true;
    ok &= Write(root + "/UI/FingerNormal.png", 64, 96, [](float x, float y) {
        return Hand(x, y, 12, {1, 1, 1, 1});
    });
    ok &= Write(root + "/UI/FingerTap.png", 64, 96, [](float x, float y) {
        Rgba c = Hand(x, y, 30, {1, 0.93f, 0.6f, 1});
        // Three short strokes above the tip show the tap.
        float s = std::min({Capsule(x, y, 30, 4, 30, 12, 2), Capsule(x, y, 16, 10, 21, 16, 2),
                            Capsule(x, y, 44, 10, 39, 16, 2)});
        if (c.a == 0 && s < 0) return Rgba{0.15f, 0.15f, 0.18f, 1};
        return c;
    });
    ok &= Write(root + "/UI/Ring.png", 128, 128, [](float x, float y) {
        float d = std::fabs(std::hypot(x - 64, y - 64) - 54) - 6;
        return d < 0 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
    });
    ok &= Write(root + "/CenterCircle.png", 64, 64, [](float x, float y) {
        return std::hypot(x - 32, y - 32) < 30 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
    });
    ok &= Write(root + "/UI/Button.png", 48, 48, [](float x, float y) {
        return RoundBox(x, y, 24, 24, 23, 23, 14) < 0 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
    });
    const Rgba ink{0.15f, 0.15f, 0.18f, 1};
    // The staging's hand is a world sprite: larger, so it stays crisp near the camera.
    ok &= Write(root + "/UI/TutorialHand.png", 128, 192, [](float x, float y) {
        return Hand(x / 2, y / 2, 12, {1, 1, 1, 1});
    });
    ok &= Write(root + "/UI/Arrow.png", 64, 96, [&](float x, float y) {
        float d =
            Polygon(x, y, {{20, 4}, {44, 4}, {44, 50}, {60, 50}, {32, 92}, {4, 50}, {20, 50}});
        if (d > 0) return Rgba{0, 0, 0, 0};
        return d > -4 ? ink : Rgba{1, 0.82f, 0.2f, 1};
    });
    ok &= Write(root + "/UI/Star.png", 128, 128, [&](float x, float y) {
        float d = Polygon(x, y, StarPoints(64, 68, 60, 26));
        if (d > 0) return Rgba{0, 0, 0, 0};
        return d > -5 ? Rgba{0.85f, 0.55f, 0.05f, 1} : Rgba{1, 0.86f, 0.25f, 1};
    });
    // A white band that thins out towards its top and bottom edges; tinted by the image colour.
    ok &= Write(root + "/UI/Belt.png", 16, 64, [](float, float y) {
        float edge = std::min(y, 64 - y);
        return Rgba{1, 1, 1, std::clamp(edge / 12, 0.0f, 1.0f)};
    });
    ok &= Write(root + "/UI/Halo.png", 256, 256, [](float x, float y) {
        float r = std::hypot(x - 128, y - 128) / 128;
        float rays = 0.5f + 0.5f * std::cos(12 * std::atan2(y - 128, x - 128));
        float a = std::clamp(1 - r, 0.0f, 1.0f);
        return Rgba{1, 0.95f, 0.6f, a * a * (0.55f + 0.45f * rays)};
    });
    ok &= Write(root + "/UI/Coin.png", 64, 64, [&](float x, float y) {
        float d = std::hypot(x - 32, y - 32) - 29;
        if (d > 0) return Rgba{0, 0, 0, 0};
        if (d > -4) return Rgba{0.75f, 0.5f, 0.05f, 1};
        return std::fabs(std::hypot(x - 32, y - 32) - 17) < 2 ? Rgba{0.9f, 0.68f, 0.1f, 1}
                                                              : Rgba{1, 0.84f, 0.2f, 1};
    });
    // An open ring with an arrow head: "play this level again".
    ok &= Write(root + "/UI/Reset.png", 96, 96, [](float x, float y) {
        float angle = std::atan2(y - 48, x - 48);
        float ring = std::fabs(std::hypot(x - 48, y - 48) - 30) - 6;
        if (angle < -1.2f && angle > -2.2f) ring = 1;  // the gap at the top left
        float head = Polygon(x, y, {{56, 2}, {56, 34}, {30, 18}});
        return std::min(ring, head) < 0 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
    });
    TextMask words;
    ok &= SetText(root + "/Fonts/DejaVuSans.ttf", "LEVEL COMPLETE!", 64, 720, 180, words);
    ok &= Write(root + "/UI/Banner.png", 720, 180, [&](float x, float y) {
        // A ribbon: the body, two folded tails behind it, the words with a drop shadow.
        float body = RoundBox(x, y, 360, 86, 300, 56, 18);
        float tails =
            std::min(Polygon(x, y, {{4, 60}, {90, 60}, {90, 160}, {4, 160}, {40, 110}}),
                     Polygon(x, y, {{716, 60}, {630, 60}, {630, 160}, {716, 160}, {680, 110}}));
        Rgba c{0, 0, 0, 0};
        if (tails < 0) c = tails > -4 ? Rgba{0.35f, 0.05f, 0.08f, 1} : Rgba{0.7f, 0.12f, 0.16f, 1};
        if (body < 0) c = body > -5 ? Rgba{0.45f, 0.06f, 0.1f, 1} : Rgba{0.92f, 0.22f, 0.25f, 1};
        float shadow = words.At(x - 4, y - 2), text = words.At(x, y - 6);
        c = Over({0.3f, 0.03f, 0.06f, shadow}, c);
        return Over({1, 1, 1, text}, c);
    });
    return ok ? 0 : 1;
}
