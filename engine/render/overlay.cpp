/*
 * Gathers textured quads into one triangle list and draws it over the finished scene image.
 * AddQuad works on the CPU alone and groups neighbouring quads by texture; DrawOverlay uploads the
 * whole list and issues one GL draw per group. It draws into the resolved scene, or, where the
 * window shows the image at another size, into a composite that the scene is first stretched into.
 * The GL objects sit in one static holder and are made again when the context generation changes.
 */
#include "engine/render/overlay.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/log.h"
#include "engine/render/display.h"
#include "engine/render/gpu.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"

namespace wm {
using namespace wm::glfn;

// Merges with the last draw only, because quads must keep their order: textures A, A, B, A give
// three draws.
void OverlayBatch::AddQuad(Texture* texture, const Vector2 (&p)[4], const Vector2 (&uv)[4],
                           const Color& color) {
    if (draws.empty() || draws.back().texture != texture)
        draws.push_back({texture, uint32_t(vertices.size()), 0});
    // Two triangles along the diagonal 0-2, both with the winding of the corners.
    static constexpr int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) vertices.push_back({p[i], uv[i], color});
    draws.back().count += 6;
}

namespace {

// Pixels become clip coordinates: x = 200 on a screen 800 wide gives 200 / 800 * 2 - 1 = -0.5.
constexpr const char* kVertex = R"(
in vec2 aPosition;
in vec2 aUv;
in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

struct OverlayGpu {
    gpu::Program program;
    gpu::VertexArray vao;
    gpu::Buffer vbo;
    GLint screen = -1, texture = -1;
    unsigned generation = 0;
    bool failed = false;

    // A failed compile is remembered for its context generation, so the error is logged once and
    // not on each call.
    bool Ensure() {
        if (program.valid() && generation == gl::ContextGeneration()) return true;
        if (failed && generation == gl::ContextGeneration()) return false;
        generation = gl::ContextGeneration();
        std::string error;
        program = gpu::MakeProgram(kVertex, kFragment, error);
        if (!program.valid()) {
            failed = true;
            Log::Errorf("overlay shader: {}", error);
            return false;
        }
        screen = glGetUniformLocation(program.get(), "uScreen");
        texture = glGetUniformLocation(program.get(), "uTexture");
        vao = gpu::MakeVertexArray();
        vbo = gpu::MakeBuffer();
        return true;
    }
};

}  // namespace

void DrawOverlay(const OverlayBatch& batch) {
    // Comes before the early return, so that an empty batch also drops the composite mark of an
    // earlier call.
    gpu::SetComposited(false);
    if (!gl::Available() || batch.empty()) return;
    static OverlayGpu g;
    if (!g.Ensure()) return;
    gpu::OutputTarget& out = gpu::Output();
    // Without a rendered frame the overlay gets a black image of the screen's size to lie on.
    if (!out.ready()) {
        out.Ensure(std::max(1, Screen::width()), std::max(1, Screen::height()), 1);
        out.BindForDrawing();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    Display* display = Display::Current();
    int dw = display ? display->windowWidth() : out.width();
    int dh = display ? display->windowHeight() : out.height();
    ImageRect r = FitImage(out.width(), out.height(), dw, dh);
    GLuint fbo = out.resolvedFramebuffer();
    int tw = out.width(), th = out.height();
    if (r.width != tw || r.height != th) {
        gpu::ColorTarget& c = gpu::Composite();
        c.Ensure(r.width, r.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, out.resolvedFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.framebuffer());
        glBlitFramebuffer(0, 0, tw, th, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        fbo = c.framebuffer();
        tw = r.width;
        th = r.height;
        gpu::SetComposited(true);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, tw, th);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // The separate alpha factors keep an opaque target opaque: 0.5 over 1 gives 0.5 + 1 * 0.5 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.program.get());
    // Uses the screen's size and not the target's, so pixel positions spread over whatever size
    // the viewport has.
    glUniform2f(g.screen, float(std::max(1, Screen::width())),
                float(std::max(1, Screen::height())));
    glUniform1i(g.texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.vertices.size() * sizeof(OverlayVertex)),
                 batch.vertices.data(), GL_STREAM_DRAW);
    // The fixed attribute slots of gpu::MakeProgram: aPosition 0, aUv 2, aColor 3.
    auto attribute = [](GLuint at, GLint size, size_t offset) {
        glEnableVertexAttribArray(at);
        glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                              reinterpret_cast<const void*>(offset));
    };
    attribute(0, 2, offsetof(OverlayVertex, position));
    attribute(2, 2, offsetof(OverlayVertex, uv));
    attribute(3, 4, offsetof(OverlayVertex, color));
    for (const auto& d : batch.draws) {
        // An upload binds its texture to the active unit, which is why unit 0 is selected before
        // this loop.
        glBindTexture(GL_TEXTURE_2D,
                      gpu::UploadTexture(d.texture ? *d.texture : *Texture::White()));
        glDrawArrays(GL_TRIANGLES, GLint(d.first), GLsizei(d.count));
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // Depth clears obey this mask, so it must not stay off.
    glDepthMask(GL_TRUE);
}

}  // namespace wm
