#pragma once
// Plane cuts of meshes: both sides of the plane as closed meshes, the cut faces filled ("capped")
// with polygons that may be concave and have holes.

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace wm {

/// The two sides of a mesh cut by a plane; both none when the plane leaves the whole mesh on one
/// side.
struct MeshSlice {
    /// The side the plane normal points to; its cap faces against the normal.
    std::shared_ptr<Mesh> positive;
    /// The other side; its cap faces along the normal.
    std::shared_ptr<Mesh> negative;
    explicit operator bool() const { return positive && negative; }
};

/// Cuts `mesh` by the plane through `point` with normal `normal`, both in the mesh's own space.
/// Vertices keep their normals, texture coordinates and colours (interpolated where an edge is
/// cut), triangles their sub-mesh. The cap triangles go to sub-mesh `capSubMesh` (one past the
/// mesh's last sub-mesh adds one); they carry the plane normal and texture coordinates projected
/// on the plane. Vertices within a millionth of the mesh's size of the plane count as on it.
/// A closed mesh gives two closed meshes; cap loops that do not close (an open mesh) stay open.
MeshSlice SliceMesh(const Mesh& mesh, Vector3 point, Vector3 normal, int capSubMesh = 0);

class MeshSlicer {
public:
    /// Cuts the mesh of `victim` (a MeshFilter and a MeshRenderer) by the world plane through
    /// `anchorPoint` with normal `normal` and returns the pieces: the positive side first (see
    /// MeshSlice), then the negative side; empty when the plane misses the mesh, the victim has no
    /// mesh or the normal is zero (the victim is then left as it was).
    ///
    /// With `keepVictim` the victim itself becomes the positive side; otherwise both sides are new
    /// objects and the victim is deactivated at once and destroyed at the end of the frame. New
    /// objects are siblings of the victim with its name, tag, layer, active flag, local placement
    /// and renderer settings, and carry only a MeshFilter and a MeshRenderer: the caller adds
    /// colliders and bodies. Caps use `capMaterial` (none: the first material): when the
    /// renderer already has it, caps join that material's sub-mesh, so repeated cuts with the same
    /// cap material add no further sub-meshes; otherwise it is added as a new last material.
    /// Costs about one pass over the mesh plus the cap; allocates the two new meshes.
    static std::vector<GameObject*> Cut(GameObject* victim, Vector3 anchorPoint, Vector3 normal,
                                        std::shared_ptr<Material> capMaterial, bool keepVictim);
};

}  // namespace wm
