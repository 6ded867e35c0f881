// Draws the UI's small sprites (the demo cursor's fingers and ring, the centre marker, a rounded
// button) as PNGs from signed distances, four samples a pixel.
//   make_ui_sprites <assets folder>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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
    return ok ? 0 : 1;
}
