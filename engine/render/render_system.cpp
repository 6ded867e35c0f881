#include "engine/render/render_system.h"

#include <algorithm>
#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <optional>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/quality.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/shaders.h"
#include "engine/render/trail_renderer.h"

namespace wm {
using namespace wm::glfn;

namespace {

// What a surface draw needs of its program; each combination is its own compiled variant.
enum SurfaceFeature : unsigned {
    kSkinned = 1,
    kLit = 2,
    kShadows = 4,
    kCascades2 = 8,
    kTextured = 16,
    kVertexColor = 32,
    kRound = 64,
    kInstanced = 128,
};
constexpr unsigned kSurfaceVariants = 256;

struct SurfaceProgram {
    gpu::Program program;
    bool failed = false;
    uint64_t frame = 0;                  // the frame whose shared uniforms it holds
    const Material* material = nullptr;  // whose colour and texture placement it holds
    GLint model, normalMatrix, viewProj, view, bones, uvScaleOffset, color, texture, lightDir,
        lightColor, ambient, shadowMap, shadowViewProj, shadowRegion, cascadeSplit, shadowDistance,
        shadowStrength, shadowBias, shadowNormalBias;
    void Locate() {
        auto u = [&](const char* n) { return glGetUniformLocation(program.get(), n); };
        model = u("uModel");
        normalMatrix = u("uNormalMatrix");
        viewProj = u("uViewProj");
        view = u("uView");
        bones = u("uBones");
        uvScaleOffset = u("uUvScaleOffset");
        color = u("uColor");
        texture = u("uTexture");
        lightDir = u("uLightDir");
        lightColor = u("uLightColor");
        ambient = u("uAmbient");
        shadowMap = u("uShadowMap");
        shadowViewProj = u("uShadowViewProj");
        shadowRegion = u("uShadowRegion");
        cascadeSplit = u("uCascadeSplit");
        shadowDistance = u("uShadowDistance");
        shadowStrength = u("uShadowStrength");
        shadowBias = u("uShadowBias");
        shadowNormalBias = u("uShadowNormalBias");
    }
};

std::string Defines(unsigned features) {
    std::string d;
    if (features & kSkinned) d += "#define SKINNED\n";
    if (features & kLit) d += "#define LIT\n";
    if (features & kShadows) d += "#define SHADOWS\n";
    if (features & kCascades2) d += "#define CASCADES2\n";
    if (features & kTextured) d += "#define TEXTURED\n";
    if (features & kVertexColor) d += "#define VERTEX_COLOR\n";
    if (features & kRound) d += "#define ROUND\n";
    if (features & kInstanced) d += "#define INSTANCED\n";
    return d;
}

// Dynamic geometry (sprites, particles, trails): position, normal, uv, colour per vertex.
struct DynamicVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color color;
};

constexpr int kMeshFloats =
    20;  // position 3, normal 3, uv 2, colour 4, bone index 4, bone weight 4

void SetAttributes(GLsizei stride, bool bones) {
    auto attrib = [&](GLuint slot, GLint n, size_t offset) {
        glEnableVertexAttribArray(slot);
        glVertexAttribPointer(slot, n, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * 4));
    };
    attrib(0, 3, 0);
    attrib(1, 3, 3);
    attrib(2, 2, 6);
    attrib(3, 4, 8);
    if (bones) {
        attrib(4, 4, 12);
        attrib(5, 4, 16);
    }
}

gpu::MeshBuffers* Upload(Mesh& mesh) {
    gpu::MeshBuffers* b = mesh.gpuBuffers();
    if (b && b->version == mesh.version() && b->generation == gl::ContextGeneration()) return b;
    auto fresh = std::make_unique<gpu::MeshBuffers>();
    fresh->vao = gpu::MakeVertexArray();
    fresh->vertexBuffer = gpu::MakeBuffer();
    fresh->indexBuffer = gpu::MakeBuffer();
    size_t n = mesh.vertices.size();
    std::vector<float> data(n * kMeshFloats);
    for (size_t i = 0; i < n; ++i) {
        float* v = &data[i * kMeshFloats];
        Vector3 p = mesh.vertices[i];
        Vector3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vec3::up;
        Vector2 t = i < mesh.uv.size() ? mesh.uv[i] : Vector2(0);
        Color c = i < mesh.colors.size() ? mesh.colors[i] : Color();
        float vals[12] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, t.x, t.y, c.r, c.g, c.b, c.a};
        std::copy(vals, vals + 12, v);
        BoneWeight w = i < mesh.boneWeights.size() ? mesh.boneWeights[i] : BoneWeight{};
        for (int k = 0; k < 4; ++k) {
            v[12 + k] =
                float(std::clamp(w.boneIndex[size_t(k)], 0, SkinnedMeshRenderer::kMaxBones - 1));
            v[16 + k] = w.weight[size_t(k)];
        }
    }
    std::vector<uint32_t> indices;
    indices.reserve(mesh.triangles.size());
    auto addRange = [&](size_t from, size_t to) {
        gpu::MeshBuffers::Range range{int(indices.size()), 0};
        to = std::min(to, mesh.triangles.size());
        for (size_t i = from; i + 2 < to; i += 3)
            if (mesh.triangles[i] < n && mesh.triangles[i + 1] < n && mesh.triangles[i + 2] < n)
                indices.insert(indices.end(), mesh.triangles.begin() + long(i),
                               mesh.triangles.begin() + long(i) + 3);
        range.count = int(indices.size()) - range.start;
        fresh->subMeshes.push_back(range);
    };
    if (mesh.subMeshes.empty())
        addRange(0, mesh.triangles.size());
    else
        for (const SubMesh& sm : mesh.subMeshes)
            addRange(sm.indexStart, size_t(sm.indexStart) + sm.indexCount);
    glBindVertexArray(fresh->vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, fresh->vertexBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->indexBuffer.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);
    SetAttributes(kMeshFloats * 4, true);
    // Without colours the constant attribute value (white, set each frame) is read instead.
    if (mesh.colors.empty()) glDisableVertexAttribArray(3);
    glBindVertexArray(0);
    fresh->indexCount = int(indices.size());
    if (!mesh.boneWeights.empty()) {
        std::vector<Vector3> lo(SkinnedMeshRenderer::kMaxBones,
                                Vector3(std::numeric_limits<float>::max())),
            hi(SkinnedMeshRenderer::kMaxBones, Vector3(-std::numeric_limits<float>::max()));
        for (size_t i = 0; i < n && i < mesh.boneWeights.size(); ++i)
            for (int k = 0; k < 4; ++k) {
                const BoneWeight& w = mesh.boneWeights[i];
                if (!(w.weight[size_t(k)] > 0)) continue;
                auto bone = size_t(
                    std::clamp(w.boneIndex[size_t(k)], 0, SkinnedMeshRenderer::kMaxBones - 1));
                lo[bone] = glm::min(lo[bone], mesh.vertices[i]);
                hi[bone] = glm::max(hi[bone], mesh.vertices[i]);
            }
        fresh->boneBounds.resize(lo.size());
        for (size_t b = 0; b < lo.size(); ++b)
            fresh->boneBounds[b] = {(lo[b] + hi[b]) * 0.5f, (hi[b] - lo[b]) * 0.5f};
    }
    fresh->version = mesh.version();
    fresh->generation = gl::ContextGeneration();
    mesh.SetGpuBuffers(std::move(fresh));
    return mesh.gpuBuffers();
}

/// Draws sub-mesh `index` of the bound buffers, `instances` times from the bound instance data
/// when that is above zero; returns the number of indices drawn once.
int DrawRange(const gpu::MeshBuffers& b, int index, int instances = 0) {
    if (index < 0 || size_t(index) >= b.subMeshes.size()) return 0;
    const gpu::MeshBuffers::Range& r = b.subMeshes[size_t(index)];
    const void* start = reinterpret_cast<const void*>(uintptr_t(r.start) * sizeof(uint32_t));
    if (r.count > 0 && instances > 0)
        glDrawElementsInstanced(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, start, instances);
    else if (r.count > 0)
        glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, start);
    return r.count;
}

// Per instance of an instanced draw: the model matrix, then its normal matrix.
constexpr int kInstanceFloats = 16 + 9;

GLuint Upload(Texture& t) {
    gpu::TextureObject* o = t.gpuTexture();
    if (o && o->version == t.version() && o->generation == gl::ContextGeneration())
        return o->texture.get();
    auto fresh = std::make_unique<gpu::TextureObject>();
    fresh->texture = gpu::MakeTexture();
    glBindTexture(GL_TEXTURE_2D, fresh->texture.get());
    bool ok =
        t.width > 0 && t.height > 0 && t.pixels.size() >= size_t(t.width) * size_t(t.height) * 4;
    static const unsigned char magenta[4] = {255, 0, 255, 255};
    // Texture v = 0 is the image's bottom row (the content's convention); GL starts at row 0.
    std::vector<unsigned char> flipped;
    if (ok) {
        size_t row = size_t(t.width) * 4;
        flipped.resize(row * size_t(t.height));
        for (int y = 0; y < t.height; ++y)
            std::copy_n(t.pixels.begin() + long(size_t(t.height - 1 - y) * row), row,
                        flipped.begin() + long(size_t(y) * row));
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ok ? t.width : 1, ok ? t.height : 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, ok ? flipped.data() : magenta);
    // The mip chain is averaged here rather than by glGenerateMipmap: a software driver compiles
    // a blit program for it per texture shape, some 100 ms each of the first few at start-up.
    int w = ok ? t.width : 1, h = ok ? t.height : 1;
    std::vector<unsigned char> next;
    for (int level = 1; w > 1 || h > 1; ++level) {
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.assign(size_t(nw) * size_t(nh) * 4, 0);
        for (int y = 0; y < nh; ++y) {
            const unsigned char* r0 =
                flipped.data() + size_t(std::min(2 * y, h - 1)) * size_t(w) * 4;
            const unsigned char* r1 =
                flipped.data() + size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * 4;
            unsigned char* out = next.data() + size_t(y) * size_t(nw) * 4;
            for (int x = 0; x < nw; ++x) {
                size_t a = size_t(std::min(2 * x, w - 1)) * 4,
                       b = size_t(std::min(2 * x + 1, w - 1)) * 4;
                for (size_t c = 0; c < 4; ++c)
                    out[size_t(x) * 4 + c] = static_cast<unsigned char>(
                        (r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     next.data());
        flipped.swap(next);
        w = nw;
        h = nh;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t.linearFilter ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.linearFilter ? GL_LINEAR : GL_NEAREST);
    GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    fresh->version = t.version();
    fresh->generation = gl::ContextGeneration();
    t.SetGpuTexture(std::move(fresh));
    return t.gpuTexture()->texture.get();
}

}  // namespace

namespace gpu {
GLuint UploadTexture(wm::Texture& t) {
    return Upload(t);
}
}  // namespace gpu

namespace {

Vector3 Rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

}  // namespace

namespace {

// A renderer's sub-mesh to draw this frame.
struct MeshDraw {
    Renderer* renderer;
    Mesh* mesh;
    Matrix4x4 model;
    Bounds bounds;       // world box of the drawn mesh; unused when skinned
    uint32_t firstBone;  // into Impl::bones
    uint32_t boneCount;  // none: not skinned
    int subMesh;
    Material* material;
    float distance;           // along the view, of the box's centre
    bool cast = false;        // drawn into the shadow map this frame
    bool flat = false;        // a caster without thickness, kept as a plane
    bool beyondFlat = false;  // a receiver reaching behind a flat caster's plane
};

struct BlendedDraw {
    Renderer* renderer;
    const MeshDraw* mesh;  // null: a sprite, particle system or trail
    float distance;
    uint32_t order;  // keeps equal ones in the order found (a stable sort would allocate)
};

// Planes (xyz: inward normal, w: offset) of a clip volume, from its view-projection matrix.
struct Volume {
    Vector4 planes[6];
    int count = 0;
    static Volume FromMatrix(const Matrix4x4& m, bool nearAndFar) {
        Volume v;
        auto row = [&](int i) { return Vector4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        v.planes[v.count++] = r3 + r0;
        v.planes[v.count++] = r3 - r0;
        v.planes[v.count++] = r3 + r1;
        v.planes[v.count++] = r3 - r1;
        v.planes[v.count++] = r3 - r2;
        if (nearAndFar) v.planes[v.count++] = r3 + r2;
        return v;
    }
    /// False only when the box lies wholly outside one plane.
    bool Overlaps(const Bounds& b) const {
        for (int i = 0; i < count; ++i) {
            Vector3 n(planes[i]);
            float reach = std::abs(n.x) * b.extents.x + std::abs(n.y) * b.extents.y +
                          std::abs(n.z) * b.extents.z;
            if (glm::dot(n, b.center) + planes[i].w < -reach) return false;
        }
        return true;
    }
};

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

// A rectangle of output pixels, x1 and y1 excluded.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long Area() const { return Empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
    bool Overlaps(const PixelRect& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool Contains(const PixelRect& o) const {
        return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1;
    }
    PixelRect Union(const PixelRect& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    PixelRect Intersection(const PixelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// The pixels covered by the hull of `points` seen through `viewProj`: the whole output when a
// point lies behind the camera.
PixelRect ScreenRect(const Vector3* points, int count, const Matrix4x4& viewProj, int width,
                     int height) {
    PixelRect whole{0, 0, width, height};
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int i = 0; i < count; ++i) {
        Vector4 c = viewProj * Vector4(points[i], 1);
        if (c.w <= 1e-4f) return whole;
        x0 = std::min(x0, c.x / c.w), x1 = std::max(x1, c.x / c.w);
        y0 = std::min(y0, c.y / c.w), y1 = std::max(y1, c.y / c.w);
    }
    // A pixel more on each side: rounding of the edges must not leave a shadowed pixel out.
    auto pixel = [](float ndc, int size) {
        return std::clamp(ndc * 0.5f + 0.5f, -1.0f, 2.0f) * float(size);
    };
    PixelRect r{int(std::floor(pixel(x0, width))) - 1, int(std::floor(pixel(y0, height))) - 1,
                int(std::ceil(pixel(x1, width))) + 1, int(std::ceil(pixel(y1, height))) + 1};
    return r.Intersection(whole);
}

PixelRect ScreenRect(const Bounds& b, const Matrix4x4& viewProj, int width, int height) {
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = b.center + b.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    return ScreenRect(corners, 8, viewProj, width, height);
}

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

}  // namespace

struct RenderSystem::Impl {
    unsigned generation = 0;
    bool failed = false;
    SurfaceProgram surfaces[kSurfaceVariants];
    struct DepthProgram {
        gpu::Program program;
        bool failed = false;
        GLint model = -1, viewProj = -1, bones = -1;
    } depthPrograms[3];  // plain, skinned, instanced
    gpu::Program sky;
    GLint skyInverse = -1, skyCamera = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1,
          skyExponent = -1, skySun = -1, skyLightDir = -1, skyLightColor = -1;
    gpu::VertexArray emptyVao;
    gpu::VertexArray dynamicVao;
    gpu::Buffer dynamicBuffer;
    size_t dynamicCapacity = 0;
    // The frame's instance data, written on from `instanceUsed`; orphaned at each frame's first
    // write so that no draw of an earlier frame holds it up.
    gpu::Buffer instanceBuffer;
    size_t instanceCapacity = 0, instanceUsed = 0;
    uint64_t instanceFrame = 0;
    std::vector<float> instanceData;
    gpu::Texture shadowMap;
    gpu::Framebuffer shadowFbo;
    int shadowWidth = 0, shadowHeight = 0;
    GLint maxTextureSize = 4096;
    gpu::Texture dummyShadow;
    bool reportedGlError = false;

    // Kept from frame to frame so that drawing allocates nothing once they have grown.
    std::vector<DynamicVertex> scratch;
    std::vector<MeshDraw> meshes;
    std::vector<Matrix4x4> bones;
    std::vector<const MeshDraw*> opaque;
    // Alike draws of a pass gathered into one instanced draw each.
    struct Batch {
        const MeshDraw* first;
        unsigned features;
        int shading;  // how a receiver reads the shadow map: see the main pass
    };
    struct Batched {
        uint32_t batch;
        uint32_t order;
        const MeshDraw* draw;
    };
    struct Caster {
        Mesh* shape;
        int subMesh;
        bool cull;
        const MeshDraw* draw;
    };
    std::vector<Batch> batches;
    std::vector<Batched> batched;
    std::vector<Caster> casters;
    std::vector<const MeshDraw*> instances;
    std::vector<BlendedDraw> blended;
    // Where this frame's shadows can fall on screen, and the planes of flat casters (xyz: unit
    // normal towards the light, w: offset); receivers out of reach of both skip the lookups.
    std::vector<PixelRect> shadowRects;
    std::vector<Vector4> flatCasters;

    // What the frame shares between the surface programs.
    uint64_t frame = 0;
    struct {
        Matrix4x4 viewProj{1}, view{1};
        Vector3 lightDir{0, -1, 0}, lightColor{0}, ambient{0};
        Matrix4x4 shadowViewProj[2] = {Matrix4x4(1), Matrix4x4(1)};
        Vector4 shadowRegion[2] = {Vector4(0), Vector4(0)};
        float split = 0, shadowDistance = 0, strength = 0, bias = 0, normalBias = 0;
    } shared;

    // Bindings as this frame last set them; reset where other code may have changed them.
    static constexpr GLuint kUnknown = ~0u;
    GLuint boundProgram = kUnknown, boundVao = kUnknown, boundTexture = kUnknown;
    bool cullOn = true;

    bool Ensure() {
        if (generation == gl::ContextGeneration() && (failed || surfaces[kLit].program.valid()))
            return !failed;
        generation = gl::ContextGeneration();
        failed = true;
        for (SurfaceProgram& p : surfaces) {
            p.program = {};
            p.failed = false;
            p.frame = 0;
        }
        for (DepthProgram& p : depthPrograms) {
            p.program = {};
            p.failed = false;
        }
        // One variant of each kind up front, so that broken shader texts show at once.
        if (!Surface(kLit) || !Depth(0)) return false;
        std::string error;
        sky = gpu::MakeProgram(shaders::kSkyVertex, shaders::kSkyFragment, error);
        if (!sky.get()) return Fail(error);
        auto u = [&](const char* n) { return glGetUniformLocation(sky.get(), n); };
        skyInverse = u("uInverseViewProj");
        skyCamera = u("uCameraPosition");
        skyTop = u("uTop");
        skyHorizon = u("uHorizon");
        skyBottom = u("uBottom");
        skyExponent = u("uExponent");
        skySun = u("uSunSize");
        skyLightDir = u("uLightDir");
        skyLightColor = u("uLightColor");
        emptyVao = gpu::MakeVertexArray();
        dynamicVao = gpu::MakeVertexArray();
        dynamicBuffer = gpu::MakeBuffer();
        dynamicCapacity = 0;
        instanceBuffer = gpu::MakeBuffer();
        instanceCapacity = instanceUsed = 0;
        instanceFrame = 0;
        glBindVertexArray(dynamicVao.get());
        glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer.get());
        SetAttributes(sizeof(DynamicVertex), false);
        glBindVertexArray(0);
        dummyShadow = MakeDepthTexture(1, 1);
        shadowWidth = shadowHeight = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        failed = false;
        return true;
    }
    bool Fail(const std::string& error) {
        Log::Errorf("Renderer: shaders failed, nothing will be drawn: {}", error);
        return false;
    }
    /// The compiled variant, made on first use; null (said once) when it does not compile.
    SurfaceProgram* Surface(unsigned features) {
        SurfaceProgram& p = surfaces[features];
        if (p.failed) return nullptr;
        if (!p.program.valid()) {
            std::string error, defines = Defines(features);
            p.program = gpu::MakeProgram(defines + shaders::kSurfaceVertex,
                                         defines + shaders::kSurfaceFragment, error);
            if (!p.program.get()) {
                p.failed = true;
                Fail(error);
                return nullptr;
            }
            p.Locate();
            glUseProgram(p.program.get());
            glUniform1i(p.texture, 0);
            glUniform1i(p.shadowMap, 1);
            boundProgram = p.program.get();
            p.frame = 0;
        }
        return &p;
    }
    /// 0 plain, 1 skinned, 2 instanced.
    DepthProgram* Depth(int kind) {
        DepthProgram& p = depthPrograms[kind];
        if (p.failed) return nullptr;
        if (!p.program.valid()) {
            std::string error, defines = Defines(kind == 1   ? unsigned(kSkinned)
                                                 : kind == 2 ? kInstanced
                                                             : 0u);
            p.program = gpu::MakeProgram(defines + shaders::kDepthVertex,
                                         std::string(shaders::kDepthFragment), error);
            if (!p.program.get()) {
                p.failed = true;
                Fail(error);
                return nullptr;
            }
            p.model = glGetUniformLocation(p.program.get(), "uModel");
            p.viewProj = glGetUniformLocation(p.program.get(), "uViewProj");
            p.bones = glGetUniformLocation(p.program.get(), "uBones");
        }
        return &p;
    }
    void UseProgram(GLuint program) {
        if (program != boundProgram) glUseProgram(program);
        boundProgram = program;
    }
    /// Binds the variant with this frame's shared uniforms; null when it cannot be had.
    SurfaceProgram* UseSurface(unsigned features) {
        SurfaceProgram* p = Surface(features);
        if (!p) return nullptr;
        UseProgram(p->program.get());
        if (p->frame != frame) {
            p->frame = frame;
            p->material = nullptr;
            glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(shared.viewProj));
            glUniformMatrix4fv(p->view, 1, GL_FALSE, glm::value_ptr(shared.view));
            glUniform3f(p->lightDir, shared.lightDir.x, shared.lightDir.y, shared.lightDir.z);
            glUniform3f(p->lightColor, shared.lightColor.x, shared.lightColor.y,
                        shared.lightColor.z);
            glUniform3f(p->ambient, shared.ambient.x, shared.ambient.y, shared.ambient.z);
            glUniformMatrix4fv(p->shadowViewProj, 2, GL_FALSE,
                               glm::value_ptr(shared.shadowViewProj[0]));
            glUniform4fv(p->shadowRegion, 2, glm::value_ptr(shared.shadowRegion[0]));
            glUniform1f(p->cascadeSplit, shared.split);
            glUniform1f(p->shadowDistance, shared.shadowDistance);
            glUniform1f(p->shadowStrength, shared.strength);
            glUniform1f(p->shadowBias, shared.bias);
            glUniform1f(p->shadowNormalBias, shared.normalBias);
            glUniform4f(p->uvScaleOffset, 1, 1, 0, 0);
        }
        return p;
    }
    void BindVao(GLuint vao) {
        if (vao != boundVao) glBindVertexArray(vao);
        boundVao = vao;
    }
    void BindTexture(GLuint texture) {
        if (texture != boundTexture) glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
    }
    /// The texture's GL name; an upload on the way leaves another binding than the one known.
    GLuint TextureName(Texture& t) {
        const gpu::TextureObject* before = t.gpuTexture();
        GLuint name = Upload(t);
        if (t.gpuTexture() != before) boundTexture = kUnknown;
        return name;
    }
    std::shared_ptr<Mesh> shadowShapes[6];
    Mesh* ShadowShape(PrimitiveType type) {
        auto& slot = shadowShapes[int(type)];
        if (!slot) slot = Mesh::ShadowPrimitive(type);
        return slot.get();
    }
    gpu::MeshBuffers* Buffers(Mesh& mesh) {
        const gpu::MeshBuffers* before = mesh.gpuBuffers();
        gpu::MeshBuffers* b = Upload(mesh);
        if (b != before) {
            // Instanced programs read the instance buffer; the others leave these slots unread.
            glBindVertexArray(b->vao.get());
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.get());
            for (GLuint slot = 6; slot < 13; ++slot) {
                glEnableVertexAttribArray(slot);
                glVertexAttribDivisor(slot, 1);
            }
            PointInstances(0);
            glBindVertexArray(0);
            boundVao = kUnknown;
        }
        return b;
    }
    /// Points the bound vertex array's instance slots at `offset` in the instance buffer (bound).
    static void PointInstances(size_t offset) {
        constexpr GLsizei stride = kInstanceFloats * 4;
        for (GLuint i = 0; i < 4; ++i)
            glVertexAttribPointer(6 + i, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset + i * 16));
        for (GLuint i = 0; i < 3; ++i)
            glVertexAttribPointer(10 + i, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset + 64 + i * 12));
    }
    /// Writes the placements of `draws` into the instance buffer and points the bound vertex
    /// array at them; `normals`: with their normal matrices (the depth pass reads none).
    void SetInstances(const std::vector<const MeshDraw*>& draws, bool normals) {
        instanceData.resize(draws.size() * kInstanceFloats);
        float* out = instanceData.data();
        for (const MeshDraw* d : draws) {
            const float* model = glm::value_ptr(d->model);
            std::copy(model, model + 16, out);
            if (normals) {
                glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(d->model)));
                const float* n = glm::value_ptr(normal);
                std::copy(n, n + 9, out + 16);
            } else {
                std::fill(out + 16, out + kInstanceFloats, 0.0f);
            }
            out += kInstanceFloats;
        }
        size_t bytes = instanceData.size() * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.get());
        if (instanceFrame != frame || instanceUsed + bytes > instanceCapacity) {
            instanceCapacity = std::max({instanceCapacity, instanceUsed + bytes, size_t(64 << 10)});
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
            instanceFrame = frame;
            instanceUsed = 0;
        }
        glBufferSubData(GL_ARRAY_BUFFER, GLsizeiptr(instanceUsed), GLsizeiptr(bytes),
                        instanceData.data());
        PointInstances(instanceUsed);
        instanceUsed += bytes;
    }
    void Cull(bool on) {
        if (on == cullOn) return;
        if (on)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        cullOn = on;
    }
    static gpu::Texture MakeDepthTexture(int w, int h) {
        gpu::Texture t = gpu::MakeTexture();
        glBindTexture(GL_TEXTURE_2D, t.get());
        // 16 bits: some 0.003 units over the light's depth range, far below the bias, and half
        // the memory to clear, write and read of 24.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, w, h, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        // Compared in the sampler and the four results filtered: one lookup per 2 x 2 texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        return t;
    }
    void EnsureShadowMap(int w, int h) {
        if (shadowMap.valid() && w == shadowWidth && h == shadowHeight) return;
        shadowMap = MakeDepthTexture(w, h);
        shadowFbo = gpu::MakeFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap.get(),
                               0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        shadowWidth = w;
        shadowHeight = h;
    }
    void DrawDynamic(const std::vector<DynamicVertex>& v) {
        if (v.empty()) return;
        BindVao(dynamicVao.get());
        glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer.get());
        size_t bytes = v.size() * sizeof(DynamicVertex);
        if (bytes > dynamicCapacity) {
            dynamicCapacity = std::max(bytes, dynamicCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(dynamicCapacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), v.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    }
};

namespace {
RenderSystem::WorldMatrixSource& MatrixSource() {
    static RenderSystem::WorldMatrixSource source;
    return source;
}
}  // namespace

void RenderSystem::SetWorldMatrixSource(WorldMatrixSource source) {
    MatrixSource() = std::move(source);
}

Matrix4x4 RenderSystem::DrawnMatrix(const Transform& t) {
    const auto& source = MatrixSource();
    return source ? source(t) : t.localToWorldMatrix();
}

RenderSystem::RenderSystem(Scene&) : impl(std::make_unique<Impl>()) {}
RenderSystem::~RenderSystem() = default;

void RenderSystem::OnRender() {
    Render();
}

namespace {
template <class T>
void AddUnique(std::vector<T*>& list, T* x) {
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}
template <class T>
void RemoveOne(std::vector<T*>& list, T* x) {
    std::erase(list, x);
}
}  // namespace

void RenderSystem::Add(Renderer* r) {
    AddUnique(renderers, r);
}
void RenderSystem::Remove(Renderer* r) {
    RemoveOne(renderers, r);
}
void RenderSystem::Add(Camera* c) {
    AddUnique(cameras, c);
}
void RenderSystem::Remove(Camera* c) {
    RemoveOne(cameras, c);
}
void RenderSystem::Add(Light* l) {
    AddUnique(lights, l);
}
void RenderSystem::Remove(Light* l) {
    RemoveOne(lights, l);
}

Camera* RenderSystem::mainCamera() const {
    for (Camera* c : cameras)
        if (c->CompareTag("MainCamera")) return c;
    return cameras.empty() ? nullptr : cameras.front();
}

Light* RenderSystem::mainLight() const {
    if (Light* sun = RenderSettings::sun.Get(); sun && sun->isActiveAndEnabled()) return sun;
    Light* best = nullptr;
    for (Light* l : lights)
        if (!best || l->intensity > best->intensity) best = l;
    return best;
}

void RenderSystem::Render() {
    RenderStats stats;
    if (!gl::Available() || !impl->Ensure()) {
        lastStats = stats;
        return;
    }
    Impl& m = *impl;
    ++m.frame;
    // The overlay and uploads between frames bind what they need.
    m.boundProgram = m.boundVao = m.boundTexture = Impl::kUnknown;
    auto quality = QualitySettings::renderPipeline();
    float scale = Mathf::Clamp(quality->renderScale, 0.1f, 2.0f);
    int width = std::clamp(int(std::lround(Screen::width() * scale)), 1, 8192);
    int height = std::clamp(int(std::lround(Screen::height() * scale)), 1, 8192);
    int samples = quality->msaaSampleCount >= 8   ? 8
                  : quality->msaaSampleCount >= 4 ? 4
                  : quality->msaaSampleCount >= 2 ? 2
                                                  : 1;
    gpu::OutputTarget& out = gpu::Output();
    out.Ensure(width, height, samples);
    gpu::SetComposited(false);  // until an overlay is drawn over this frame
    stats.renderWidth = width;
    stats.renderHeight = height;
    stats.samples = out.samples();

    Camera* cam = mainCamera();
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    if (!cam) {
        out.BindForDrawing();
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        out.Resolve();
        lastStats = stats;
        return;
    }

    Matrix4x4 view = cam->worldToCameraMatrix();
    Matrix4x4 proj = cam->projectionMatrix();
    Matrix4x4 viewProj = proj * view;
    Vector3 camPos = cam->transform().position();
    Vector3 camRight = cam->transform().right(), camUp = cam->transform().up(),
            camForward = cam->transform().forward();

    Light* light = mainLight();
    Vector3 lightDir = light ? light->transform().forward() : Vector3(0, -1, 0);
    Vector3 lightColor = light ? Rgb(light->color) * light->intensity : Vector3(0);

    // Renderers of meshes: one draw per sub-mesh, each with its renderer's material of the same
    // index (the first where the renderer has fewer).
    std::vector<MeshDraw>& meshes = m.meshes;
    std::vector<Matrix4x4>& bones = m.bones;
    meshes.clear();
    bones.clear();
    auto materialAt = [](Renderer* r, size_t i) {
        Material* mat = i < r->sharedMaterials.size() ? r->sharedMaterials[i].get() : nullptr;
        if (!mat && !r->sharedMaterials.empty()) mat = r->sharedMaterials[0].get();
        return mat ? mat : DefaultMaterial().get();
    };
    auto addSubMeshes = [&](MeshDraw d) {
        d.distance = glm::dot(d.bounds.center - camPos, camForward);
        size_t count = std::max<size_t>(1, d.mesh->subMeshes.size());
        for (size_t i = 0; i < count; ++i) {
            d.subMesh = int(i);
            d.material = materialAt(d.renderer, i);
            meshes.push_back(d);
        }
    };
    for (Renderer* r : renderers) {
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
            auto* filter = mr->GetComponent<MeshFilter>();
            if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices.empty()) continue;
            Mesh* mesh = filter->sharedMesh.get();
            Matrix4x4 model = DrawnMatrix(r->transform());
            addSubMeshes(
                {r, mesh, model, TransformBounds(mesh->bounds, model), 0, 0, 0, nullptr, 0});
        } else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            if (!sr->sharedMesh || sr->sharedMesh->vertices.empty()) continue;
            Mesh* mesh = sr->sharedMesh.get();
            MeshDraw d{r, mesh, DrawnMatrix(r->transform()), {}, 0, 0, 0, nullptr, 0};
            d.bounds = TransformBounds(mesh->bounds, d.model);
            const auto& bind = mesh->bindposes;
            size_t n = std::min<size_t>(SkinnedMeshRenderer::kMaxBones,
                                        std::max(bind.size(), sr->bones.size()));
            if (n > 0 && !mesh->boneWeights.empty()) {
                d.firstBone = uint32_t(bones.size());
                d.boneCount = uint32_t(n);
                for (size_t i = 0; i < n; ++i) {
                    Transform* bone = i < sr->bones.size() ? sr->bones[i].Get() : nullptr;
                    Matrix4x4 b = bone ? DrawnMatrix(*bone) : d.model;
                    bones.push_back(b * (i < bind.size() ? bind[i] : Matrix4x4(1)));
                }
                // Each vertex is a weighted mean of its bones' placings of it, so the boxes of the
                // vertices each bone moves, placed by that bone, hold the posed mesh.
                const std::vector<Bounds>& boneBounds = m.Buffers(*mesh)->boneBounds;
                Vector3 lo(std::numeric_limits<float>::max()), hi(-lo);
                for (size_t i = 0; i < n; ++i) {
                    if (i >= boneBounds.size() || boneBounds[i].extents.x < 0) continue;
                    Bounds b = TransformBounds(boneBounds[i], bones[d.firstBone + i]);
                    lo = glm::min(lo, b.min());
                    hi = glm::max(hi, b.max());
                }
                if (lo.x > hi.x) lo = hi = Vector3(d.model[3]);
                d.bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
            }
            addSubMeshes(d);
        }
    }
    auto outside = [](const Volume& v, const MeshDraw& d) { return !v.Overlaps(d.bounds); };
    Volume frustum = Volume::FromMatrix(viewProj, false);

    // Shadow map: one tile per cascade, side by side.
    int cascades = std::clamp(quality->shadowCascadeCount, 1, 2);
    float shadowDistance = std::min(quality->shadowDistance, cam->farClipPlane);
    bool shadows =
        light && light->shadows != LightShadows::None && shadowDistance > cam->nearClipPlane;
    Matrix4x4 shadowViewProj[2] = {Matrix4x4(1), Matrix4x4(1)};
    // Per cascade, the part of its tile drawn this frame (x0, y0, x1, y1 in [0, 1]); lookups
    // outside it are lit.
    Vector4 shadowRegion[2] = {Vector4(0), Vector4(0)};
    float split = cascades > 1 ? shadowDistance * 0.25f : shadowDistance;
    int tile = 0;
    float normalBias = 0;  // in world units
    m.shadowRects.clear();
    m.flatCasters.clear();
    if (shadows) {
        tile = std::clamp(quality->mainLightShadowmapResolution, 128,
                          std::min(4096, int(m.maxTextureSize) / cascades));
        m.EnsureShadowMap(tile * cascades, tile);
        normalBias = light->shadowNormalBias * 2 * shadowDistance / float(tile);
        glBindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo.get());
        glClearDepthf(1);
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        m.cullOn = true;
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        float tanY = std::tan(glm::radians(cam->fieldOfView) * 0.5f), tanX = tanY * cam->aspect();
        // What can show a shadow: the lit receivers in view, as one box.
        Vector3 lo(std::numeric_limits<float>::max()), hi(-lo);
        for (const MeshDraw& d : meshes) {
            MaterialShader shader = d.material->shader;
            if (!d.renderer->receiveShadows ||
                d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly ||
                (shader != MaterialShader::Lit && shader != MaterialShader::Transparent) ||
                outside(frustum, d))
                continue;
            lo = glm::min(lo, d.bounds.min());
            hi = glm::max(hi, d.bounds.max());
        }
        Bounds receivers{(lo + hi) * 0.5f, glm::max((hi - lo) * 0.5f, Vector3(0))};
        float reach = 0;  // world units a shadow spreads around its caster's outline
        bool anyReceiver = lo.x <= hi.x;
        // A flat caster (a plane, say the ground) shadows only what lies beyond its plane: kept as
        // that half-space, it needs the map only under the receivers that reach there.
        auto casts = [](const MeshDraw& d) {
            return d.renderer->shadowCastingMode != ShadowCastingMode::Off &&
                   !d.material->isTransparent();
        };
        for (MeshDraw& d : meshes) {
            if (!casts(d)) continue;
            if (auto plane = FlatPlane(d, lightDir)) {
                d.flat = true;
                m.flatCasters.push_back(*plane);
            }
        }
        // The comparison's bias, shadowBias / 100 of the light's depth range of over 100 units,
        // keeps lit what lies behind the plane by less than that along the light.
        for (MeshDraw& d : meshes)
            for (const Vector4& plane : m.flatCasters) {
                Vector3 n(plane);
                float nearest = glm::dot(n, d.bounds.center) + plane.w -
                                glm::dot(glm::abs(n), d.bounds.extents);
                float tolerance = light->shadowBias * std::abs(glm::dot(n, lightDir));
                d.beyondFlat = d.beyondFlat || nearest < -tolerance;
            }
        std::array<Vector3, 96> seen;
        for (int c = 0; c < cascades; ++c) {
            float n0 = c == 0 ? cam->nearClipPlane : split, f0 = c == 0 ? split : shadowDistance;
            // Bounding sphere of the frustum slice keeps the tile's size steady as the camera
            // turns.
            Vector3 corners[8];
            int k = 0;
            for (float d : {n0, f0})
                for (float sx : {-1.0f, 1.0f})
                    for (float sy : {-1.0f, 1.0f})
                        corners[k++] = camPos + camForward * d + camRight * (sx * tanX * d) +
                                       camUp * (sy * tanY * d);
            Vector3 centre(0);
            for (const Vector3& p : corners) centre += p / 8.0f;
            float radius = 0;
            for (const Vector3& p : corners) radius = std::max(radius, glm::length(p - centre));
            radius = std::ceil(radius * 16) / 16;
            Vector3 up = std::abs(lightDir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
            float back = radius + 100;
            Matrix4x4 lightView = glm::lookAtLH(centre - lightDir * back, centre, up);
            // Snap the centre to whole texels so shadow edges do not crawl.
            float texel = 2 * radius / float(tile);
            Vector4 origin = lightView * Vector4(0, 0, 0, 1);
            Vector2 snap(std::fmod(origin.x, texel), std::fmod(origin.y, texel));
            Matrix4x4 lightProj =
                glm::orthoLH_NO(-radius - snap.x, radius - snap.x, -radius - snap.y,
                                radius - snap.y, 0.0f, back + radius);
            shadowViewProj[c] = lightProj * lightView;
            // Only the texels under receivers in view are ever read: the rest of the tile is
            // neither cleared nor drawn, and casters outside them are left out. The texel grid is
            // the whole tile's, so the shadows look the same as from a full tile.
            auto inSlice = [&](const Vector3& p) {
                Vector3 v = p - camPos;
                float d = glm::dot(v, camForward);
                return d >= n0 && d <= f0 && std::abs(glm::dot(v, camRight)) <= tanX * d &&
                       std::abs(glm::dot(v, camUp)) <= tanY * d;
            };
            int count = anyReceiver ? SliceInBox(corners, receivers, inSlice, seen) : 0;
            if (count == 0) continue;
            float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
            for (int i = 0; i < count; ++i) {
                Vector4 p = lightView * Vector4(seen[i], 1);
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            // The filter reaches a texel and a half around a lookup, the normal offset further.
            int margin = 2 + int(std::ceil(normalBias / texel));
            float left = -radius - snap.x, bottom = -radius - snap.y;
            int tx0 = std::clamp(int(std::floor((x0 - left) / texel)) - margin, 0, tile);
            int tx1 = std::clamp(int(std::ceil((x1 - left) / texel)) + margin, 0, tile);
            int ty0 = std::clamp(int(std::floor((y0 - bottom) / texel)) - margin, 0, tile);
            int ty1 = std::clamp(int(std::ceil((y1 - bottom) / texel)) + margin, 0, tile);
            if (tx1 <= tx0 || ty1 <= ty0) continue;
            auto volumeOf = [&](int x0t, int x1t, int y0t, int y1t) {
                return Volume::FromMatrix(
                    glm::orthoLH_NO(left + float(x0t) * texel, left + float(x1t) * texel,
                                    bottom + float(y0t) * texel, bottom + float(y1t) * texel, 0.0f,
                                    back + radius) *
                        lightView,
                    true);
            };
            // Of those texels only the ones under a caster with thickness, or under a receiver
            // behind a flat caster, can read as shadowed; lookups elsewhere are lit in the
            // shader, so the map is drawn just around them.
            {
                Volume under = volumeOf(tx0, tx1, ty0, ty1);
                float rx0 = std::numeric_limits<float>::max(), ry0 = rx0, rx1 = -rx0, ry1 = -rx0;
                for (const MeshDraw& d : meshes) {
                    if (!(casts(d) && !d.flat) && !d.beyondFlat) continue;
                    if (outside(under, d)) continue;
                    for (int i = 0; i < 8; ++i) {
                        Vector3 corner = d.bounds.center +
                                         d.bounds.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1,
                                                                    i & 4 ? 1 : -1);
                        Vector4 p = lightView * Vector4(corner, 1);
                        rx0 = std::min(rx0, p.x), rx1 = std::max(rx1, p.x);
                        ry0 = std::min(ry0, p.y), ry1 = std::max(ry1, p.y);
                    }
                }
                if (rx0 > rx1) continue;
                tx0 = std::max(tx0, int(std::floor((rx0 - left) / texel)) - margin);
                tx1 = std::min(tx1, int(std::ceil((rx1 - left) / texel)) + margin);
                ty0 = std::max(ty0, int(std::floor((ry0 - bottom) / texel)) - margin);
                ty1 = std::min(ty1, int(std::ceil((ry1 - bottom) / texel)) + margin);
                if (tx1 <= tx0 || ty1 <= ty0) continue;
            }
            // Read only a texel inside the drawn edge: the filter's taps reach half a texel out.
            shadowRegion[c] =
                Vector4(float(tx0 + 1), float(ty0 + 1), float(tx1 - 1), float(ty1 - 1)) /
                float(tile);
            stats.shadowTexels += (tx1 - tx0) * (ty1 - ty0);
            Volume box = Volume::FromMatrix(
                glm::orthoLH_NO(left + float(tx0) * texel, left + float(tx1) * texel,
                                bottom + float(ty0) * texel, bottom + float(ty1) * texel, 0.0f,
                                back + radius) *
                    lightView,
                true);
            glViewport(c * tile, 0, tile, tile);
            glScissor(c * tile + tx0, ty0, tx1 - tx0, ty1 - ty0);
            glClear(GL_DEPTH_BUFFER_BIT);
            const Impl::DepthProgram* bound = nullptr;
            auto use = [&](int kind) -> const Impl::DepthProgram* {
                const Impl::DepthProgram* p = m.Depth(kind);
                if (p && p != bound) {
                    m.UseProgram(p->program.get());
                    glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(shadowViewProj[c]));
                    bound = p;
                }
                return p;
            };
            // Depth alone, so the order of the casters changes nothing: copies of one shape go
            // out as one instanced draw.
            m.casters.clear();
            for (MeshDraw& d : meshes) {
                ShadowCastingMode mode = d.renderer->shadowCastingMode;
                if (mode == ShadowCastingMode::Off || d.material->isTransparent()) continue;
                if (outside(box, d)) continue;
                d.cast = true;
                reach = std::max(reach, normalBias + 2 * texel);
                bool cull = mode != ShadowCastingMode::TwoSided;
                if (d.boneCount == 0) {
                    // Round primitives cast through coarser copies: fewer triangles to set up,
                    // the same shadow within a fraction of a texel.
                    Mesh* shape = d.mesh;
                    if (auto type = d.mesh->primitive()) shape = m.ShadowShape(*type);
                    m.casters.push_back({shape, d.subMesh, cull, &d});
                    continue;
                }
                const Impl::DepthProgram* p = use(1);
                if (!p) continue;
                gpu::MeshBuffers* b = m.Buffers(*d.mesh);
                m.Cull(cull);
                m.BindVao(b->vao.get());
                glUniformMatrix4fv(p->bones, GLsizei(d.boneCount), GL_FALSE,
                                   glm::value_ptr(bones[d.firstBone]));
                DrawRange(*b, d.subMesh);
                ++stats.shadowDrawCalls;
            }
            std::sort(m.casters.begin(), m.casters.end(),
                      [](const Impl::Caster& a, const Impl::Caster& b) {
                          if (a.shape != b.shape) return a.shape < b.shape;
                          if (a.subMesh != b.subMesh) return a.subMesh < b.subMesh;
                          return a.cull < b.cull;
                      });
            for (size_t i = 0; i < m.casters.size();) {
                const Impl::Caster& first = m.casters[i];
                m.instances.clear();
                size_t j = i;
                for (; j < m.casters.size() && m.casters[j].shape == first.shape &&
                       m.casters[j].subMesh == first.subMesh && m.casters[j].cull == first.cull;
                     ++j)
                    m.instances.push_back(m.casters[j].draw);
                i = j;
                if (!use(2)) continue;
                gpu::MeshBuffers* b = m.Buffers(*first.shape);
                m.Cull(first.cull);
                m.BindVao(b->vao.get());
                m.SetInstances(m.instances, false);
                DrawRange(*b, first.subMesh, int(m.instances.size()));
                ++stats.shadowDrawCalls;
            }
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SCISSOR_TEST);

        // A caster's shadow lies in the hull of its box and that box moved along the light until
        // it has left the receivers' box; the box grows by how far the filter and the normal
        // offset reach.
        for (const MeshDraw& d : meshes) {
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
            AddRect(m.shadowRects, ScreenRect(hull, 16, viewProj, width, height), kMaxShadowRects);
        }
    }

    // Main pass.
    out.BindForDrawing();
    Color bg =
        cam->clearFlags == CameraClearFlags::SolidColor ? cam->backgroundColor : Color(0, 0, 0, 1);
    GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
    if (cam->clearFlags == CameraClearFlags::Skybox ||
        cam->clearFlags == CameraClearFlags::SolidColor)
        clearBits |= GL_COLOR_BUFFER_BIT;
    if (cam->clearFlags == CameraClearFlags::Nothing) clearBits = 0;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClearDepthf(1);
    if (clearBits) glClear(clearBits);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    m.cullOn = true;
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    auto& sh = m.shared;
    sh.viewProj = viewProj;
    sh.view = view;
    sh.lightDir = lightDir;
    sh.lightColor = lightColor;
    Color amb = RenderSettings::ambientLight;
    sh.ambient = {amb.r, amb.g, amb.b};
    sh.shadowViewProj[0] = shadowViewProj[0];
    sh.shadowViewProj[1] = shadowViewProj[1];
    sh.shadowRegion[0] = shadowRegion[0];
    sh.shadowRegion[1] = shadowRegion[1];
    sh.split = split;
    sh.shadowDistance = shadowDistance;
    sh.strength = light ? Mathf::Clamp01(light->shadowStrength) : 0.0f;
    sh.bias = light ? light->shadowBias * 0.01f : 0.0f;
    sh.normalBias = normalBias;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? m.shadowMap.get() : m.dummyShadow.get());
    glActiveTexture(GL_TEXTURE0);
    // Meshes without colours read this.
    glVertexAttrib4f(3, 1, 1, 1, 1);

    // The program of `features` with the material's values, culling and the mesh's buffers bound;
    // null when the variant cannot be had.
    auto prepare = [&](const MeshDraw& d, const Material& mat,
                       unsigned features) -> std::pair<SurfaceProgram*, gpu::MeshBuffers*> {
        SurfaceProgram* s = m.UseSurface(features);
        if (!s) return {nullptr, nullptr};
        if (s->material != &mat) {
            s->material = &mat;
            glUniform4f(s->color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
            glUniform4f(s->uvScaleOffset, mat.mainTextureScale.x, mat.mainTextureScale.y,
                        mat.mainTextureOffset.x, mat.mainTextureOffset.y);
        }
        if (mat.mainTexture) m.BindTexture(m.TextureName(*mat.mainTexture));
        m.Cull(!mat.doubleSided);
        gpu::MeshBuffers* b = m.Buffers(*d.mesh);
        m.BindVao(b->vao.get());
        return {s, b};
    };
    // One GL draw of `d` with the variant of `features`; the triangles drawn.
    auto issue = [&](const MeshDraw& d, const Material& mat, unsigned features) {
        auto [s, b] = prepare(d, mat, features);
        if (!s) return 0;
        if (d.boneCount) {
            glUniformMatrix4fv(s->bones, GLsizei(d.boneCount), GL_FALSE,
                               glm::value_ptr(bones[d.firstBone]));
        } else {
            glUniformMatrix4fv(s->model, 1, GL_FALSE, glm::value_ptr(d.model));
            glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(d.model)));
            glUniformMatrix3fv(s->normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        }
        return DrawRange(*b, d.subMesh) / 3;
    };
    // Several copies of one mesh and material with the instanced variant of `features`; the
    // triangles drawn.
    auto issueInstanced = [&](const std::vector<const MeshDraw*>& draws, const Material& mat,
                              unsigned features) {
        const MeshDraw& d = *draws.front();
        auto [s, b] = prepare(d, mat, features | kInstanced);
        if (!s) return 0;
        m.SetInstances(draws, true);
        return DrawRange(*b, d.subMesh, int(draws.size())) / 3 * int(draws.size());
    };
    // A receiver reads the shadow map only where a shadow can fall: wholly outside those places
    // it is drawn without (plain), wholly inside with the lookups (shadowed), and one that writes
    // depth and lies partly in them is drawn in pieces, each place with the lookups and then the
    // rest; a strict depth test keeps every piece off the pixels an earlier one drew.
    enum Shading { kPlain, kShadowed, kPieces };
    auto featuresOf = [&](const MeshDraw& d, const Material& mat, int shading) {
        bool lit = mat.shader == MaterialShader::Lit || mat.shader == MaterialShader::Transparent;
        unsigned plain = (d.boneCount ? kSkinned : 0u) | (lit ? kLit : 0u) |
                         (mat.mainTexture ? kTextured : 0u) |
                         (d.mesh->colors.empty() ? 0u : kVertexColor);
        return shading == kShadowed ? plain | kShadows | (cascades > 1 ? kCascades2 : 0u) : plain;
    };
    auto shadingOf = [&](const MeshDraw& d, const Material& mat, bool writesDepth) {
        bool lit = mat.shader == MaterialShader::Lit || mat.shader == MaterialShader::Transparent;
        if (!lit || !shadows || !d.renderer->receiveShadows) return kPlain;
        if (d.beyondFlat) return kShadowed;
        PixelRect own = ScreenRect(d.bounds, viewProj, width, height);
        int overlapping = 0;
        bool within = false;
        for (const PixelRect& r : m.shadowRects)
            if (r.Overlaps(own)) {
                ++overlapping;
                within = within || r.Contains(own);
            }
        if (overlapping == 0) return kPlain;
        return within || !writesDepth ? kShadowed : kPieces;
    };
    // Copies of one mesh with one material and shading, as one draw (pieces: one per place).
    auto drawBatch = [&](const std::vector<const MeshDraw*>& draws, const Material& mat,
                         int shading) {
        const MeshDraw& d = *draws.front();
        ++stats.drawCalls;
        stats.meshesDrawn += int(draws.size());
        if (shading != kPieces) {
            stats.triangles += issueInstanced(draws, mat, featuresOf(d, mat, shading));
            return;
        }
        glDepthFunc(GL_LESS);
        glEnable(GL_SCISSOR_TEST);
        std::vector<const MeshDraw*>& inPlace = m.instances;
        for (const PixelRect& r : m.shadowRects) {
            inPlace.clear();
            for (const MeshDraw* x : draws)
                if (r.Overlaps(ScreenRect(x->bounds, viewProj, width, height)))
                    inPlace.push_back(x);
            if (inPlace.empty()) continue;
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            issueInstanced(inPlace, mat, featuresOf(d, mat, kShadowed));
            ++stats.pieceDraws;
        }
        glDisable(GL_SCISSOR_TEST);
        stats.triangles += issueInstanced(draws, mat, featuresOf(d, mat, kPlain));
        glDepthFunc(GL_LEQUAL);
    };
    // One draw of `d` by itself (a skinned one, a blended one in its place among the others).
    auto drawMesh = [&](const MeshDraw& d, const Material& mat, bool writesDepth) {
        int shading = shadingOf(d, mat, writesDepth);
        ++stats.drawCalls;
        ++stats.meshesDrawn;
        if (shading != kPieces) {
            stats.triangles += issue(d, mat, featuresOf(d, mat, shading));
            return;
        }
        unsigned shadowed = featuresOf(d, mat, kShadowed), plain = featuresOf(d, mat, kPlain);
        PixelRect own = ScreenRect(d.bounds, viewProj, width, height);
        glDepthFunc(GL_LESS);
        glEnable(GL_SCISSOR_TEST);
        for (const PixelRect& r : m.shadowRects) {
            if (!r.Overlaps(own)) continue;
            PixelRect piece = r.Intersection(own);
            glScissor(piece.x0, piece.y0, piece.x1 - piece.x0, piece.y1 - piece.y0);
            issue(d, mat, shadowed);
            ++stats.pieceDraws;
        }
        glDisable(GL_SCISSOR_TEST);
        stats.triangles += issue(d, mat, plain);
        glDepthFunc(GL_LEQUAL);
    };

    // Opaque, by queue, then near to far so that the depth test spares hidden pixels their
    // shading.
    std::vector<const MeshDraw*>& opaque = m.opaque;
    opaque.clear();
    for (const MeshDraw& d : meshes) {
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        Material* mat = d.material;
        if (!mat->isTransparent() && mat->shader != MaterialShader::Skybox && !outside(frustum, d))
            opaque.push_back(&d);
    }
    std::sort(opaque.begin(), opaque.end(), [](const MeshDraw* a, const MeshDraw* b) {
        if (a->material->renderQueue != b->material->renderQueue)
            return a->material->renderQueue < b->material->renderQueue;
        if (a->distance != b->distance) return a->distance < b->distance;
        return a < b;
    });
    // Alike ones (mesh, sub-mesh, material, shading, queue) go out together, in the order of
    // the nearest of them and near to far within; skinned ones one by one.
    m.batches.clear();
    m.batched.clear();
    for (const MeshDraw* d : opaque) {
        int shading = shadingOf(*d, *d->material, true);
        unsigned features = featuresOf(*d, *d->material, shading);
        uint32_t batch = uint32_t(m.batches.size());
        if (d->boneCount == 0)
            for (uint32_t i = 0; i < m.batches.size(); ++i) {
                const Impl::Batch& b = m.batches[i];
                if (b.first->boneCount == 0 && b.first->mesh == d->mesh &&
                    b.first->subMesh == d->subMesh && b.first->material == d->material &&
                    b.shading == shading && b.features == features) {
                    batch = i;
                    break;
                }
            }
        if (batch == m.batches.size()) m.batches.push_back({d, features, shading});
        m.batched.push_back({batch, uint32_t(m.batched.size()), d});
    }
    std::sort(m.batched.begin(), m.batched.end(),
              [](const Impl::Batched& a, const Impl::Batched& b) {
                  return a.batch != b.batch ? a.batch < b.batch : a.order < b.order;
              });
    std::vector<const MeshDraw*>& together = m.opaque;  // the sorted list is done with
    for (size_t i = 0; i < m.batched.size();) {
        const Impl::Batch& batch = m.batches[m.batched[i].batch];
        together.clear();
        for (; i < m.batched.size() && &m.batches[m.batched[i].batch] == &batch; ++i)
            together.push_back(m.batched[i].draw);
        const MeshDraw& first = *batch.first;
        if (first.boneCount)
            drawMesh(first, *first.material, true);
        else
            drawBatch(together, *first.material, batch.shading);
    }

    // Sky behind everything drawn so far.
    Material* skyMat = RenderSettings::skybox.get();
    if (cam->clearFlags == CameraClearFlags::Skybox && skyMat) {
        m.UseProgram(m.sky.get());
        Matrix4x4 inv = glm::inverse(viewProj);
        glUniformMatrix4fv(m.skyInverse, 1, GL_FALSE, glm::value_ptr(inv));
        glUniform3f(m.skyCamera, camPos.x, camPos.y, camPos.z);
        Color top = skyMat->shader == MaterialShader::Skybox ? skyMat->topColor : skyMat->color;
        Color hor = skyMat->shader == MaterialShader::Skybox ? skyMat->horizonColor : skyMat->color;
        Color bot = skyMat->shader == MaterialShader::Skybox ? skyMat->bottomColor : skyMat->color;
        glUniform4f(m.skyTop, top.r, top.g, top.b, 1);
        glUniform4f(m.skyHorizon, hor.r, hor.g, hor.b, 1);
        glUniform4f(m.skyBottom, bot.r, bot.g, bot.b, 1);
        glUniform1f(m.skyExponent, skyMat->exponent);
        glUniform1f(m.skySun, skyMat->sunSize * Mathf::Deg2Rad);
        glUniform3f(m.skyLightDir, lightDir.x, lightDir.y, lightDir.z);
        glUniform3f(m.skyLightColor, lightColor.x, lightColor.y, lightColor.z);
        glDepthMask(GL_FALSE);
        m.Cull(false);
        m.BindVao(m.emptyVao.get());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        glDepthMask(GL_TRUE);
    }

    // Transparent: far to near.
    std::vector<BlendedDraw>& blended = m.blended;
    blended.clear();
    for (const MeshDraw& d : meshes) {
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        if (d.material->isTransparent() && !outside(frustum, d))
            blended.push_back({d.renderer, &d,
                               glm::dot(d.renderer->transform().position() - camPos, camForward),
                               uint32_t(blended.size())});
    }
    for (Renderer* r : renderers)
        if (dynamic_cast<SpriteRenderer*>(r) || dynamic_cast<ParticleSystem*>(r) ||
            dynamic_cast<TrailRenderer*>(r))
            blended.push_back({r, nullptr, glm::dot(r->transform().position() - camPos, camForward),
                               uint32_t(blended.size())});
    std::sort(blended.begin(), blended.end(), [](const BlendedDraw& a, const BlendedDraw& b) {
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    auto blendFor = [](const Material& mat) {
        if (mat.shader == MaterialShader::Additive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
    };
    Matrix4x4 identity(1);
    std::vector<DynamicVertex>& v = m.scratch;
    auto quad = [&](Vector3 c, Vector3 right, Vector3 up, Vector2 uv0, Vector2 uv1, Color col,
                    Vector3 normal) {
        DynamicVertex a{c - right - up, normal, {uv0.x, uv0.y}, col},
            b{c + right - up, normal, {uv1.x, uv0.y}, col},
            cc{c + right + up, normal, {uv1.x, uv1.y}, col},
            d{c - right + up, normal, {uv0.x, uv1.y}, col};
        v.insert(v.end(), {a, b, cc, a, cc, d});
    };
    static const std::shared_ptr<Material> spriteDefault = [] {
        auto d = std::make_shared<Material>();
        d->name = "Default-Sprite";
        d->shader = MaterialShader::Sprite;
        return d;
    }();
    // Consecutive sprites, particles and trails that draw alike go out as one draw: in the same
    // order within it, so the picture is the same.
    struct Run {
        const Material* material = nullptr;
        Texture* texture = nullptr;
        bool round = false;
    } run;
    v.clear();
    auto drawRun = [&] {
        if (v.empty()) return;
        const Material& mat = *run.material;
        SurfaceProgram* s =
            m.UseSurface(kVertexColor | (run.texture ? kTextured : 0u) | (run.round ? kRound : 0u));
        if (s) {
            if (run.texture) m.BindTexture(m.TextureName(*run.texture));
            s->material = nullptr;
            glUniform4f(s->color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
            glUniform4f(s->uvScaleOffset, 1, 1, 0, 0);
            glUniformMatrix4fv(s->model, 1, GL_FALSE, glm::value_ptr(identity));
            glUniformMatrix3fv(s->normalMatrix, 1, GL_FALSE, glm::value_ptr(glm::mat3(1)));
            blendFor(mat);
            m.Cull(false);
            m.DrawDynamic(v);
            ++stats.drawCalls;
            stats.triangles += int(v.size() / 3);
        }
        v.clear();
    };
    for (const BlendedDraw& item : blended) {
        Renderer* r = item.renderer;
        if (item.mesh) {
            drawRun();
            blendFor(*item.mesh->material);
            drawMesh(*item.mesh, *item.mesh->material, false);
            continue;
        }
        const Material* matPtr = r->sharedMaterials.empty() ? nullptr : r->sharedMaterials[0].get();
        const Material& mat = matPtr ? *matPtr : *spriteDefault;
        auto* sprite = dynamic_cast<SpriteRenderer*>(r);
        Texture* tex = sprite ? (sprite->sprite ? sprite->sprite.get() : Texture::White().get())
                              : mat.mainTexture.get();
        bool round = !sprite && !mat.mainTexture && dynamic_cast<ParticleSystem*>(r);
        if (run.material != &mat || run.texture != tex || run.round != round) drawRun();
        run = {&mat, tex, round};
        if (sprite) {
            float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100;
            const Matrix4x4 model = DrawnMatrix(r->transform());
            Vector3 c = Vector3(model[3]);
            Vector3 right = Vector3(model[0]) * (float(tex->width) / ppu * 0.5f);
            Vector3 up = Vector3(model[1]) * (float(tex->height) / ppu * 0.5f);
            Vector2 uv0(sprite->flipX ? 1.0f : 0.0f, sprite->flipY ? 1.0f : 0.0f);
            Vector2 uv1(sprite->flipX ? 0.0f : 1.0f, sprite->flipY ? 0.0f : 1.0f);
            quad(c, right, up, uv0, uv1, sprite->color, -Vector3(model[2]));
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(r)) {
            for (const ParticleSystem::Particle& p : ps->GetParticles()) {
                float half = ps->CurrentSize(p) * 0.5f;
                quad(ps->WorldPosition(p), camRight * half, camUp * half, {0, 0}, {1, 1},
                     ps->CurrentColor(p), -camForward);
            }
        } else if (auto* trail = dynamic_cast<TrailRenderer*>(r)) {
            const auto& pts = trail->GetPoints();
            if (pts.size() >= 2 && trail->time > 0) {
                float now = pts.back().time;
                auto widthAt = [&](size_t i) {
                    float t = Mathf::Clamp01((now - pts[i].time) / trail->time);
                    return Mathf::Lerp(trail->startWidth, trail->endWidth, t) *
                           trail->widthMultiplier * 0.5f;
                };
                auto colorAt = [&](size_t i) {
                    float t = Mathf::Clamp01((now - pts[i].time) / trail->time);
                    const Color &a = trail->startColor, &b = trail->endColor;
                    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t,
                                 a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
                };
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    Vector3 p0 = pts[i].position, p1 = pts[i + 1].position;
                    Vector3 along = p1 - p0;
                    Vector3 side = Vec3::Normalized(glm::cross(along, camPos - (p0 + p1) * 0.5f));
                    if (side == Vector3(0)) continue;
                    Vector3 s0 = side * widthAt(i), s1 = side * widthAt(i + 1);
                    Color c0 = colorAt(i), c1 = colorAt(i + 1);
                    DynamicVertex a{p0 - s0, -camForward, {0, 0}, c0},
                        b{p0 + s0, -camForward, {0, 1}, c0}, c{p1 + s1, -camForward, {1, 1}, c1},
                        d{p1 - s1, -camForward, {1, 0}, c1};
                    v.insert(v.end(), {a, b, c, a, c, d});
                }
            }
        }
    }
    drawRun();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
    out.Resolve();
    lastStats = stats;
    // Said once: a driver that refuses a call would otherwise flood the log every frame.
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !m.reportedGlError) {
        m.reportedGlError = true;
        Log::Errorf("Renderer: GL error 0x{:x} in a frame", unsigned(e));
    }
}

}  // namespace wm
