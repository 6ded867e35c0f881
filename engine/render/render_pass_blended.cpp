/*
 * Draws the items of frame.blended in their given order, without writing depth. Sprites, particles
 * and trails become world-space triangles in one shared vertex list, which goes out as a single
 * draw as long as material, texture and roundness stay the same. Draw decides where such a run
 * ends, the Add methods only append, and DrawRun sends and empties the list. Meshes bypass the
 * list and are drawn one by one through the shared surface code.
 */
#include <memory>

#include "engine/core/transform.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_passes.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"

namespace wm::render_internal {
using namespace wm::glfn;

namespace {

// Additive adds colour times source alpha and leaves the target's alpha alone. Other shaders mix
// by alpha and build up coverage: source alpha 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
void BlendFor(const Material& mat) {
    if (mat.shader == MaterialShader::Additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

const Material& SpriteDefault() {
    static const std::shared_ptr<Material> material = [] {
        auto d = std::make_shared<Material>();
        d->name = "Default-Sprite";
        d->shader = MaterialShader::Sprite;
        return d;
    }();
    return *material;
}

}  // namespace

void BlendedPass::Draw(RenderDevice& device, const FrameDraws& frame, SurfaceDraws& surfaces,
                       RenderStats& stats) {
    glEnable(GL_BLEND);
    // With depth written, a near surface drawn early by its sorting order would cut away what is
    // blended behind it later.
    glDepthMask(GL_FALSE);
    const Material& spriteDefault = SpriteDefault();
    // Drawn in the same order within a run, so the picture is the same as one by one.
    Run run;
    vertices.clear();
    for (const BlendedDraw& item : frame.blended) {
        Renderer* r = item.renderer;
        if (item.mesh) {
            // The vertices gathered so far come before this mesh in the order, so they must go out
            // first.
            DrawRun(device, run, stats);
            BlendFor(*item.mesh->material);
            surfaces.DrawMesh(*item.mesh, *item.mesh->material, false);
            continue;
        }
        const Material* matPtr = r->sharedMaterials.empty() ? nullptr : r->sharedMaterials[0].get();
        const Material& mat = matPtr ? *matPtr : spriteDefault;
        auto* sprite = dynamic_cast<SpriteRenderer*>(r);
        Texture* tex = sprite ? (sprite->sprite ? sprite->sprite.get() : Texture::White().get())
                              : mat.mainTexture.get();
        bool round = !sprite && !mat.mainTexture && dynamic_cast<ParticleSystem*>(r);
        // Has to happen before `run` is replaced, as the gathered vertices belong to the old one.
        if (run.material != &mat || run.texture != tex || run.round != round)
            DrawRun(device, run, stats);
        run = {&mat, tex, round};
        if (sprite)
            AddSprite(*sprite, *tex);
        else if (auto* ps = dynamic_cast<ParticleSystem*>(r))
            AddParticles(*ps, frame.view);
        else if (auto* trail = dynamic_cast<TrailRenderer*>(r))
            AddTrail(*trail, frame.view);
    }
    DrawRun(device, run, stats);
}

// The vertices gathered so far as one draw, with the run's material and texture.
void BlendedPass::DrawRun(RenderDevice& device, const Run& run, RenderStats& stats) {
    if (vertices.empty()) return;
    const Material& mat = *run.material;
    SurfaceProgram* s = device.UseSurface(kVertexColor | (run.texture ? kTextured : 0u) |
                                          (run.round ? kRound : 0u));
    if (s) {
        if (run.texture) device.BindTexture(device.TextureName(*run.texture));
        // The uniforms set next overwrite the colour and texture placement of that material, so
        // the record no longer holds.
        s->material = nullptr;
        glUniform4f(s->color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        glUniform4f(s->uvScaleOffset, 1, 1, 0, 0);
        // The vertices are in world space already, so neither matrix may move them again.
        Matrix4x4 identity(1);
        glUniformMatrix4fv(s->model, 1, GL_FALSE, glm::value_ptr(identity));
        glUniformMatrix3fv(s->normalMatrix, 1, GL_FALSE, glm::value_ptr(glm::mat3(1)));
        BlendFor(mat);
        device.Cull(false);
        device.DrawDynamic(vertices);
        ++stats.drawCalls;
        stats.triangles += int(vertices.size() / 3);
    }
    // Emptied even when there was no program, or the next run would inherit these vertices.
    vertices.clear();
}

// `right` and `up` are half sides: around the origin, (1, 0, 0) and (0, 1, 0) give a 2 x 2 square.
// Its two triangles share the diagonal from a to cc.
void BlendedPass::AddQuad(Vector3 c, Vector3 right, Vector3 up, Vector2 uv0, Vector2 uv1, Color col,
                          Vector3 normal) {
    DynamicVertex a{c - right - up, normal, {uv0.x, uv0.y}, col},
        b{c + right - up, normal, {uv1.x, uv0.y}, col},
        cc{c + right + up, normal, {uv1.x, uv1.y}, col},
        d{c - right + up, normal, {uv0.x, uv1.y}, col};
    vertices.insert(vertices.end(), {a, b, cc, a, cc, d});
}

void BlendedPass::AddSprite(const SpriteRenderer& sprite, const Texture& tex) {
    float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100;
    const Matrix4x4 model = RenderSystem::DrawnMatrix(sprite.transform());
    Vector3 c = Vector3(model[3]);
    // A texture 200 wide at 100 pixels per unit gives 200 / 100 * 0.5 = 1, the half width before
    // the matrix's scale.
    Vector3 right = Vector3(model[0]) * (float(tex.width) / ppu * 0.5f);
    Vector3 up = Vector3(model[1]) * (float(tex.height) / ppu * 0.5f);
    Vector2 uv0(sprite.flipX ? 1.0f : 0.0f, sprite.flipY ? 1.0f : 0.0f);
    Vector2 uv1(sprite.flipX ? 0.0f : 1.0f, sprite.flipY ? 0.0f : 1.0f);
    AddQuad(c, right, up, uv0, uv1, sprite.color, -Vector3(model[2]));
}

// Squares facing the camera.
void BlendedPass::AddParticles(const ParticleSystem& ps, const FrameView& view) {
    for (const ParticleSystem::Particle& p : ps.GetParticles()) {
        float half = ps.CurrentSize(p) * 0.5f;
        AddQuad(ps.WorldPosition(p), view.right * half, view.up * half, {0, 0}, {1, 1},
                ps.CurrentColor(p), -view.forward);
    }
}

// A strip through the trail's points, turned towards the camera along each piece.
void BlendedPass::AddTrail(const TrailRenderer& trail, const FrameView& view) {
    const auto& pts = trail.GetPoints();
    // The negated test turns away a NaN time too; the lambdas below divide by it.
    if (pts.size() < 2 || !(trail.time > 0)) return;
    // Ages count from the newest point, not from a clock, so the head has t = 0 and takes the
    // start width and colour.
    float now = pts.back().time;
    auto widthAt = [&](size_t i) {
        // With time 2, a point 0.5 older than the head has t = 0.25; widths 1 to 0 then give 0.75,
        // halved to 0.375 for each side.
        float t = Mathf::Clamp01((now - pts[i].time) / trail.time);
        return Mathf::Lerp(trail.startWidth, trail.endWidth, t) * trail.widthMultiplier * 0.5f;
    };
    auto colorAt = [&](size_t i) {
        float t = Mathf::Clamp01((now - pts[i].time) / trail.time);
        const Color &a = trail.startColor, &b = trail.endColor;
        return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                     a.a + (b.a - a.a) * t);
    };
    Vector3 normal = -view.forward;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        Vector3 p0 = pts[i].position, p1 = pts[i + 1].position;
        Vector3 along = p1 - p0;
        // At right angles to both the piece and the line from its middle to the eye, so the strip
        // shows its full width.
        Vector3 side = Vec3::Normalized(glm::cross(along, view.position - (p0 + p1) * 0.5f));
        if (side == Vector3(0)) continue;
        Vector3 s0 = side * widthAt(i), s1 = side * widthAt(i + 1);
        Color c0 = colorAt(i), c1 = colorAt(i + 1);
        // The texture's u runs from 0 to 1 over each piece, not over the whole trail; v runs
        // across it.
        DynamicVertex a{p0 - s0, normal, {0, 0}, c0}, b{p0 + s0, normal, {0, 1}, c0},
            c{p1 + s1, normal, {1, 1}, c1}, d{p1 - s1, normal, {1, 0}, c1};
        vertices.insert(vertices.end(), {a, b, c, a, c, d});
    }
}

}  // namespace wm::render_internal
