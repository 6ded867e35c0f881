#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <optional>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/quality.h"
#include "engine/render/render_passes.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"

namespace wm::render_internal {
using namespace wm::glfn;

namespace {

// Points whose hull is the part of a frustum slice inside a box: the slice's faces clipped by the
// box, and the box's corners inside the slice. Slice corners by index: bit 2 far, bit 1 right,
// bit 0 up.
template <class Inside>
int SliceInBox(const Vector3 (&corners)[8], const Bounds& box, Inside insideSlice,
               std::array<Vector3, 96>& out) {
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    Vector3 lo = box.min(), hi = box.max();
    int count = 0;
    for (const auto& face : kFaces) {
        std::array<Vector3, 16> poly, next;
        int n = 4;
        for (int i = 0; i < 4; ++i) poly[i] = corners[face[i]];
        for (int plane = 0; plane < 6 && n > 0; ++plane) {
            int axis = plane / 2;
            float sign = plane % 2 ? -1.0f : 1.0f, bound = plane % 2 ? hi[axis] : lo[axis];
            auto dist = [&](const Vector3& p) { return sign * (p[axis] - bound); };
            int m = 0;
            for (int i = 0; i < n; ++i) {
                const Vector3 &a = poly[i], &b = poly[(i + 1) % n];
                float da = dist(a), db = dist(b);
                if (da >= 0) next[m++] = a;
                if ((da >= 0) != (db >= 0)) next[m++] = a + (b - a) * (da / (da - db));
            }
            n = m;
            poly = next;
        }
        for (int i = 0; i < n; ++i) out[count++] = poly[i];
    }
    for (int i = 0; i < 8; ++i) {
        Vector3 p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        if (insideSlice(p)) out[count++] = p;
    }
    return count;
}

constexpr size_t kMaxShadowRects = 16;

// The plane of a mesh without thickness that faces the light (xyz: unit normal towards the light,
// w: offset), if it is one.
std::optional<Vector4> FlatPlane(const MeshDraw& d, Vector3 lightDir) {
    if (d.boneCount) return std::nullopt;
    const Vector3& e = d.mesh->bounds.extents;
    int axis = e.x <= e.y && e.x <= e.z ? 0 : e.y <= e.z ? 1 : 2;
    float largest = std::max({e.x, e.y, e.z});
    if (!(largest > 0) || e[axis] > largest * 1e-5f) return std::nullopt;
    Vector3 local(0);
    local[axis] = 1;
    Vector3 n = glm::transpose(glm::inverse(glm::mat3(d.model))) * local;
    float length = glm::length(n);
    if (!(length > 0)) return std::nullopt;
    n /= length;
    float facing = glm::dot(n, lightDir);
    // Edge-on to the light it throws a sliver of shadow sideways, which a half-space misses.
    if (std::abs(facing) < 0.05f) return std::nullopt;
    if (facing > 0) n = -n;
    return Vector4(n, -glm::dot(n, d.bounds.center));
}

// Adds `r` to the rectangles, dropping it inside one; past `most`, the two whose union adds the
// fewest pixels are joined.
void AddRect(std::vector<PixelRect>& rects, PixelRect r, size_t most) {
    if (r.Empty()) return;
    for (size_t i = 0; i < rects.size();) {
        if (rects[i].Contains(r)) return;
        if (r.Contains(rects[i])) {
            rects[i] = rects.back();
            rects.pop_back();
        } else {
            ++i;
        }
    }
    rects.push_back(r);
    if (rects.size() <= most) return;
    size_t a = 0, b = 1;
    long best = std::numeric_limits<long>::max();
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            long grow = rects[i].Union(rects[j]).Area() - rects[i].Area() - rects[j].Area();
            if (grow < best) best = grow, a = i, b = j;
        }
    PixelRect joined = rects[a].Union(rects[b]);
    rects[b] = rects.back();
    rects.pop_back();
    rects[a] = rects.back();
    rects.pop_back();
    AddRect(rects, joined, most);
}

bool Casts(const MeshDraw& d) {
    return d.renderer->shadowCastingMode != ShadowCastingMode::Off && !d.material->isTransparent();
}

// What can show a shadow: the lit receivers in view, as one box; none when its min exceeds its
// max.
void ReceiversBox(const FrameDraws& frame, Vector3& lo, Vector3& hi) {
    lo = Vector3(std::numeric_limits<float>::max());
    hi = -lo;
    for (const MeshDraw& d : frame.meshes) {
        MaterialShader shader = d.material->shader;
        if (!d.renderer->receiveShadows ||
            d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly ||
            (shader != MaterialShader::Lit && shader != MaterialShader::Transparent) || !d.inView)
            continue;
        lo = glm::min(lo, d.bounds.min());
        hi = glm::max(hi, d.bounds.max());
    }
}

}  // namespace

// A cascade's tile: its light view fitted around a slice of the camera's view, and the texels of
// it drawn this frame.
struct ShadowPass::Cascade {
    int index = 0, tile = 0;
    float n0 = 0, f0 = 0;      // the slice, in distance along the view
    float tanX = 0, tanY = 0;  // of the view's half angles
    Vector3 corners[8];
    float radius = 0, back = 0, texel = 0, left = 0, bottom = 0;
    Matrix4x4 lightView{1};
    int tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;  // x1 and y1 excluded

    /// The light's clip volume over texels [x0, x1) x [y0, y1) of the tile.
    Volume Texels(int x0, int x1, int y0, int y1) const {
        return Volume::FromMatrix(
            glm::orthoLH_NO(left + float(x0) * texel, left + float(x1) * texel,
                            bottom + float(y0) * texel, bottom + float(y1) * texel, 0.0f,
                            back + radius) *
                lightView,
            true);
    }
};

void ShadowPass::Draw(RenderDevice& device, FrameDraws& frame, RenderStats& stats) {
    const FrameView& view = frame.view;
    const Camera& cam = *view.camera;
    const Light* light = view.light;
    FrameShadows& sh = frame.shadows;
    sh.cascades = std::clamp(view.quality->shadowCascadeCount, 1, 2);
    sh.distance = std::min(view.quality->shadowDistance, cam.farClipPlane);
    sh.on = light && light->shadows != LightShadows::None && sh.distance > cam.nearClipPlane;
    sh.viewProj[0] = sh.viewProj[1] = Matrix4x4(1);
    sh.region[0] = sh.region[1] = Vector4(0);
    sh.split = sh.cascades > 1 ? sh.distance * 0.25f : sh.distance;
    sh.normalBias = 0;
    sh.rects.clear();
    sh.flatCasters.clear();
    if (!sh.on) return;

    int tile = std::clamp(view.quality->mainLightShadowmapResolution, 128,
                          std::min(4096, int(device.maxTextureSize) / sh.cascades));
    device.EnsureShadowMap(tile * sh.cascades, tile);
    sh.normalBias = light->shadowNormalBias * 2 * sh.distance / float(tile);
    glBindFramebuffer(GL_FRAMEBUFFER, device.shadowFbo.get());
    glClearDepthf(1);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    device.cullOn = true;
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    Vector3 lo, hi;
    ReceiversBox(frame, lo, hi);
    Bounds receivers{(lo + hi) * 0.5f, glm::max((hi - lo) * 0.5f, Vector3(0))};
    bool anyReceiver = lo.x <= hi.x;
    reach = 0;
    MarkFlatCasters(frame);
    for (int c = 0; c < sh.cascades; ++c) {
        Cascade cascade = Fit(frame, c, tile);
        if (anyReceiver && ChooseTexels(frame, receivers, cascade))
            DrawCasters(device, frame, cascade, stats);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
    AddShadowRects(frame, receivers);
}

// A flat caster (a plane, say the ground) shadows only what lies beyond its plane: kept as that
// half-space, it needs the map only under the receivers that reach there.
void ShadowPass::MarkFlatCasters(FrameDraws& frame) const {
    const Vector3& lightDir = frame.view.lightDir;
    std::vector<Vector4>& flat = frame.shadows.flatCasters;
    for (MeshDraw& d : frame.meshes) {
        if (!Casts(d)) continue;
        if (auto plane = FlatPlane(d, lightDir)) {
            d.flat = true;
            flat.push_back(*plane);
        }
    }
    // The comparison's bias, shadowBias / 100 of the light's depth range of over 100 units,
    // keeps lit what lies behind the plane by less than that along the light.
    float bias = frame.view.light->shadowBias;
    for (MeshDraw& d : frame.meshes)
        for (const Vector4& plane : flat) {
            Vector3 n(plane);
            float nearest =
                glm::dot(n, d.bounds.center) + plane.w - glm::dot(glm::abs(n), d.bounds.extents);
            float tolerance = bias * std::abs(glm::dot(n, lightDir));
            d.beyondFlat = d.beyondFlat || nearest < -tolerance;
        }
}

ShadowPass::Cascade ShadowPass::Fit(FrameDraws& frame, int c, int tile) const {
    const FrameView& view = frame.view;
    const Camera& cam = *view.camera;
    FrameShadows& sh = frame.shadows;
    Cascade k;
    k.index = c;
    k.tile = tile;
    k.n0 = c == 0 ? cam.nearClipPlane : sh.split;
    k.f0 = c == 0 ? sh.split : sh.distance;
    float tanY = std::tan(glm::radians(cam.fieldOfView) * 0.5f), tanX = tanY * cam.aspect();
    k.tanX = tanX;
    k.tanY = tanY;
    // Bounding sphere of the frustum slice keeps the tile's size steady as the camera turns.
    int i = 0;
    for (float d : {k.n0, k.f0})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                k.corners[i++] = view.position + view.forward * d + view.right * (sx * tanX * d) +
                                 view.up * (sy * tanY * d);
    Vector3 centre(0);
    for (const Vector3& p : k.corners) centre += p / 8.0f;
    float radius = 0;
    for (const Vector3& p : k.corners) radius = std::max(radius, glm::length(p - centre));
    radius = std::ceil(radius * 16) / 16;
    const Vector3& lightDir = view.lightDir;
    Vector3 up = std::abs(lightDir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    float back = radius + 100;
    k.lightView = glm::lookAtLH(centre - lightDir * back, centre, up);
    // Snap the centre to whole texels so shadow edges do not crawl.
    float texel = 2 * radius / float(tile);
    Vector4 origin = k.lightView * Vector4(0, 0, 0, 1);
    Vector2 snap(std::fmod(origin.x, texel), std::fmod(origin.y, texel));
    Matrix4x4 lightProj = glm::orthoLH_NO(-radius - snap.x, radius - snap.x, -radius - snap.y,
                                          radius - snap.y, 0.0f, back + radius);
    sh.viewProj[c] = lightProj * k.lightView;
    k.radius = radius;
    k.back = back;
    k.texel = texel;
    k.left = -radius - snap.x;
    k.bottom = -radius - snap.y;
    return k;
}

// Only the texels under receivers in view are ever read: the rest of the tile is neither cleared
// nor drawn, and casters outside them are left out. The texel grid is the whole tile's, so the
// shadows look the same as from a full tile.
bool ShadowPass::ChooseTexels(const FrameDraws& frame, const Bounds& receivers, Cascade& k) const {
    const FrameView& view = frame.view;
    auto inSlice = [&](const Vector3& p) {
        Vector3 v = p - view.position;
        float d = glm::dot(v, view.forward);
        return d >= k.n0 && d <= k.f0 && std::abs(glm::dot(v, view.right)) <= k.tanX * d &&
               std::abs(glm::dot(v, view.up)) <= k.tanY * d;
    };
    std::array<Vector3, 96> seen;
    int count = SliceInBox(k.corners, receivers, inSlice, seen);
    if (count == 0) return false;
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int i = 0; i < count; ++i) {
        Vector4 p = k.lightView * Vector4(seen[i], 1);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The filter reaches a texel and a half around a lookup, the normal offset further.
    int margin = 2 + int(std::ceil(frame.shadows.normalBias / k.texel));
    int tile = k.tile;
    k.tx0 = std::clamp(int(std::floor((x0 - k.left) / k.texel)) - margin, 0, tile);
    k.tx1 = std::clamp(int(std::ceil((x1 - k.left) / k.texel)) + margin, 0, tile);
    k.ty0 = std::clamp(int(std::floor((y0 - k.bottom) / k.texel)) - margin, 0, tile);
    k.ty1 = std::clamp(int(std::ceil((y1 - k.bottom) / k.texel)) + margin, 0, tile);
    if (k.tx1 <= k.tx0 || k.ty1 <= k.ty0) return false;
    // Of those texels only the ones under a caster with thickness, or under a receiver behind a
    // flat caster, can read as shadowed; lookups elsewhere are lit in the shader, so the map is
    // drawn just around them.
    Volume under = k.Texels(k.tx0, k.tx1, k.ty0, k.ty1);
    float rx0 = std::numeric_limits<float>::max(), ry0 = rx0, rx1 = -rx0, ry1 = -rx0;
    for (const MeshDraw& d : frame.meshes) {
        if (!(Casts(d) && !d.flat) && !d.beyondFlat) continue;
        if (!under.Overlaps(d.bounds)) continue;
        for (int i = 0; i < 8; ++i) {
            Vector3 corner =
                d.bounds.center +
                d.bounds.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            Vector4 p = k.lightView * Vector4(corner, 1);
            rx0 = std::min(rx0, p.x), rx1 = std::max(rx1, p.x);
            ry0 = std::min(ry0, p.y), ry1 = std::max(ry1, p.y);
        }
    }
    if (rx0 > rx1) return false;
    k.tx0 = std::max(k.tx0, int(std::floor((rx0 - k.left) / k.texel)) - margin);
    k.tx1 = std::min(k.tx1, int(std::ceil((rx1 - k.left) / k.texel)) + margin);
    k.ty0 = std::max(k.ty0, int(std::floor((ry0 - k.bottom) / k.texel)) - margin);
    k.ty1 = std::min(k.ty1, int(std::ceil((ry1 - k.bottom) / k.texel)) + margin);
    return k.tx1 > k.tx0 && k.ty1 > k.ty0;
}

void ShadowPass::DrawCasters(RenderDevice& device, FrameDraws& frame, const Cascade& k,
                             RenderStats& stats) {
    int c = k.index, tile = k.tile;
    FrameShadows& sh = frame.shadows;
    // Read only a texel inside the drawn edge: the filter's taps reach half a texel out.
    sh.region[c] = Vector4(float(k.tx0 + 1), float(k.ty0 + 1), float(k.tx1 - 1), float(k.ty1 - 1)) /
                   float(tile);
    stats.shadowTexels += (k.tx1 - k.tx0) * (k.ty1 - k.ty0);
    Volume box = k.Texels(k.tx0, k.tx1, k.ty0, k.ty1);
    glViewport(c * tile, 0, tile, tile);
    glScissor(c * tile + k.tx0, k.ty0, k.tx1 - k.tx0, k.ty1 - k.ty0);
    glClear(GL_DEPTH_BUFFER_BIT);
    const DepthProgram* bound = nullptr;
    auto use = [&](int kind) -> const DepthProgram* {
        const DepthProgram* p = device.Depth(kind);
        if (p && p != bound) {
            device.UseProgram(p->program.get());
            glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(sh.viewProj[c]));
            bound = p;
        }
        return p;
    };
    // Depth alone, so the order of the casters changes nothing: copies of one shape go out as
    // one instanced draw.
    casters.clear();
    for (MeshDraw& d : frame.meshes) {
        ShadowCastingMode mode = d.renderer->shadowCastingMode;
        if (mode == ShadowCastingMode::Off || d.material->isTransparent()) continue;
        if (!box.Overlaps(d.bounds)) continue;
        d.cast = true;
        reach = std::max(reach, sh.normalBias + 2 * k.texel);
        bool cull = mode != ShadowCastingMode::TwoSided;
        if (d.boneCount == 0) {
            // Round primitives cast through coarser copies: fewer triangles to set up, the same
            // shadow within a fraction of a texel.
            Mesh* shape = d.mesh;
            if (auto type = d.mesh->primitive()) shape = device.ShadowShape(*type);
            casters.push_back({shape, d.subMesh, cull, &d});
            continue;
        }
        const DepthProgram* p = use(1);
        if (!p) continue;
        gpu::MeshBuffers* b = device.Buffers(*d.mesh);
        device.Cull(cull);
        device.BindVao(b->vao.get());
        glUniformMatrix4fv(p->bones, GLsizei(d.boneCount), GL_FALSE,
                           glm::value_ptr(frame.bones[d.firstBone]));
        DrawRange(*b, d.subMesh);
        ++stats.shadowDrawCalls;
    }
    std::sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) {
        if (a.shape != b.shape) return a.shape < b.shape;
        if (a.subMesh != b.subMesh) return a.subMesh < b.subMesh;
        return a.cull < b.cull;
    });
    for (size_t i = 0; i < casters.size();) {
        const Caster& first = casters[i];
        instances.clear();
        size_t j = i;
        for (; j < casters.size() && casters[j].shape == first.shape &&
               casters[j].subMesh == first.subMesh && casters[j].cull == first.cull;
             ++j)
            instances.push_back(casters[j].draw);
        i = j;
        if (!use(2)) continue;
        gpu::MeshBuffers* b = device.Buffers(*first.shape);
        device.Cull(first.cull);
        device.BindVao(b->vao.get());
        device.SetInstances(instances, false);
        DrawRange(*b, first.subMesh, int(instances.size()));
        ++stats.shadowDrawCalls;
    }
}

// A caster's shadow lies in the hull of its box and that box moved along the light until it has
// left the receivers' box; the box grows by how far the filter and the normal offset reach.
void ShadowPass::AddShadowRects(FrameDraws& frame, const Bounds& receivers) const {
    const FrameView& view = frame.view;
    const Vector3& lightDir = view.lightDir;
    for (const MeshDraw& d : frame.meshes) {
        if (!d.cast || d.flat) continue;
        Bounds b{d.bounds.center, d.bounds.extents + Vector3(reach)};
        float along = std::numeric_limits<float>::max();
        for (int axis = 0; axis < 3; ++axis) {
            float l = lightDir[axis];
            if (std::abs(l) < 1e-6f) continue;
            along = std::min(along, l > 0 ? (receivers.max()[axis] - b.min()[axis]) / l
                                          : (b.max()[axis] - receivers.min()[axis]) / -l);
        }
        Vector3 hull[16];
        for (int i = 0; i < 8; ++i) {
            hull[i] =
                b.center + b.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            hull[i + 8] = hull[i] + lightDir * std::max(along, 0.0f);
        }
        AddRect(frame.shadows.rects, ScreenRect(hull, 16, view.viewProj, view.width, view.height),
                kMaxShadowRects);
    }
}

}  // namespace wm::render_internal
