#pragma once
// The points a convex collider's hull is built from.

#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace wm::detail {

/// The points a convex hull of `mesh` needs, scaled and about `centre`: each position once, and,
/// from the triangles, without those inside its faces and edges.
std::vector<Vector3> HullPoints(const CollisionMesh& mesh, const Vector3& scale,
                                const Vector3& centre);

}  // namespace wm::detail
