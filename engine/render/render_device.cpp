/*
 * Turns CPU-side meshes, textures and shader variants into GL objects and keeps them current for
 * drawing. `Ensure` comes first: it rebuilds the device's own objects when the context generation
 * changes, and the rest relies on them. Programs are compiled on first use and kept in tables by
 * feature bits or depth kind, while mesh and texture objects are owned by their assets and remade
 * when version or generation differs. `UseSurface` binds a program and brings its per-frame
 * uniforms up to date from `shared`. `SetInstances` and `DrawDynamic` stream data that changes
 * each frame through buffers that grow on demand.
 */
#include "engine/render/render_device.h"

#include <algorithm>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "engine/core/log.h"
#include "engine/render/frame_draws.h"
#include "engine/render/renderer.h"
#include "engine/render/shaders.h"

namespace wm::render_internal {
using namespace wm::glfn;

namespace {

// The result goes in front of the shader text, so one source yields each variant: `kLit |
// kTextured` gives the two lines defining LIT and TEXTURED. Features without a line here would
// silently give the same program as without them.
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

// One vertex is 20 floats, 80 bytes. `Upload` fills them by position and `SetAttributes` reads
// them by offset, so a change of layout has to be made in both.
constexpr int kMeshFloats =
    20;  // position 3, normal 3, uv 2, colour 4, bone index 4, bone weight 4

// Records the layout in the bound vertex array, reading from the buffer bound to GL_ARRAY_BUFFER
// at this moment, so both must be bound before the call. Without `bones` just the first 12 floats
// are described, which means `DynamicVertex` has to start with the same position, normal, uv and
// colour.
void SetAttributes(GLsizei stride, bool bones) {
    auto attrib = [&](GLuint slot, GLint n, size_t offset) {
        glEnableVertexAttribArray(slot);
        // Offsets are counted in floats, hence the 4: the colour at float 8 starts at byte 32.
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

// Per instance of an instanced draw: the model matrix, then its normal matrix.
constexpr int kInstanceFloats = 16 + 9;

}  // namespace

// A uniform that a variant does not use has location -1, and GL ignores writes to it. That is why
// `UseSurface` can set the whole list without asking which features the program has.
void SurfaceProgram::Locate() {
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

// Returns the mesh's buffers, building new ones when its version or the context generation has
// moved on. The mesh owns the result, so the pointer holds until its buffers are next replaced.
// Edits to the arrays without `MarkChanged` go unnoticed here.
gpu::MeshBuffers* RenderDevice::Upload(Mesh& mesh) {
    gpu::MeshBuffers* b = mesh.gpuBuffers();
    if (b && b->version == mesh.version() && b->generation == gl::ContextGeneration()) return b;
    auto fresh = std::make_unique<gpu::MeshBuffers>();
    fresh->vao = gpu::MakeVertexArray();
    fresh->vertexBuffer = gpu::MakeBuffer();
    fresh->indexBuffer = gpu::MakeBuffer();
    size_t n = mesh.vertices.size();
    std::vector<float> data(n * kMeshFloats);
    // Optional arrays may be shorter than `vertices`: the missing entries get an up normal, uv 0,
    // the default colour and full weight on bone 0.
    for (size_t i = 0; i < n; ++i) {
        float* v = &data[i * kMeshFloats];
        Vector3 p = mesh.vertices[i];
        Vector3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vec3::up;
        Vector2 t = i < mesh.uv.size() ? mesh.uv[i] : Vector2(0);
        Color c = i < mesh.colors.size() ? mesh.colors[i] : Color();
        float vals[12] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, t.x, t.y, c.r, c.g, c.b, c.a};
        std::copy(vals, vals + 12, v);
        BoneWeight w = i < mesh.boneWeights.size() ? mesh.boneWeights[i] : BoneWeight{};
        // Indices travel as floats like the rest of the vertex, clamped so that the shader cannot
        // index past its bone array.
        for (int k = 0; k < 4; ++k) {
            v[12 + k] =
                float(std::clamp(w.boneIndex[size_t(k)], 0, SkinnedMeshRenderer::kMaxBones - 1));
            v[16 + k] = w.weight[size_t(k)];
        }
    }
    std::vector<uint32_t> indices;
    indices.reserve(mesh.triangles.size());
    // Copies the whole triangles of one range and leaves out those naming a vertex that does not
    // exist, which the GPU would otherwise fetch from beyond the buffer. A range from 0 to 8
    // yields the triangles at 0 and 3; the last two indices are dropped.
    auto addRange = [&](size_t from, size_t to) {
        // The start counts in the filtered list, not in `mesh.triangles`, as dropped triangles
        // shift what follows.
        gpu::MeshBuffers::Range range{int(indices.size()), 0};
        to = std::min(to, mesh.triangles.size());
        for (size_t i = from; i + 2 < to; i += 3)
            if (mesh.triangles[i] < n && mesh.triangles[i + 1] < n && mesh.triangles[i + 2] < n)
                indices.insert(indices.end(), mesh.triangles.begin() + long(i),
                               mesh.triangles.begin() + long(i) + 3);
        range.count = int(indices.size()) - range.start;
        // Pushed even when empty, so that sub-mesh i stays at index i for `DrawRange`.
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
    // The index buffer binding is stored in the vertex array, so binding the vertex array is
    // enough for `DrawRange`. It must therefore happen while `fresh->vao` is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->indexBuffer.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);
    SetAttributes(kMeshFloats * 4, true);
    // Without colours the constant attribute value (white, set each frame) is read instead.
    if (mesh.colors.empty()) glDisableVertexAttribArray(3);
    glBindVertexArray(0);
    fresh->indexCount = int(indices.size());
    // Collects, per bone, the box around the vertices it moves, in mesh space. A vertex counts for
    // each bone with a positive weight on it.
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
        // Stored as centre and half size: lo 1 and hi 5 on an axis give 3 and 2. A bone that moves
        // no vertex still has lo above hi here and ends with negative half sizes, which tells it
        // from a real box.
        fresh->boneBounds.resize(lo.size());
        for (size_t b = 0; b < lo.size(); ++b)
            fresh->boneBounds[b] = {(lo[b] + hi[b]) * 0.5f, (hi[b] - lo[b]) * 0.5f};
    }
    fresh->version = mesh.version();
    fresh->generation = gl::ContextGeneration();
    mesh.SetGpuBuffers(std::move(fresh));
    return mesh.gpuBuffers();
}

// Draws one sub-mesh with the vertex array and program the caller has bound. `instances` of 0 or
// less means a plain draw. Returns the index count of the range, not multiplied by the instances,
// and 0 for an index outside the list.
int DrawRange(const gpu::MeshBuffers& b, int index, int instances) {
    if (index < 0 || size_t(index) >= b.subMeshes.size()) return 0;
    const gpu::MeshBuffers::Range& r = b.subMeshes[size_t(index)];
    // With an index buffer bound GL takes a byte offset in place of a pointer: start 6 becomes 24.
    const void* start = reinterpret_cast<const void*>(uintptr_t(r.start) * sizeof(uint32_t));
    if (r.count > 0 && instances > 0)
        glDrawElementsInstanced(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, start, instances);
    else if (r.count > 0)
        glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT, start);
    return r.count;
}

// Same reuse rule as for meshes. An upload leaves the texture bound to the active unit, whereas
// the early return binds nothing, so callers have to bind the returned name themselves.
GLuint RenderDevice::Upload(Texture& t) {
    gpu::TextureObject* o = t.gpuTexture();
    if (o && o->version == t.version() && o->generation == gl::ContextGeneration())
        return o->texture.get();
    auto fresh = std::make_unique<gpu::TextureObject>();
    fresh->texture = gpu::MakeTexture();
    glBindTexture(GL_TEXTURE_2D, fresh->texture.get());
    // Pixels are four bytes each. An empty size or too little data falls back to one magenta
    // texel, which also keeps the copies below from reading past the end.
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
    // Halves each side, rounding down but not below 1, until 1 x 1: a 5 x 2 image gives 2 x 1,
    // then 1 x 1. The full chain matters, since a mipmapping filter treats a texture with missing
    // levels as incomplete.
    for (int level = 1; w > 1 || h > 1; ++level) {
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.assign(size_t(nw) * size_t(nh) * 4, 0);
        for (int y = 0; y < nh; ++y) {
            // The clamps matter once a side is down to 1: both source rows are then row 0, and the
            // average runs along the other side alone. With an odd side above 1 the last row or
            // column is left out.
            const unsigned char* r0 =
                flipped.data() + size_t(std::min(2 * y, h - 1)) * size_t(w) * 4;
            const unsigned char* r1 =
                flipped.data() + size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * 4;
            unsigned char* out = next.data() + size_t(y) * size_t(nw) * 4;
            for (int x = 0; x < nw; ++x) {
                size_t a = size_t(std::min(2 * x, w - 1)) * 4,
                       b = size_t(std::min(2 * x + 1, w - 1)) * 4;
                // Adding 2 before dividing by 4 rounds to nearest: 10, 20, 30 and 42 sum to 102
                // and give 26 rather than 25.
                for (size_t c = 0; c < 4; ++c)
                    out[size_t(x) * 4 + c] = static_cast<unsigned char>(
                        (r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     next.data());
        // The level just made becomes the source of the next one, so `w` and `h` must change along
        // with it.
        flipped.swap(next);
        w = nw;
        h = nh;
    }
    // Filter and wrap are applied during an upload, so a change to them shows once the texture's
    // version has changed too.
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

// Returns whether drawing is possible, and is cheap once set up. A failure is remembered for the
// context generation, so broken shaders are not compiled again at each call; a new context gets a
// fresh try.
bool RenderDevice::Ensure() {
    if (generation == gl::ContextGeneration() && (failed || surfaces[kLit].program.valid()))
        return !failed;
    generation = gl::ContextGeneration();
    // Set before the work starts so that each early return below leaves the device marked as
    // failed.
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
    // The new buffers have no storage yet; zero capacities make the first `DrawDynamic` and
    // `SetInstances` allocate it.
    dynamicCapacity = 0;
    instanceBuffer = gpu::MakeBuffer();
    instanceCapacity = instanceUsed = 0;
    instanceFrame = 0;
    glBindVertexArray(dynamicVao.get());
    glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer.get());
    SetAttributes(sizeof(DynamicVertex), false);
    glBindVertexArray(0);
    dummyShadow = MakeDepthTexture(1, 1);
    // A zero size makes `EnsureShadowMap` build its texture and framebuffer anew in this context.
    shadowWidth = shadowHeight = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    failed = false;
    return true;
}

// Returns false so that a caller can log and give up in one statement.
bool RenderDevice::Fail(const std::string& error) {
    Log::Errorf("Renderer: shaders failed, nothing will be drawn: {}", error);
    return false;
}

// `features` is the index into the table, and the program is compiled the first time it is asked
// for. Null means the variant failed; the flag keeps it from being compiled and logged again.
SurfaceProgram* RenderDevice::Surface(unsigned features) {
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
        // Sampler units are program state, so setting them once suffices: colour texture on unit
        // 0, shadow map on unit 1. `boundProgram` has to follow this direct glUseProgram, or the
        // record of the bound program would be out of date.
        glUseProgram(p.program.get());
        glUniform1i(p.texture, 0);
        glUniform1i(p.shadowMap, 1);
        boundProgram = p.program.get();
        p.frame = 0;
    }
    return &p;
}

// Kind 0 is the plain variant, 1 skinned and 2 instanced. Unlike `Surface` it does not bind the
// program it makes.
DepthProgram* RenderDevice::Depth(int kind) {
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

// Uploads the shared values once per program and frame, so `shared` has to be complete before a
// frame's first call; later changes to it would not reach programs already used in that frame.
SurfaceProgram* RenderDevice::UseSurface(unsigned features) {
    SurfaceProgram* p = Surface(features);
    if (!p) return nullptr;
    UseProgram(p->program.get());
    if (p->frame != frame) {
        p->frame = frame;
        // Forgets the last material, since this block overwrites the uv scale and offset that
        // belong to it.
        p->material = nullptr;
        glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(shared.viewProj));
        glUniformMatrix4fv(p->view, 1, GL_FALSE, glm::value_ptr(shared.view));
        glUniform3f(p->lightDir, shared.lightDir.x, shared.lightDir.y, shared.lightDir.z);
        glUniform3f(p->lightColor, shared.lightColor.x, shared.lightColor.y, shared.lightColor.z);
        glUniform3f(p->ambient, shared.ambient.x, shared.ambient.y, shared.ambient.z);
        // Both matrices go up in one call from the address of the first, which needs them adjacent
        // in memory; the shadow regions below do the same.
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

// Adds the per-instance slots to what `Upload` builds. The pointer comparison detects a rebuild
// reliably because the new buffers are allocated while the mesh still holds the old ones, so the
// two addresses differ.
gpu::MeshBuffers* RenderDevice::Buffers(Mesh& mesh) {
    const gpu::MeshBuffers* before = mesh.gpuBuffers();
    gpu::MeshBuffers* b = Upload(mesh);
    if (b != before) {
        // Instanced programs read the instance buffer; the others leave these slots unread.
        glBindVertexArray(b->vao.get());
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.get());
        for (GLuint slot = 6; slot < 13; ++slot) {
            // Slots 6 to 9 hold the columns of the model matrix and 10 to 12 those of the normal
            // matrix. Divisor 1 moves them on once per instance instead of once per vertex.
            glEnableVertexAttribArray(slot);
            glVertexAttribDivisor(slot, 1);
        }
        PointInstances(0);
        glBindVertexArray(0);
        // The vertex array was changed by direct GL calls, so the remembered binding no longer
        // holds.
        boundVao = kUnknown;
    }
    return b;
}

// The instance slots of the bound vertex array read from `offset` in the bound instance buffer.
void RenderDevice::PointInstances(size_t offset) {
    // 25 floats make 100 bytes per instance; the normal matrix starts at byte 64, and its last
    // column fills bytes 88 to 99.
    constexpr GLsizei stride = kInstanceFloats * 4;
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(6 + i, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset + i * 16));
    for (GLuint i = 0; i < 3; ++i)
        glVertexAttribPointer(10 + i, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset + 64 + i * 12));
}

// Appends the draws' matrices to the instance buffer and points the bound vertex array at them, so
// the mesh's vertex array must be bound first. With `normals` false the normal matrices are zero,
// which saves an inverse per draw but suits only shaders that do not read them.
void RenderDevice::SetInstances(const std::vector<const MeshDraw*>& draws, bool normals) {
    instanceData.resize(draws.size() * kInstanceFloats);
    float* out = instanceData.data();
    for (const MeshDraw* d : draws) {
        const float* model = glm::value_ptr(d->model);
        std::copy(model, model + 16, out);
        if (normals) {
            // The inverse transpose keeps normals perpendicular to the surface under uneven scale:
            // scaling x by 2 scales the normal's x by 0.5.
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
    // Fresh storage is taken at a new frame or when the batch does not fit; GL keeps the old
    // storage alive for draws already issued. The size includes what was used before: with 60 KiB
    // used of 64, a 10 KiB batch makes it 70 KiB, enough for both together next frame.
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

gpu::Texture RenderDevice::MakeDepthTexture(int w, int h) {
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
    // A lookup now yields 1 where the reference depth is at most the stored one and 0 elsewhere,
    // before filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    return t;
}

// Does nothing while the size stays the same. A rebuild leaves the shadow framebuffer bound, so
// callers must bind the target they want afterwards.
void RenderDevice::EnsureShadowMap(int w, int h) {
    if (shadowMap.valid() && w == shadowWidth && h == shadowHeight) return;
    shadowMap = MakeDepthTexture(w, h);
    shadowFbo = gpu::MakeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap.get(), 0);
    GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are switched off; otherwise
    // some GL versions call the framebuffer incomplete.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    shadowWidth = w;
    shadowHeight = h;
}

// Draws `v` as a triangle list with the program in use. Each call overwrites the buffer from its
// start, so nothing carries over between calls.
void RenderDevice::DrawDynamic(const std::vector<DynamicVertex>& v) {
    if (v.empty()) return;
    BindVao(dynamicVao.get());
    glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer.get());
    size_t bytes = v.size() * sizeof(DynamicVertex);
    if (bytes > dynamicCapacity) {
        // At least doubling avoids a new allocation for each small increase: at a capacity of 1000
        // bytes, 1200 make it 2000 and 3000 make it 3000. The buffer keeps its name, so the layout
        // recorded in `dynamicVao` stays valid.
        dynamicCapacity = std::max(bytes, dynamicCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(dynamicCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), v.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
}

}  // namespace wm::render_internal
