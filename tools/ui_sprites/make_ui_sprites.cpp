// Draws the UI's small sprites (the demo cursor's fingers and ring, the centre marker, a rounded
// button, the HUD's belt, banner, halo, coin and reset icon, the staging's tutorial hand, arrow
// and star, the skin menu's cards and padlock) as PNGs from signed distances, four samples a
// pixel. The banner's and the cards' words are set in the shipped font.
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

/// What sets one skin's card apart: its colours, its name and what its motion adds to the body.
enum class SkinLook { Classic, Rocket, Glider };
struct SkinCard {
    SkinLook look;
    const char* name;
    Rgba card, body;
};

Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

/// A 560 x 760 card (y down): the ragdoll flung with its arms up, in the skin's colours, with a
/// rocket pack and its flames or glider wings behind it, and the skin's name (`name`, a 560 x 120
/// box) at the bottom.
Rgba SkinCardPixel(const SkinCard& k, const TextMask& name, float x, float y) {
    const Rgba clear{0, 0, 0, 0}, ink{0.12f, 0.12f, 0.16f, 1};
    float card = RoundBox(x, y, 280, 380, 272, 372, 44);
    if (card > 0) return clear;
    Rgba c = Mix(k.card, Rgba{1, 1, 1, 1}, 0.18f * (1 - y / 760));
    if (card > -8) c = Mix(k.card, ink, 0.45f);
    // A soft disc of light behind the figure.
    float glow = std::hypot(x - 280, y - 320) / 230;
    if (glow < 1) c = Mix(c, Rgba{1, 1, 1, 1}, 0.22f * (1 - glow));

    auto fill = [&](float d, Rgba body) {
        if (d < 0) c = d > -5 ? ink : body;
    };
    if (k.look == SkinLook::Glider) {
        // Wings from the wrists down to the hips, striped.
        float wing = std::min(Polygon(x, y, {{265, 250}, {120, 170}, {70, 330}, {265, 430}}),
                              Polygon(x, y, {{295, 250}, {440, 170}, {490, 330}, {295, 430}}));
        bool stripe = int(std::floor((x + y * 0.4f) / 34)) % 2 == 0;
        fill(wing, stripe ? Rgba{1, 0.62f, 0.2f, 1} : Rgba{1, 0.95f, 0.85f, 1});
    }
    if (k.look == SkinLook::Rocket) {
        // Flames under two tanks on the back, the tanks, their red tips.
        for (float tx : {180.0f, 380.0f}) {
            float outer = Polygon(x, y, {{tx - 32, 430}, {tx + 32, 430}, {tx, 620}});
            float inner = Polygon(x, y, {{tx - 17, 430}, {tx + 17, 430}, {tx, 540}});
            if (outer < 0) c = Rgba{1, 0.45f, 0.1f, 1};
            if (inner < 0) c = Rgba{1, 0.9f, 0.35f, 1};
            float tank = Capsule(x, y, tx, 250, tx, 420, 30);
            fill(tank, Rgba{0.72f, 0.75f, 0.8f, 1});
            if (tank < -5 && y < 262) c = Rgba{0.92f, 0.2f, 0.2f, 1};
        }
    }
    // Legs, arms raised, torso, head.
    float legs =
        std::min(Capsule(x, y, 250, 440, 200, 590, 30), Capsule(x, y, 310, 440, 360, 590, 30));
    float arms =
        std::min(Capsule(x, y, 240, 280, 130, 170, 26), Capsule(x, y, 320, 280, 430, 170, 26));
    float torso = Capsule(x, y, 280, 270, 280, 420, 64);
    float head = std::hypot(x - 280, y - 160) - 66;
    fill(legs, Mix(k.body, ink, 0.2f));
    fill(arms, k.body);
    fill(torso, k.body);
    fill(head, Mix(k.body, Rgba{1, 1, 1, 1}, 0.25f));
    // Eyes.
    if (std::min(std::hypot(x - 256, y - 150), std::hypot(x - 304, y - 150)) < 9) c = ink;

    float shadow = name.At(x - 3, y - 623), text = name.At(x, y - 620);
    c = Over({0, 0, 0, 0.5f * shadow}, c);
    return Over({1, 1, 1, text}, c);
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
    const SkinCard cards[] = {
        {SkinLook::Classic, "CLASSIC", {0.24f, 0.5f, 0.9f, 1}, {1, 0.8f, 0.22f, 1}},
        {SkinLook::Rocket, "ROCKET", {0.25f, 0.22f, 0.45f, 1}, {0.92f, 0.3f, 0.25f, 1}},
        {SkinLook::Glider, "GLIDER", {0.12f, 0.55f, 0.58f, 1}, {0.58f, 0.38f, 0.92f, 1}},
    };
    for (int i = 0; i < 3; ++i) {
        TextMask name;
        ok &= SetText(root + "/Fonts/DejaVuSans.ttf", cards[i].name, 84, 560, 120, name);
        ok &= Write(root + "/UI/Skin" + std::to_string(i) + ".png", 560, 760,
                    [&](float x, float y) { return SkinCardPixel(cards[i], name, x, y); });
    }
    ok &= Write(root + "/UI/Padlock.png", 120, 140, [&](float x, float y) {
        float shackle = std::fabs(std::hypot(x - 60, y - 58) - 32) - 9;
        if (y > 66)
            shackle = std::min(shackle, std::max(std::fabs(x - 60) - 41, std::fabs(y - 80) - 14));
        float body = RoundBox(x, y, 60, 100, 52, 38, 12);
        float hole = std::min(std::hypot(x - 60, y - 92) - 10, RoundBox(x, y, 60, 108, 5, 14, 3));
        if (body < 0) {
            if (hole < 0) return Rgba{0.3f, 0.2f, 0.05f, 1};
            return body > -5 ? Rgba{0.6f, 0.4f, 0.05f, 1} : Rgba{1, 0.78f, 0.2f, 1};
        }
        if (shackle < 0 && y < 80)
            return shackle > -3 ? Rgba{0.45f, 0.47f, 0.5f, 1} : Rgba{0.82f, 0.84f, 0.88f, 1};
        return Rgba{0, 0, 0, 0};
    });
    return ok ? 0 : 1;
}
