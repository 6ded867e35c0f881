// The points kept for a convex collider's hull: the corners only, and never fewer than the hull
// needs. Checked by the hull's support in many directions against all of the mesh's points.

#include "engine/physics/hull_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/slice/slice.h"

namespace {

using namespace wm;

/// A flat-shaded box whose every face is an n x n grid of quads, each face with its own vertices
/// (as render meshes and sliced pieces have them).
CollisionMesh GridBox(Vector3 half, int n) {
    CollisionMesh m;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            auto base = uint32_t(m.vertices.size());
            for (int i = 0; i <= n; ++i) {
                for (int j = 0; j <= n; ++j) {
                    Vector3 p;
                    p[axis] = side * half[axis];
                    p[u] = half[u] * (2.0f * float(i) / float(n) - 1);
                    p[v] = half[v] * (2.0f * float(j) / float(n) - 1);
                    m.vertices.push_back(p);
                }
            }
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    uint32_t a = base + uint32_t(i * (n + 1) + j), b = a + 1,
                             c = a + uint32_t(n + 1), d = c + 1;
                    // Outward winding on either side.
                    if (side > 0)
                        m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
                    else
                        m.indices.insert(m.indices.end(), {a, d, c, a, b, d});
                }
            }
        }
    }
    return m;
}

/// A latitude-longitude sphere: every point is a corner.
CollisionMesh Sphere(int rings, int segments) {
    CollisionMesh m;
    m.vertices.push_back({0, 1, 0});
    for (int r = 1; r < rings; ++r) {
        float polar = float(M_PI) * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            float az = 2 * float(M_PI) * float(s) / float(segments);
            m.vertices.push_back(
                {std::sin(polar) * std::cos(az), std::cos(polar), std::sin(polar) * std::sin(az)});
        }
    }
    m.vertices.push_back({0, -1, 0});
    auto ring = [&](int r, int s) { return uint32_t(1 + (r - 1) * segments + (s % segments)); };
    auto bottom = uint32_t(m.vertices.size() - 1);
    for (int s = 0; s < segments; ++s) {
        m.indices.insert(m.indices.end(), {0, ring(1, s + 1), ring(1, s)});
        for (int r = 1; r + 1 < rings; ++r)
            m.indices.insert(m.indices.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s + 1),
                                               ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)});
        m.indices.insert(m.indices.end(), {bottom, ring(rings - 1, s), ring(rings - 1, s + 1)});
    }
    return m;
}

float Support(const std::vector<Vector3>& points, const Vector3& d) {
    float best = -1e30f;
    for (const Vector3& p : points) best = std::max(best, glm::dot(p, d));
    return best;
}

TEST(HullPoints, KeepTheCornersAndEverythingTheHullNeeds) {
    struct Case {
        const char* name;
        CollisionMesh mesh;
        Vector3 scale;
        size_t expected;  // points kept; 0: not checked
    } cases[] = {
        {"grid box", GridBox({1, 2, 0.5f}, 4), {1, 1, 1}, 8},
        {"scaled grid box", GridBox({1, 1, 1}, 3), {2, 0.5f, 3}, 8},
        {"sphere", Sphere(8, 12), {1, 1, 1}, 2 + 7 * 12},
    };
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    for (const Case& c : cases) {
        const Vector3 centre(0.1f, -0.2f, 0.3f);
        std::vector<Vector3> kept = detail::HullPoints(c.mesh, c.scale, centre);
        if (c.expected) {
            EXPECT_EQ(kept.size(), c.expected) << c.name;
        }
        std::vector<Vector3> all;
        for (const Vector3& v : c.mesh.vertices) all.push_back(v * c.scale - centre);
        for (int i = 0; i < 500; ++i) {
            Vector3 d = glm::normalize(Vector3(normal(random), normal(random), normal(random)));
            ASSERT_NEAR(Support(kept, d), Support(all, d), 1e-4f) << c.name;
        }
    }
}

/// Pieces of a cube cut again and again by random planes, as a goal block shatters: their points
/// inside faces and along edges come from the cuts, a little off their planes.
TEST(HullPoints, SlicedPiecesKeepTheirWholeHull) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<std::shared_ptr<Mesh>> pieces{Mesh::CreatePrimitive(PrimitiveType::Cube)};
    for (int generation = 0; generation < 6; ++generation) {
        std::vector<std::shared_ptr<Mesh>> next;
        for (const auto& piece : pieces) {
            Vector3 lo(1e9f), hi(-1e9f);
            for (const Vector3& v : piece->vertices) lo = glm::min(lo, v), hi = glm::max(hi, v);
            Vector3 normal = glm::normalize(Vector3(unit(random), unit(random), unit(random)));
            MeshSlice slice = SliceMesh(*piece, (lo + hi) * 0.5f, normal);
            if (!slice) continue;
            next.push_back(slice.positive);
            next.push_back(slice.negative);
        }
        pieces = next;
    }
    ASSERT_GE(pieces.size(), 32u);
    std::normal_distribution<float> normal;
    size_t before = 0, after = 0;
    for (const auto& piece : pieces) {
        CollisionMesh m{piece->vertices, piece->triangles};
        std::vector<Vector3> kept = detail::HullPoints(m, {2.4f, 2.4f, 2.4f}, Vector3(0));
        before += m.vertices.size();
        after += kept.size();
        for (int i = 0; i < 200; ++i) {
            Vector3 d = glm::normalize(Vector3(normal(random), normal(random), normal(random)));
            float all = -1e30f;
            for (const Vector3& v : m.vertices) all = std::max(all, glm::dot(v * 2.4f, d));
            ASSERT_NEAR(Support(kept, d), all, 1e-4f);
        }
    }
    EXPECT_LT(after * 4, before) << "corners only";
}

TEST(HullPoints, AnOpenOrBrokenMeshKeepsItsEdges) {
    // One face of a grid box alone: its rim has open fans and stays; its inside goes.
    CollisionMesh face = GridBox({1, 1, 1}, 2);
    face.indices.resize(2 * 2 * 6);
    face.vertices.resize(9);
    std::vector<Vector3> kept = detail::HullPoints(face, {1, 1, 1}, Vector3(0));
    EXPECT_EQ(kept.size(), 8u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Vector3(-1, 0, 0)), 0);

    // Indices out of range and no triangles at all: every point stays.
    CollisionMesh box = GridBox({1, 1, 1}, 2);
    for (uint32_t& i : box.indices) i += 1000;
    EXPECT_EQ(detail::HullPoints(box, {1, 1, 1}, Vector3(0)).size(), 26u);
    box.indices.clear();
    EXPECT_EQ(detail::HullPoints(box, {1, 1, 1}, Vector3(0)).size(), 26u);
}

}  // namespace
