#pragma once
// The renderer's GL side, shared by its passes: the compiled programs, the buffers it streams
// into, the shadow map, what the frame's surface programs share, and the bindings the frame last
// made. Private to the render module.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl.h"
#include "engine/render/gpu.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace wm::render_internal {

struct MeshDraw;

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
    void Locate();
};

struct DepthProgram {
    gpu::Program program;
    bool failed = false;
    GLint model = -1, viewProj = -1, bones = -1;
};

// Dynamic geometry (sprites, particles, trails): position, normal, uv, colour per vertex.
struct DynamicVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color color;
};

/// Draws sub-mesh `index` of the bound buffers, `instances` times from the bound instance data
/// when that is above zero; returns the number of indices drawn once.
int DrawRange(const gpu::MeshBuffers& b, int index, int instances = 0);

class RenderDevice {
public:
    /// The GPU copy of the mesh, made or remade when it changed or the context is new.
    static gpu::MeshBuffers* Upload(Mesh& mesh);
    /// The texture's GL name, uploading it first when it changed or the context is new.
    static GLuint Upload(Texture& t);

    /// The programs and buffers made under the current context; false (said once) when the
    /// shaders do not compile.
    bool Ensure();
    /// The compiled variant, made on first use; null (said once) when it does not compile.
    SurfaceProgram* Surface(unsigned features);
    /// 0 plain, 1 skinned, 2 instanced.
    DepthProgram* Depth(int kind);
    void UseProgram(GLuint program) {
        if (program != boundProgram) glfn::glUseProgram(program);
        boundProgram = program;
    }
    /// Binds the variant with this frame's shared uniforms; null when it cannot be had.
    SurfaceProgram* UseSurface(unsigned features);
    void BindVao(GLuint vao) {
        if (vao != boundVao) glfn::glBindVertexArray(vao);
        boundVao = vao;
    }
    void BindTexture(GLuint texture) {
        if (texture != boundTexture) glfn::glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
    }
    /// The texture's GL name; an upload on the way leaves another binding than the one known.
    GLuint TextureName(Texture& t) {
        const gpu::TextureObject* before = t.gpuTexture();
        GLuint name = Upload(t);
        if (t.gpuTexture() != before) boundTexture = kUnknown;
        return name;
    }
    /// The coarse copy of a round primitive that casts its shadow.
    Mesh* ShadowShape(PrimitiveType type) {
        auto& slot = shadowShapes[int(type)];
        if (!slot) slot = Mesh::ShadowPrimitive(type);
        return slot.get();
    }
    /// The mesh's buffers, their vertex array set up to read the instance buffer too.
    gpu::MeshBuffers* Buffers(Mesh& mesh);
    /// Writes the placements of `draws` into the instance buffer and points the bound vertex
    /// array at them; `normals`: with their normal matrices (the depth pass reads none).
    void SetInstances(const std::vector<const MeshDraw*>& draws, bool normals);
    void Cull(bool on) {
        if (on == cullOn) return;
        if (on)
            glfn::glEnable(GL_CULL_FACE);
        else
            glfn::glDisable(GL_CULL_FACE);
        cullOn = on;
    }
    void EnsureShadowMap(int w, int h);
    void DrawDynamic(const std::vector<DynamicVertex>& v);
    /// Forgets the bindings: the overlay and uploads between frames bind what they need.
    void ForgetBindings() { boundProgram = boundVao = boundTexture = kUnknown; }

    uint64_t frame = 0;
    // What the frame shares between the surface programs.
    struct {
        Matrix4x4 viewProj{1}, view{1};
        Vector3 lightDir{0, -1, 0}, lightColor{0}, ambient{0};
        Matrix4x4 shadowViewProj[2] = {Matrix4x4(1), Matrix4x4(1)};
        Vector4 shadowRegion[2] = {Vector4(0), Vector4(0)};
        float split = 0, shadowDistance = 0, strength = 0, bias = 0, normalBias = 0;
    } shared;
    bool cullOn = true;  // as last set; each pass enables culling first and says so

    gpu::Program sky;
    GLint skyInverse = -1, skyCamera = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1,
          skyExponent = -1, skySun = -1, skyLightDir = -1, skyLightColor = -1;
    gpu::VertexArray emptyVao;
    gpu::Texture shadowMap;
    gpu::Framebuffer shadowFbo;
    GLint maxTextureSize = 4096;
    gpu::Texture dummyShadow;
    bool reportedGlError = false;

private:
    static void PointInstances(size_t offset);
    static gpu::Texture MakeDepthTexture(int w, int h);
    bool Fail(const std::string& error);

    unsigned generation = 0;
    bool failed = false;
    SurfaceProgram surfaces[kSurfaceVariants];
    DepthProgram depthPrograms[3];  // plain, skinned, instanced
    gpu::VertexArray dynamicVao;
    gpu::Buffer dynamicBuffer;
    size_t dynamicCapacity = 0;
    // The frame's instance data, written on from `instanceUsed`; orphaned at each frame's first
    // write so that no draw of an earlier frame holds it up.
    gpu::Buffer instanceBuffer;
    size_t instanceCapacity = 0, instanceUsed = 0;
    uint64_t instanceFrame = 0;
    std::vector<float> instanceData;
    int shadowWidth = 0, shadowHeight = 0;
    std::shared_ptr<Mesh> shadowShapes[6];

    // Bindings as this frame last set them; reset where other code may have changed them.
    static constexpr GLuint kUnknown = ~0u;
    GLuint boundProgram = kUnknown, boundVao = kUnknown, boundTexture = kUnknown;
};

}  // namespace wm::render_internal
