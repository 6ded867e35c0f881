// Bullet shapes from collider settings, sizes following the transform's scale.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/hull_points.h"
#include "engine/physics/world_internal.h"

namespace wm::detail {

namespace {
// Orders by x, then y, then z, so (1, 2, 9) comes before (1, 3, 0). Sorting and the later binary
// search in HullPoints must use this same order. It needs finite values, since NaN would break the
// ordering.
bool Before(const Vector3& a, const Vector3& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
}

// One triangle as seen from one of its points. HullPoints stores these entries grouped by point,
// and `normal` has unit length.
struct FanEntry {
    int a, b;  // the triangle's other two points, in order
    Vector3 normal;
};

// Not needed in the hull: a point with a closed fan of triangles around it, all in one plane (a
// point inside a face), or in two planes with neighbours on both sides along their crease (a
// point inside an edge). Either lies between other points of the mesh.
bool InsideFaceOrEdge(const std::vector<Vector3>& points, int v, const FanEntry* fan, size_t size,
                      std::vector<int>& around) {
    if (size < 2) return false;
    // Closed: every neighbour is shared by exactly two of its triangles.
    around.clear();
    // Each triangle adds its two other points. Triangles 1-2, 2-3 and 3-1 sort to 1 1 2 2 3 3 and
    // are closed; without the last one the list is 1 2 2 3, and the point is kept. The length is
    // always even, so `i + 1` stays in range.
    for (size_t i = 0; i < size; ++i) around.insert(around.end(), {fan[i].a, fan[i].b});
    std::sort(around.begin(), around.end());
    for (size_t i = 0; i < around.size(); i += 2)
        if (around[i] != around[i + 1] || (i + 2 < around.size() && around[i + 2] == around[i]))
            return false;
    Vector3 planes[2];
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        bool seen = false;
        // Normals within about 0.8 degrees count as one plane. The sign matters: two faces back to
        // back are two planes.
        for (int k = 0; k < count; ++k)
            seen = seen || glm::dot(fan[i].normal, planes[k]) > 1 - 1e-4f;
        if (seen) continue;
        if (count == 2) return false;  // a corner of three planes or more
        planes[count++] = fan[i].normal;
    }
    // One plane all round a closed fan: inside a face.
    if (count == 1) return true;
    const Vector3& p = points[size_t(v)];
    // On the crease, between two neighbours that lie on it in opposite directions.
    Vector3 crease = glm::normalize(glm::cross(planes[0], planes[1]));
    bool ahead = false, behind = false;
    for (int u : around) {
        Vector3 d = points[size_t(u)] - p;
        float len = glm::length(d);
        if (!(len > 0)) continue;
        // The cosine of the angle between the neighbour's direction and the crease; the limits
        // allow about a quarter of a degree. One neighbour on each side is required, because a
        // point at the end of an edge is a real corner.
        float along = glm::dot(d, crease) / len;
        ahead = ahead || along > 1 - 1e-5f;
        behind = behind || along < -(1 - 1e-5f);
    }
    return ahead && behind;
}
}  // namespace

// Returns the distinct scaled points relative to `centre`, less those InsideFaceOrEdge shows to be
// redundant. The result may still hold points inside the hull; in doubt a point stays, which costs
// time but does not change the shape.
std::vector<Vector3> HullPoints(const CollisionMesh& mesh, const Vector3& scale,
                                const Vector3& centre) {
    std::vector<Vector3> points;
    points.reserve(mesh.vertices.size());
    for (const Vector3& v : mesh.vertices)
        if (Vec3::IsFinite(v)) points.push_back(v * scale - centre);
    std::sort(points.begin(), points.end(), Before);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Eight points or fewer are cheap enough as they are, and fewer than four triangles cannot
    // close a solid. A box mesh with 24 vertices, three per corner, merges to 8 points and returns
    // here.
    if (points.size() <= 8 || mesh.indices.size() < 12) return points;

    // Each vertex's point; the usable triangles by their points.
    std::vector<int> id(mesh.vertices.size(), -1);
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        if (!Vec3::IsFinite(mesh.vertices[i])) continue;
        // Has to be the same expression as the one that filled `points`, so the search finds an
        // exactly equal entry. Vertices at one position share an id, which joins triangles that
        // the mesh keeps separate.
        Vector3 q = mesh.vertices[i] * scale - centre;
        id[i] = int(std::lower_bound(points.begin(), points.end(), q, Before) - points.begin());
    }
    struct Triangle {
        int u[3];
        Vector3 normal;
    };
    std::vector<Triangle> triangles;
    triangles.reserve(mesh.indices.size() / 3);
    // Counts are stored one slot late, so that the running sum below turns them into start
    // offsets. Counts 2, 0, 3 are held as 0 2 0 3 and become 0 2 2 5: point 2 owns entries 2 to 4,
    // and point 1 owns none.
    std::vector<uint32_t> fanStart(points.size() + 1, 0);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            uint32_t i = mesh.indices[t + size_t(k)];
            tri.u[k] = i < id.size() ? id[i] : -1;
        }
        const int* u = tri.u;
        if (u[0] < 0 || u[1] < 0 || u[2] < 0 || u[0] == u[1] || u[1] == u[2] || u[0] == u[2])
            continue;  // its points keep an open fan, and so stay
        Vector3 n = glm::cross(points[size_t(u[1])] - points[size_t(u[0])],
                               points[size_t(u[2])] - points[size_t(u[0])]);
        float area = glm::length(n);
        // Twice the triangle's area. A triangle this thin has no reliable normal; the negated test
        // also drops NaN.
        if (!(area > 1e-12f)) continue;
        tri.normal = n / area;
        triangles.push_back(tri);
        for (int k : tri.u) ++fanStart[size_t(k) + 1];
    }
    for (size_t v = 0; v < points.size(); ++v) fanStart[v + 1] += fanStart[v];
    std::vector<FanEntry> fans(fanStart.back());
    // A write position for each point, kept apart because `fanStart` is still needed to find each
    // fan afterwards.
    std::vector<uint32_t> filled(fanStart.begin(), fanStart.end() - 1);
    for (const Triangle& tri : triangles)
        for (int k = 0; k < 3; ++k)
            fans[filled[size_t(tri.u[k])]++] = {tri.u[(k + 1) % 3], tri.u[(k + 2) % 3], tri.normal};

    std::vector<Vector3> corners;
    std::vector<int> around;
    // Each test looks at the full point list, so the result does not depend on which points were
    // dropped before.
    for (size_t v = 0; v < points.size(); ++v)
        if (!InsideFaceOrEdge(points, int(v), fans.data() + fanStart[v],
                              fanStart[v + 1] - fanStart[v], around))
            corners.push_back(points[v]);
    // Fewer than four points cannot enclose a volume, so the full list is used instead.
    return corners.size() >= 4 ? corners : points;
}

// Flattens the settings that decide the shape into one plain record; the layout of `v` depends on
// the kind. Values are taken raw, before any correction or scaling.
ShapeParams ReadParams(const ColliderState& c) {
    ShapeParams p;
    Collider& o = *c.owner;
    switch (c.kind) {
        case ShapeKind::Box: {
            auto& b = static_cast<BoxCollider&>(o);
            p.v[0] = b.center.x, p.v[1] = b.center.y, p.v[2] = b.center.z;
            p.v[3] = b.size.x, p.v[4] = b.size.y, p.v[5] = b.size.z;
            break;
        }
        case ShapeKind::Sphere: {
            auto& s = static_cast<SphereCollider&>(o);
            p.v[0] = s.center.x, p.v[1] = s.center.y, p.v[2] = s.center.z, p.v[3] = s.radius;
            break;
        }
        case ShapeKind::Capsule: {
            auto& s = static_cast<CapsuleCollider&>(o);
            p.v[0] = s.center.x, p.v[1] = s.center.y, p.v[2] = s.center.z;
            p.v[3] = s.radius, p.v[4] = s.height, p.v[5] = float(s.direction);
            break;
        }
        case ShapeKind::Mesh: {
            auto& m = static_cast<MeshCollider&>(o);
            p.v[0] = m.convex ? 1.f : 0.f;
            // A plain pointer, which does not keep the mesh alive. The version goes with it
            // because a mesh can change while its address stays the same.
            p.mesh = m.sharedMesh.get();
            p.meshVersion = m.sharedMesh ? m.sharedMesh->version : 0;
            break;
        }
    }
    return p;
}

namespace {
// Takes the absolute value first, so -2 becomes 2 without a message. NaN, infinity and sizes below
// `kMinExtent` are logged and replaced, so a shape always gets a usable size.
float SafeSize(float v, const Collider& c, const char* what) {
    float a = std::fabs(v);
    if (!std::isfinite(a) || a < kMinExtent) {
        Log::Errorf("{} on '{}': {} {} is not a usable size; using {}", c.TypeName(), NameOf(c),
                    what, v, kMinExtent);
        return kMinExtent;
    }
    return a;
}

// One bad component discards the whole vector.
Vector3 SafeVector(const Vector3& v, const Collider& c, const char* what) {
    if (Vec3::IsFinite(v)) return v;
    Log::Errorf("{} on '{}': {} is not finite; using zero", c.TypeName(), NameOf(c), what);
    return Vector3(0);
}

}  // namespace

// Rebuilds the shape, offset, minimum extent and volume from the collider's present settings.
// Scale and settings are recorded before anything can fail. False means that a mesh collider had
// nothing usable to build from.
bool WorldImpl::BuildShape(ColliderState& c, bool dynamicBody) {
    Collider& o = *c.owner;
    Vector3 scale = AbsScale(o.transform().lossyScale());
    if (!Vec3::IsFinite(scale)) scale = Vector3(1);
    c.scale = o.transform().lossyScale();
    c.params = ReadParams(c);
    // Comes before the cases below, which replace `c.shape` and refill the arrays that an earlier
    // concave shape reads from.
    Retire(c);
    c.concave = false;
    c.offset = btVector3(0, 0, 0);
    switch (c.kind) {
        case ShapeKind::Box: {
            auto& b = static_cast<BoxCollider&>(o);
            Vector3 centre = SafeVector(b.center, o, "center");
            float hx = SafeSize(b.size.x * scale.x, o, "size.x") * 0.5f;
            float hy = SafeSize(b.size.y * scale.y, o, "size.y") * 0.5f;
            float hz = SafeSize(b.size.z * scale.z, o, "size.z") * 0.5f;
            Vector3 half(hx, hy, hz);
            // Bullet takes half sizes: a size of 2 at scale 3 gives 3. The margin set next is at
            // most half the thinnest half size, so a half height of 0.02 gets 0.01 instead of
            // 0.04.
            c.shape = std::make_unique<btBoxShape>(ToBt(half));
            // Keeps the outer size; thin boxes need a thinner margin.
            c.shape->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
            // Uses the signed scale, unlike the sizes: a mirrored transform moves the centre to
            // the other side, while a size has no sign.
            c.offset = ToBt(centre * o.transform().lossyScale());
            c.minExtent = std::min({half.x, half.y, half.z});
            c.volume = 8 * half.x * half.y * half.z;
            break;
        }
        case ShapeKind::Sphere: {
            auto& s = static_cast<SphereCollider&>(o);
            // A sphere cannot become an ellipsoid, so the largest axis scale applies: radius 0.5
            // at scale (1, 3, 2) becomes 1.5.
            float r = SafeSize(s.radius * std::max({scale.x, scale.y, scale.z}), o, "radius");
            c.shape = std::make_unique<btSphereShape>(r);
            c.offset = ToBt(SafeVector(s.center, o, "center") * o.transform().lossyScale());
            c.minExtent = r;
            c.volume = 4.18879f * r * r * r;
            break;
        }
        case ShapeKind::Capsule: {
            auto& s = static_cast<CapsuleCollider&>(o);
            int dir = s.direction;
            // Has to be settled before `dir` is used as an index into `scale`.
            if (dir < 0 || dir > 2) {
                Log::Errorf("CapsuleCollider on '{}': direction {} is not 0, 1 or 2; using 1",
                            NameOf(o), dir);
                dir = 1;
            }
            float axisScale = scale[dir];
            // The two axes across the capsule; for direction 2 the remainders give 0 and 1. The
            // larger one wins, since the cross-section must stay round.
            float radialScale = std::max(scale[(dir + 1) % 3], scale[(dir + 2) % 3]);
            float r = SafeSize(s.radius * radialScale, o, "radius");
            float h = std::isfinite(s.height) ? std::fabs(s.height * axisScale) : 0;
            // `height` includes both caps, while Bullet wants only the part between the cap
            // centres. Height 2 with radius 0.5 leaves 1; height 0.8 with the same radius leaves
            // 0, which is a sphere.
            float cylinder = std::max(0.0f, h - 2 * r);
            if (dir == 0)
                c.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (dir == 1)
                c.shape = std::make_unique<btCapsuleShape>(r, cylinder);
            else
                c.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            c.offset = ToBt(SafeVector(s.center, o, "center") * o.transform().lossyScale());
            c.minExtent = r;
            c.volume = 3.14159f * r * r * cylinder + 4.18879f * r * r * r;
            break;
        }
        case ShapeKind::Mesh: {
            auto& m = static_cast<MeshCollider&>(o);
            std::shared_ptr<const CollisionMesh> mesh = m.sharedMesh;
            if (!mesh && MeshCollider::GetMeshSource()) {
                mesh = MeshCollider::GetMeshSource()(o.gameObject());
                m.sharedMesh = mesh;
                // The mesh was just filled in, so the settings recorded earlier still hold a null
                // mesh. Reading them again keeps the record equal to the collider's state.
                c.params = ReadParams(c);
            }
            if (!mesh || mesh->vertices.empty()) {
                Log::Errorf("MeshCollider on '{}': no mesh; the collider is ignored", NameOf(o));
                return false;
            }
            Vector3 s = o.transform().lossyScale();
            bool convex = m.convex;
            if (!convex && dynamicBody) {
                Log::Errorf(
                    "MeshCollider on '{}': a concave mesh cannot move with a dynamic "
                    "body; using its convex hull",
                    NameOf(o));
                convex = true;
            }
            if (convex) {
                Vector3 centroid(0);
                size_t n = 0;
                // The average of the scaled finite vertices, with repeated ones counted each time.
                // The hull is built around this point and `c.offset` carries it, so the two must
                // use the same value.
                for (const Vector3& v : mesh->vertices)
                    if (Vec3::IsFinite(v)) centroid += v * s, ++n;
                if (n == 0) {
                    Log::Errorf("MeshCollider on '{}': no finite vertex", NameOf(o));
                    return false;
                }
                centroid /= float(n);
                // Every contact query walks the hull's points: render meshes repeat each corner
                // once per face, and sliced ones add points inside their faces and edges.
                std::vector<Vector3> points = HullPoints(*mesh, s, centroid);
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounds update for each point; the single
                // `recalcLocalAabb` afterwards is therefore required.
                for (const Vector3& p : points) hull->addPoint(ToBt(p), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                btVector3 lo, hi;
                hull->getAabb(btTransform::getIdentity(), lo, hi);
                btVector3 ext = (hi - lo) * 0.5f;
                c.minExtent = std::max(kMinExtent, float(ext.minAxis() == 0   ? ext.x()
                                                         : ext.minAxis() == 1 ? ext.y()
                                                                              : ext.z()));
                // The volume of the bounding box, not of the hull, with a floor that keeps it
                // positive.
                c.volume = std::max(1e-9f, float(8 * ext.x() * ext.y() * ext.z()));
                c.offset = ToBt(centroid);
                c.shape = std::move(hull);
            } else {
                // The division drops one or two leftover indices at the end, so only whole
                // triangles are read.
                size_t tris = mesh->indices.size() / 3;
                c.meshVertices.clear();
                c.meshIndices.clear();
                for (const Vector3& v : mesh->vertices) {
                    // A bad vertex is replaced rather than skipped, because removing it would
                    // shift every later index.
                    Vector3 w = Vec3::IsFinite(v) ? v * s : Vector3(0);
                    c.meshVertices.insert(c.meshVertices.end(), {w.x, w.y, w.z});
                }
                for (size_t i = 0; i < tris * 3; ++i) {
                    uint32_t idx = mesh->indices[i];
                    if (idx >= mesh->vertices.size()) {
                        Log::Errorf("MeshCollider on '{}': index {} out of range", NameOf(o), idx);
                        // Vertex 0 exists, since an empty mesh was turned away above. Replacing
                        // the index keeps the triangle count right.
                        idx = 0;
                    }
                    c.meshIndices.push_back(int(idx));
                }
                if (tris == 0) {
                    Log::Errorf("MeshCollider on '{}': no triangles", NameOf(o));
                    return false;
                }
                // Bullet keeps these pointers and does not copy the arrays. The arrays and the
                // interface must stay in place, unresized, for as long as the shape is in use.
                c.meshInterface = std::make_unique<btTriangleIndexVertexArray>(
                    int(tris), c.meshIndices.data(), 3 * int(sizeof(int)),
                    int(mesh->vertices.size()), c.meshVertices.data(), 3 * int(sizeof(btScalar)));
                // The constructor builds its search tree at once from the vertices, so the arrays
                // must be complete by now. The `true` asks for the compressed form of the tree.
                c.shape = std::make_unique<btBvhTriangleMeshShape>(c.meshInterface.get(), true);
                c.concave = true;
                // A triangle surface has no thickness or enclosed volume to measure, so fixed
                // values are used.
                c.minExtent = kMinExtent;
                c.volume = 1;
            }
            break;
        }
    }
    // Leads from the shape back to its state, so `c` must not move in memory while the shape is in
    // use.
    c.shape->setUserPointer(&c);
    return true;
}

}  // namespace wm::detail
