#pragma once
// The passes of a frame, in their order: collect and cull, shadows, opaque and sky, blended. Each
// reads the frame's draws the collect pass gathered; the ones with lists of their own keep them
// from frame to frame. Private to the render module.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/render/frame_draws.h"
#include "engine/render/render_device.h"

namespace wm {
class Material;
class ParticleSystem;
class Renderer;
class SpriteRenderer;
class TrailRenderer;
struct RenderStats;
}  // namespace wm

namespace wm::render_internal {

/// Fills `frame`'s lists from the renderers, seen as `frame.view` says: every sub-mesh with its
/// material, placing, bones and world box, whether it is in view, and the opaque and blended
/// draws in their order. Uploads the skinned meshes it meets (their bones' boxes are read).
void CollectDraws(const std::vector<Renderer*>& renderers, RenderDevice& device, FrameDraws& frame);

/// The main light's shadow map, drawn only where receivers in view can read it. Leaves in
/// `frame.shadows` what the main pass needs of it, and marks the casters and the receivers behind
/// flat casters.
class ShadowPass {
public:
    void Draw(RenderDevice& device, FrameDraws& frame, RenderStats& stats);

private:
    struct Cascade;
    struct Caster {
        Mesh* shape;
        int subMesh;
        bool cull;
        const MeshDraw* draw;
    };
    void MarkFlatCasters(FrameDraws& frame) const;
    /// The light's view of cascade `c`, around its slice of the camera's view.
    Cascade Fit(FrameDraws& frame, int c, int tile) const;
    /// Narrows the cascade to the texels a receiver can read; false when none can.
    bool ChooseTexels(const FrameDraws& frame, const Bounds& receivers, Cascade& cascade) const;
    /// Clears and draws the cascade's chosen texels.
    void DrawCasters(RenderDevice& device, FrameDraws& frame, const Cascade& cascade,
                     RenderStats& stats);
    void AddShadowRects(FrameDraws& frame, const Bounds& receivers) const;

    std::vector<Caster> casters;
    std::vector<const MeshDraw*> instances;
    float reach = 0;  // world units a shadow spreads around its caster's outline
};

/// Draws of lit and unlit surfaces into the main pass, one at a time or alike ones as one, with
/// or without the shadow map's lookups. Made for one frame.
class SurfaceDraws {
public:
    // A receiver reads the shadow map only where a shadow can fall: wholly outside those places
    // it is drawn without (plain), wholly inside with the lookups (shadowed), and one that writes
    // depth and lies partly in them is drawn in pieces, each place with the lookups and then the
    // rest; a strict depth test keeps every piece off the pixels an earlier one drew.
    enum Shading { kPlain, kShadowed, kPieces };

    /// `scratch` is kept by the caller from frame to frame.
    SurfaceDraws(RenderDevice& device, const FrameDraws& frame, RenderStats& stats,
                 std::vector<const MeshDraw*>& scratch)
        : device(device), frame(frame), stats(stats), inPlace(scratch) {}

    Shading ShadingOf(const MeshDraw& d, const Material& mat, bool writesDepth) const;
    unsigned FeaturesOf(const MeshDraw& d, const Material& mat, Shading shading) const;
    /// Copies of one mesh with one material and shading, as one draw (pieces: one per place).
    void DrawBatch(const std::vector<const MeshDraw*>& draws, const Material& mat, Shading shading);
    /// One draw of `d` by itself (a skinned one, a blended one in its place among the others).
    void DrawMesh(const MeshDraw& d, const Material& mat, bool writesDepth);

private:
    // The program of `features` with the material's values, culling and the mesh's buffers
    // bound; null when the variant cannot be had.
    std::pair<SurfaceProgram*, gpu::MeshBuffers*> Prepare(const MeshDraw& d, const Material& mat,
                                                          unsigned features);
    // One GL draw of `d` with the variant of `features`; the triangles drawn.
    int Submit(const MeshDraw& d, const Material& mat, unsigned features);
    // Several copies of one mesh and material with the instanced variant; the triangles drawn.
    int SubmitInstanced(const std::vector<const MeshDraw*>& draws, const Material& mat,
                        unsigned features);

    RenderDevice& device;
    const FrameDraws& frame;
    RenderStats& stats;
    std::vector<const MeshDraw*>& inPlace;
};

/// Clears the output as the camera asks, sets what the surface programs share, draws the opaque
/// surfaces (alike ones together) and then the sky behind them.
class OpaquePass {
public:
    void Draw(RenderDevice& device, const FrameDraws& frame, SurfaceDraws& surfaces,
              RenderStats& stats);

private:
    // Alike draws gathered into one instanced draw each.
    struct Batch {
        const MeshDraw* first;
        unsigned features;
        SurfaceDraws::Shading shading;
    };
    struct Batched {
        uint32_t batch;
        uint32_t order;
        const MeshDraw* draw;
    };
    /// Alike ones (mesh, sub-mesh, material, shading, queue) into one batch each, in the order of
    /// the nearest of them and near to far within; skinned ones each a batch of their own.
    void Gather(const FrameDraws& frame, const SurfaceDraws& surfaces);
    void DrawSky(RenderDevice& device, const FrameView& view, RenderStats& stats);

    std::vector<Batch> batches;
    std::vector<Batched> batched;
    std::vector<const MeshDraw*> together;
};

/// The blended meshes, sprites, particles and trails, far to near; consecutive sprites,
/// particles and trails that draw alike go out as one draw.
class BlendedPass {
public:
    void Draw(RenderDevice& device, const FrameDraws& frame, SurfaceDraws& surfaces,
              RenderStats& stats);

private:
    struct Run {
        const Material* material = nullptr;
        Texture* texture = nullptr;
        bool round = false;
    };
    void DrawRun(RenderDevice& device, const Run& run, RenderStats& stats);
    void AddQuad(Vector3 c, Vector3 right, Vector3 up, Vector2 uv0, Vector2 uv1, Color col,
                 Vector3 normal);
    void AddSprite(const SpriteRenderer& sprite, const Texture& tex);
    void AddParticles(const ParticleSystem& ps, const FrameView& view);
    void AddTrail(const TrailRenderer& trail, const FrameView& view);

    std::vector<DynamicVertex> vertices;
};

}  // namespace wm::render_internal
