#pragma once
// The frame's draws: what the collect pass gathers and culls once, for the shadow, opaque and
// blended passes to read. Kept from frame to frame, so that once the lists have grown a frame
// allocates nothing. Private to the render module.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace wm {
class Camera;
class Light;
class Material;
class Renderer;
class RenderPipelineAsset;
}  // namespace wm

namespace wm::render_internal {

// Planes (xyz: inward normal, w: offset) of a clip volume, from its view-projection matrix.
struct Volume {
    Vector4 planes[6];
    int count = 0;
    static Volume FromMatrix(const Matrix4x4& m, bool nearAndFar);
    /// False only when the box lies wholly outside one plane.
    bool Overlaps(const Bounds& b) const;
};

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
                     int height);
PixelRect ScreenRect(const Bounds& b, const Matrix4x4& viewProj, int width, int height);

// A renderer's sub-mesh to draw this frame.
struct MeshDraw {
    Renderer* renderer;
    Mesh* mesh;
    Matrix4x4 model;
    Bounds bounds;       // world box of the drawn mesh; unused when skinned
    uint32_t firstBone;  // into FrameDraws::bones
    uint32_t boneCount;  // none: not skinned
    int subMesh;
    Material* material;
    float distance;           // along the view, of the box's centre
    bool inView = false;      // its box meets the view frustum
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

// Where the frame is seen from, at what size, under which light. The pointers hold while the
// frame is drawn.
struct FrameView {
    const Camera* camera = nullptr;
    const RenderPipelineAsset* quality = nullptr;
    int width = 0, height = 0;  // of the output, in pixels
    Matrix4x4 view{1}, viewProj{1};
    Vector3 position{0}, right{0}, up{0}, forward{0};
    Volume frustum;
    const Light* light = nullptr;
    Vector3 lightDir{0, -1, 0}, lightColor{0};
};

// What the shadow pass leaves for the passes that read the map.
struct FrameShadows {
    bool on = false;  // the map was drawn this frame
    int cascades = 1;
    float distance = 0, split = 0;
    float normalBias = 0;  // in world units
    Matrix4x4 viewProj[2] = {Matrix4x4(1), Matrix4x4(1)};
    // Per cascade, the part of its tile drawn this frame (x0, y0, x1, y1 in [0, 1]); lookups
    // outside it are lit.
    Vector4 region[2] = {Vector4(0), Vector4(0)};
    // Where this frame's shadows can fall on screen, and the planes of flat casters (xyz: unit
    // normal towards the light, w: offset); receivers out of reach of both skip the lookups.
    std::vector<PixelRect> rects;
    std::vector<Vector4> flatCasters;
};

struct FrameDraws {
    FrameView view;
    /// Every renderer's sub-meshes, in the renderers' order; the shadow pass marks them.
    std::vector<MeshDraw> meshes;
    std::vector<Matrix4x4> bones;
    /// In view and drawn opaque: by queue, then near to far.
    std::vector<const MeshDraw*> opaque;
    /// In view and blended, with the sprites, particles and trails: by sorting order, then far
    /// to near.
    std::vector<BlendedDraw> blended;
    FrameShadows shadows;
};

}  // namespace wm::render_internal
