// Draws the local ad network's screens into the rendered frame: solid rectangles and stb's easy
// font, one program and one stream buffer. The frame is then shown, saved or read back with them.

#include <stb_easy_font.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/platform/sdk.h"
#include "engine/render/gl.h"
#include "engine/render/gpu.h"

namespace wm {
using namespace wm::glfn;

namespace {
const char* kVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); vColor = aColor; }
)";
const char* kFragment = R"(in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Six tightly packed floats, 24 bytes; Drawer::Ensure describes the same layout to GL, so change
// both together.
struct Vertex {
    float x, y;
    float r, g, b, a;
};

// Into a vertex list that keeps its storage from frame to frame.
class Batch {
public:
    Batch(float width, float height, std::vector<Vertex>& into) : w(width), h(height), out(into) {
        out.clear();
    }
    void Rect(const OverlayRect& rc, Color c) {
        Quad(rc.x, rc.y, rc.x + rc.width, rc.y + rc.height, c);
    }
    /// Easy-font glyphs are about 6 x 7 units; `scale` pixels a unit.
    void Text(const std::string& text, float x, float y, float scale, Color c) {
        static char buffer[60000];
        int quads = stb_easy_font_print(0, 0, const_cast<char*>(text.c_str()), nullptr, buffer,
                                        sizeof buffer);
        const float* v = reinterpret_cast<const float*>(buffer);
        for (int q = 0; q < quads; ++q, v += 16) {
            // Each vertex: x, y, z, colour bytes; four per quad, corners 0 and 2 opposite.
            Quad(x + v[0] * scale, y + v[1] * scale, x + v[8] * scale, y + v[9] * scale, c);
        }
    }
    static float TextWidth(const std::string& text, float scale) {
        return float(stb_easy_font_width(const_cast<char*>(text.c_str()))) * scale;
    }
    const std::vector<Vertex>& vertices() const { return out; }

private:
    void Quad(float x0, float y0, float x1, float y1, Color c) {
        auto nx = [&](float x) { return x / w * 2 - 1; };
        auto ny = [&](float y) { return 1 - y / h * 2; };
        Vertex a{nx(x0), ny(y0), c.r, c.g, c.b, c.a}, b{nx(x1), ny(y0), c.r, c.g, c.b, c.a},
            d{nx(x0), ny(y1), c.r, c.g, c.b, c.a}, e{nx(x1), ny(y1), c.r, c.g, c.b, c.a};
        out.insert(out.end(), {a, b, e, a, e, d});
    }
    float w, h;
    std::vector<Vertex>& out;
};

void Build(Batch& batch, const AdOverlay& o, float width, float height) {
    // A unit that scales with the shorter side: 3 pixels at 1080 x 1920, and the same when the
    // screen is turned.
    float point = std::min(width, height) / 360.0f;
    if (o.bannerVisible) {
        batch.Rect(o.bannerRect, o.bannerColor);
        float s = 2 * point;
        // A long unit id shrinks to the banner rather than run past it.
        float room = o.bannerRect.width - 8 * point, unit = Batch::TextWidth(o.bannerText, 1);
        // At point 3, a 960-pixel banner leaves 936; text 200 units wide then gets 4.68 instead of
        // 6. An empty text has no width and must not divide.
        if (unit > 0) s = std::min(s, room / unit);
        float tw = Batch::TextWidth(o.bannerText, s);
        batch.Text(o.bannerText, o.bannerRect.x + (o.bannerRect.width - tw) / 2,
                   o.bannerRect.y + (o.bannerRect.height - 7 * s) / 2, s, {0.1f, 0.1f, 0.1f, 1});
    }
    if (o.screen == AdOverlay::Screen::None) return;
    bool ad =
        o.screen == AdOverlay::Screen::Interstitial || o.screen == AdOverlay::Screen::Rewarded;
    batch.Rect(o.fullScreen, ad ? Color{0.13f, 0.16f, 0.3f, 1} : Color{0.05f, 0.05f, 0.05f, 0.94f});
    // Ad screens centre large text from 30% down; the other screens list smaller lines from the
    // left edge.
    float s = (ad ? 3.0f : 2.0f) * point;
    float y = ad ? height * 0.3f : 70 * point;
    for (size_t i = 0; i < o.lines.size(); ++i) {
        float scale = (i == 0 && ad) ? s * 1.6f : s;
        // Long lines shrink to the screen's width rather than run off it.
        float room = width - 32 * point, unit = Batch::TextWidth(o.lines[i], 1);
        if (unit > 0) scale = std::min(scale, room / unit);
        float tw = Batch::TextWidth(o.lines[i], scale);
        float x = ad ? (width - tw) / 2 : 16 * point;
        batch.Text(o.lines[i], x, y, scale, {1, 1, 1, 1});
        // The advance follows the line's final scale: at point 3 an unshrunk ad headline has 3 x 3
        // x 1.6 = 14.4 and moves y by 172.8, the next line at 9 by 108.
        y += 12 * scale;
    }
    const OverlayRect& c = o.closeButton;
    batch.Rect(c, {0.85f, 0.85f, 0.85f, 1});
    // Glyphs are 7 units high, so the X takes 70% of the button's height: 42 of 60 pixels, with 9
    // left above and below.
    float xs = c.height / 10;
    batch.Text("X", c.x + (c.width - Batch::TextWidth("X", xs)) / 2, c.y + (c.height - 7 * xs) / 2,
               xs, {0.1f, 0.1f, 0.1f, 1});
}
}  // namespace

struct SdkPump::Drawer {
    gpu::Program program;
    gpu::Buffer buffer;
    gpu::VertexArray vao;
    bool failed = false;
    // Kept from frame to frame: the banner is drawn every frame.
    AdOverlay overlay;
    std::vector<Vertex> vertices;

    bool Ensure() {
        // A valid program stands for finished setup, as the buffer and vertex array are made right
        // after it in the same call.
        if (program.valid()) return true;
        if (failed) return false;
        std::string error;
        program = gpu::MakeProgram(kVertex, kFragment, error);  // it adds the version line
        if (!program.get()) {
            failed = true;  // once: the game still runs, without the test screens
            Log::Errorf("SdkPump: overlay shader: {}", error);
            return false;
        }
        buffer = gpu::MakeBuffer();
        vao = gpu::MakeVertexArray();
        glBindVertexArray(vao.get());
        // Must be bound before the pointers are set: glVertexAttribPointer records the buffer
        // bound at that moment in the vertex array.
        glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        glBindVertexArray(0);
        return true;
    }
};

SdkPump::SdkPump(Scene&) : drawer(std::make_unique<Drawer>()) {}

SdkPump::~SdkPump() = default;

void SdkPump::OnRender() {
    LocalAdNetwork* ads = Sdk::LocalAds();
    if (!ads || !gl::Available()) return;
    // On the image that is shown and saved: at a lower render size the HUD has already been
    // composited into an image of the window's size, and drawing into the scene's output would
    // leave the ad unseen.
    gpu::FinalImage target = gpu::Final();
    if (!target.ready) return;
    AdOverlay& o = drawer->overlay;
    ads->Overlay(target.width, target.height, o);
    if (!o.bannerVisible && o.screen == AdOverlay::Screen::None) return;
    if (!drawer->Ensure()) return;
    Batch batch(float(target.width), float(target.height), drawer->vertices);
    Build(batch, o, float(target.width), float(target.height));
    const auto& v = batch.vertices();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(drawer->program.get());
    glBindVertexArray(drawer->vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, drawer->buffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace wm
