#include "engine/render/render_system.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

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

struct SurfaceProgram {
    gpu::Program program;
    GLint model, viewProj, view, skinned, bones, uvScaleOffset, lit, round, color, texture,
        lightDir, lightColor, ambient, shadows, receiveShadows, shadowMap, shadowViewProj, cascades,
        cascadeSplit, shadowDistance, shadowStrength, shadowBias, shadowNormalBias, shadowTexel;
    void Locate() {
        auto u = [&](const char* n) { return glGetUniformLocation(program.get(), n); };
        model = u("uModel");
        viewProj = u("uViewProj");
        view = u("uView");
        skinned = u("uSkinned");
        bones = u("uBones");
        uvScaleOffset = u("uUvScaleOffset");
        lit = u("uLit");
        round = u("uRound");
        color = u("uColor");
        texture = u("uTexture");
        lightDir = u("uLightDir");
        lightColor = u("uLightColor");
        ambient = u("uAmbient");
        shadows = u("uShadows");
        receiveShadows = u("uReceiveShadows");
        shadowMap = u("uShadowMap");
        shadowViewProj = u("uShadowViewProj");
        cascades = u("uCascades");
        cascadeSplit = u("uCascadeSplit");
        shadowDistance = u("uShadowDistance");
        shadowStrength = u("uShadowStrength");
        shadowBias = u("uShadowBias");
        shadowNormalBias = u("uShadowNormalBias");
        shadowTexel = u("uShadowTexel");
    }
};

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
    glBindVertexArray(0);
    fresh->indexCount = int(indices.size());
    fresh->version = mesh.version();
    fresh->generation = gl::ContextGeneration();
    mesh.SetGpuBuffers(std::move(fresh));
    return mesh.gpuBuffers();
}

/// Draws sub-mesh `index` of the bound buffers; returns the number of indices drawn.
int DrawRange(const gpu::MeshBuffers& b, int index) {
    if (index < 0 || size_t(index) >= b.subMeshes.size()) return 0;
    const gpu::MeshBuffers::Range& r = b.subMeshes[size_t(index)];
    if (r.count > 0)
        glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(r.start) * sizeof(uint32_t)));
    return r.count;
}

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

struct RenderSystem::Impl {
    unsigned generation = 0;
    bool failed = false;
    SurfaceProgram surface;
    gpu::Program depth;
    GLint depthModel = -1, depthViewProj = -1, depthSkinned = -1, depthBones = -1;
    gpu::Program sky;
    GLint skyInverse = -1, skyCamera = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1,
          skyExponent = -1, skySun = -1, skyLightDir = -1, skyLightColor = -1;
    gpu::VertexArray emptyVao;
    gpu::VertexArray dynamicVao;
    gpu::Buffer dynamicBuffer;
    size_t dynamicCapacity = 0;
    gpu::Texture shadowMap;
    gpu::Framebuffer shadowFbo;
    int shadowWidth = 0, shadowHeight = 0;
    gpu::Texture dummyShadow;
    std::vector<DynamicVertex> scratch;
    bool reportedGlError = false;

    bool Ensure() {
        if (generation == gl::ContextGeneration() && (failed || surface.program.valid()))
            return !failed;
        generation = gl::ContextGeneration();
        failed = true;
        std::string error;
        surface.program =
            gpu::MakeProgram(shaders::kSurfaceVertex, shaders::kSurfaceFragment, error);
        if (!surface.program.get()) return Fail(error);
        surface.Locate();
        depth = gpu::MakeProgram(shaders::kSurfaceVertex, shaders::kDepthFragment, error);
        if (!depth.get()) return Fail(error);
        depthModel = glGetUniformLocation(depth.get(), "uModel");
        depthViewProj = glGetUniformLocation(depth.get(), "uViewProj");
        depthSkinned = glGetUniformLocation(depth.get(), "uSkinned");
        depthBones = glGetUniformLocation(depth.get(), "uBones");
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
        glBindVertexArray(dynamicVao.get());
        glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer.get());
        SetAttributes(sizeof(DynamicVertex), false);
        glBindVertexArray(0);
        dummyShadow = MakeDepthTexture(1, 1);
        shadowWidth = shadowHeight = 0;
        failed = false;
        return true;
    }
    bool Fail(const std::string& error) {
        Log::Errorf("Renderer: shaders failed, nothing will be drawn: {}", error);
        return false;
    }
    static gpu::Texture MakeDepthTexture(int w, int h) {
        gpu::Texture t = gpu::MakeTexture();
        glBindTexture(GL_TEXTURE_2D, t.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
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
        glBindVertexArray(dynamicVao.get());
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

    // Renderers of meshes: the mesh, its model matrix, bones.
    // One per sub-mesh, each with its renderer's material of the same index (the first where the
    // renderer has fewer).
    struct MeshDraw {
        Renderer* renderer;
        Mesh* mesh;
        Matrix4x4 model;
        std::vector<Matrix4x4> bones;
        int subMesh = 0;
        Material* material = nullptr;
    };
    std::vector<MeshDraw> meshes;
    auto materialAt = [](Renderer* r, size_t i) {
        Material* mat = i < r->sharedMaterials.size() ? r->sharedMaterials[i].get() : nullptr;
        if (!mat) mat = r->sharedMaterial().get();
        return mat ? mat : DefaultMaterial().get();
    };
    auto addSubMeshes = [&](MeshDraw d) {
        size_t count = std::max<size_t>(1, d.mesh->subMeshes.size());
        for (size_t i = 0; i + 1 < count; ++i) {
            MeshDraw part = d;
            part.subMesh = int(i);
            part.material = materialAt(d.renderer, i);
            meshes.push_back(std::move(part));
        }
        d.subMesh = int(count - 1);
        d.material = materialAt(d.renderer, count - 1);
        meshes.push_back(std::move(d));
    };
    for (Renderer* r : renderers) {
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
            auto* filter = mr->GetComponent<MeshFilter>();
            if (filter && filter->sharedMesh && !filter->sharedMesh->vertices.empty())
                addSubMeshes({r, filter->sharedMesh.get(), DrawnMatrix(r->transform()), {}});
        } else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            if (!sr->sharedMesh || sr->sharedMesh->vertices.empty()) continue;
            MeshDraw d{r, sr->sharedMesh.get(), DrawnMatrix(r->transform()), {}};
            const auto& bind = sr->sharedMesh->bindposes;
            size_t n = std::min<size_t>(SkinnedMeshRenderer::kMaxBones,
                                        std::max(bind.size(), sr->bones.size()));
            if (n > 0 && !sr->sharedMesh->boneWeights.empty()) {
                d.bones.resize(n, d.model);
                for (size_t i = 0; i < n; ++i) {
                    Transform* bone = i < sr->bones.size() ? sr->bones[i].Get() : nullptr;
                    Matrix4x4 b = bone ? DrawnMatrix(*bone) : d.model;
                    d.bones[i] = b * (i < bind.size() ? bind[i] : Matrix4x4(1));
                }
            }
            addSubMeshes(std::move(d));
        }
    }

    // Shadow map: one tile per cascade, side by side.
    int cascades = std::clamp(quality->shadowCascadeCount, 1, 2);
    float shadowDistance = std::min(quality->shadowDistance, cam->farClipPlane);
    bool shadows =
        light && light->shadows != LightShadows::None && shadowDistance > cam->nearClipPlane;
    Matrix4x4 shadowViewProj[2] = {Matrix4x4(1), Matrix4x4(1)};
    float split = cascades > 1 ? shadowDistance * 0.25f : shadowDistance;
    int tile = 0;
    if (shadows) {
        GLint maxSize = 4096;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        tile = std::clamp(quality->mainLightShadowmapResolution, 128,
                          std::min(4096, int(maxSize) / cascades));
        m.EnsureShadowMap(tile * cascades, tile);
        glBindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo.get());
        glViewport(0, 0, tile * cascades, tile);
        glClearDepthf(1);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(m.depth.get());
        float tanY = std::tan(glm::radians(cam->fieldOfView) * 0.5f), tanX = tanY * cam->aspect();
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
            glViewport(c * tile, 0, tile, tile);
            glUniformMatrix4fv(m.depthViewProj, 1, GL_FALSE, glm::value_ptr(shadowViewProj[c]));
            for (const MeshDraw& d : meshes) {
                ShadowCastingMode mode = d.renderer->shadowCastingMode;
                if (mode == ShadowCastingMode::Off || d.material->isTransparent()) continue;
                if (mode == ShadowCastingMode::TwoSided) glDisable(GL_CULL_FACE);
                gpu::MeshBuffers* b = Upload(*d.mesh);
                glBindVertexArray(b->vao.get());
                glUniformMatrix4fv(m.depthModel, 1, GL_FALSE, glm::value_ptr(d.model));
                glUniform1i(m.depthSkinned, d.bones.empty() ? 0 : 1);
                if (!d.bones.empty())
                    glUniformMatrix4fv(m.depthBones, GLsizei(d.bones.size()), GL_FALSE,
                                       glm::value_ptr(d.bones[0]));
                DrawRange(*b, d.subMesh);
                ++stats.shadowDrawCalls;
                if (mode == ShadowCastingMode::TwoSided) glEnable(GL_CULL_FACE);
            }
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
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
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    SurfaceProgram& s = m.surface;
    glUseProgram(s.program.get());
    glUniformMatrix4fv(s.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(s.view, 1, GL_FALSE, glm::value_ptr(view));
    glUniform3f(s.lightDir, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(s.lightColor, lightColor.x, lightColor.y, lightColor.z);
    Color amb = RenderSettings::ambientLight;
    glUniform3f(s.ambient, amb.r, amb.g, amb.b);
    glUniform1i(s.texture, 0);
    glUniform1i(s.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? m.shadowMap.get() : m.dummyShadow.get());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(s.shadows, shadows ? 1 : 0);
    glUniformMatrix4fv(s.shadowViewProj, 2, GL_FALSE, glm::value_ptr(shadowViewProj[0]));
    glUniform1i(s.cascades, cascades);
    glUniform1f(s.cascadeSplit, split);
    glUniform1f(s.shadowDistance, shadowDistance);
    glUniform1f(s.shadowStrength, light ? Mathf::Clamp01(light->shadowStrength) : 0.0f);
    glUniform1f(s.shadowBias, light ? light->shadowBias * 0.01f : 0.0f);
    glUniform1f(
        s.shadowNormalBias,
        light ? light->shadowNormalBias * (tile ? 2 * shadowDistance / float(tile) : 0) : 0);
    glUniform2f(s.shadowTexel, tile ? 1.0f / float(tile * cascades) : 0,
                tile ? 1.0f / float(tile) : 0);
    glUniform1i(s.round, 0);
    glUniform4f(s.uvScaleOffset, 1, 1, 0, 0);

    auto bindMaterial = [&](const Material& mat, bool lit) {
        glUniform4f(s.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        glUniform1i(s.lit, lit ? 1 : 0);
        glUniform4f(s.uvScaleOffset, mat.mainTextureScale.x, mat.mainTextureScale.y,
                    mat.mainTextureOffset.x, mat.mainTextureOffset.y);
        glBindTexture(GL_TEXTURE_2D,
                      Upload(mat.mainTexture ? *mat.mainTexture : *Texture::White()));
    };
    auto drawMesh = [&](const MeshDraw& d, const Material& mat) {
        bool lit = mat.shader == MaterialShader::Lit || mat.shader == MaterialShader::Transparent;
        bindMaterial(mat, lit);
        glUniform1i(s.receiveShadows, d.renderer->receiveShadows ? 1 : 0);
        if (mat.doubleSided) glDisable(GL_CULL_FACE);
        gpu::MeshBuffers* b = Upload(*d.mesh);
        glBindVertexArray(b->vao.get());
        glDisableVertexAttribArray(3);
        glVertexAttrib4f(3, 1, 1, 1, 1);
        if (!d.mesh->colors.empty()) glEnableVertexAttribArray(3);
        glUniformMatrix4fv(s.model, 1, GL_FALSE, glm::value_ptr(d.model));
        glUniform1i(s.skinned, d.bones.empty() ? 0 : 1);
        if (!d.bones.empty())
            glUniformMatrix4fv(s.bones, GLsizei(d.bones.size()), GL_FALSE,
                               glm::value_ptr(d.bones[0]));
        stats.triangles += DrawRange(*b, d.subMesh) / 3;
        ++stats.drawCalls;
        if (mat.doubleSided) glEnable(GL_CULL_FACE);
    };

    // Opaque, by queue then material so that state changes stay few.
    std::vector<std::pair<const MeshDraw*, Material*>> opaque;
    for (const MeshDraw& d : meshes) {
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        Material* mat = d.material;
        if (!mat->isTransparent() && mat->shader != MaterialShader::Skybox)
            opaque.push_back({&d, mat});
    }
    std::stable_sort(opaque.begin(), opaque.end(), [](auto& a, auto& b) {
        return a.second->renderQueue != b.second->renderQueue
                   ? a.second->renderQueue < b.second->renderQueue
                   : a.second < b.second;
    });
    for (auto& [d, mat] : opaque) drawMesh(*d, *mat);

    // Sky behind everything drawn so far.
    Material* skyMat = RenderSettings::skybox.get();
    if (cam->clearFlags == CameraClearFlags::Skybox && skyMat) {
        glUseProgram(m.sky.get());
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
        glDisable(GL_CULL_FACE);
        glBindVertexArray(m.emptyVao.get());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glUseProgram(s.program.get());
    }

    // Transparent: far to near.
    struct Blended {
        Renderer* renderer;
        const MeshDraw* mesh;
        float distance;
    };
    std::vector<Blended> blended;
    for (const MeshDraw& d : meshes) {
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        if (d.material->isTransparent())
            blended.push_back({d.renderer, &d,
                               glm::dot(d.renderer->transform().position() - camPos, camForward)});
    }
    for (Renderer* r : renderers)
        if (dynamic_cast<SpriteRenderer*>(r) || dynamic_cast<ParticleSystem*>(r) ||
            dynamic_cast<TrailRenderer*>(r))
            blended.push_back(
                {r, nullptr, glm::dot(r->transform().position() - camPos, camForward)});
    std::stable_sort(blended.begin(), blended.end(), [](const Blended& a, const Blended& b) {
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        return a.distance > b.distance;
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
    for (const Blended& item : blended) {
        Renderer* r = item.renderer;
        std::shared_ptr<Material> matPtr = r->sharedMaterial();
        if (item.mesh) {
            blendFor(*item.mesh->material);
            drawMesh(*item.mesh, *item.mesh->material);
            continue;
        }
        v.clear();
        static const std::shared_ptr<Material> spriteDefault = [] {
            auto d = std::make_shared<Material>();
            d->name = "Default-Sprite";
            d->shader = MaterialShader::Sprite;
            return d;
        }();
        const Material& mat = matPtr ? *matPtr : *spriteDefault;
        bool lit = false;
        bool round = false;
        if (auto* sprite = dynamic_cast<SpriteRenderer*>(r)) {
            Texture* tex = sprite->sprite ? sprite->sprite.get() : Texture::White().get();
            float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100;
            const Matrix4x4 model = DrawnMatrix(r->transform());
            Vector3 c = Vector3(model[3]);
            Vector3 right = Vector3(model[0]) * (float(tex->width) / ppu * 0.5f);
            Vector3 up = Vector3(model[1]) * (float(tex->height) / ppu * 0.5f);
            Vector2 uv0(sprite->flipX ? 1.0f : 0.0f, sprite->flipY ? 1.0f : 0.0f);
            Vector2 uv1(sprite->flipX ? 0.0f : 1.0f, sprite->flipY ? 0.0f : 1.0f);
            quad(c, right, up, uv0, uv1, sprite->color, -Vector3(model[2]));
            glBindTexture(GL_TEXTURE_2D, Upload(*tex));
            glUniform4f(s.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(r)) {
            for (const ParticleSystem::Particle& p : ps->GetParticles()) {
                float half = ps->CurrentSize(p) * 0.5f;
                quad(ps->WorldPosition(p), camRight * half, camUp * half, {0, 0}, {1, 1},
                     ps->CurrentColor(p), -camForward);
            }
            round = !mat.mainTexture;
            glBindTexture(GL_TEXTURE_2D,
                          Upload(mat.mainTexture ? *mat.mainTexture : *Texture::White()));
            glUniform4f(s.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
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
            glBindTexture(GL_TEXTURE_2D,
                          Upload(mat.mainTexture ? *mat.mainTexture : *Texture::White()));
            glUniform4f(s.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        }
        if (v.empty()) continue;
        blendFor(mat);
        glDisable(GL_CULL_FACE);
        glUniform1i(s.lit, lit ? 1 : 0);
        glUniform1i(s.round, round ? 1 : 0);
        glUniform1i(s.skinned, 0);
        glUniform4f(s.uvScaleOffset, 1, 1, 0, 0);
        glUniformMatrix4fv(s.model, 1, GL_FALSE, glm::value_ptr(identity));
        m.DrawDynamic(v);
        ++stats.drawCalls;
        stats.triangles += int(v.size() / 3);
        glUniform1i(s.round, 0);
        glEnable(GL_CULL_FACE);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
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
