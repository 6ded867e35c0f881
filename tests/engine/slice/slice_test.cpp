// Plane cuts: closed halves that add up to the whole, caps over concave outlines and holes,
// attributes and sub-meshes carried over, and the pieces a cut leaves in the scene.

#include "engine/slice/slice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace wm {
namespace {

// --- Test meshes ----------------------------------------------------------------------------

// Linear in position, so that values interpolated along a cut edge can be checked exactly.
Color ColorAt(Vector3 p) {
    return {0.5f + 0.1f * p.x, 0.5f + 0.1f * p.y, 0.5f + 0.1f * p.z, 1};
}
// Each face maps the two coordinates across it, as a box-mapped asset would.
Vector2 UvAt(Vector3 p, Vector3 faceNormal) {
    if (faceNormal.x != 0) return {p.z, p.y};
    if (faceNormal.y != 0) return {p.x, p.z};
    return {p.x, p.y};
}

void AddFace(Mesh& m, Vector3 corner, Vector3 u, Vector3 v, Vector3 normal) {
    uint32_t base = uint32_t(m.vertices.size());
    for (Vector3 p : {corner, corner + u, corner + u + v, corner + v}) {
        m.vertices.push_back(p);
        m.normals.push_back(normal);
        m.uv.push_back(UvAt(p, normal));
        m.colors.push_back(ColorAt(p));
    }
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Unit cells, one string per row of x cells, rows along z, one block of rows per layer in y.
// Every exposed cell face has its own four vertices, like the seams of a real asset.
std::shared_ptr<Mesh> Voxels(const std::vector<std::vector<std::string>>& layers, Vector3 origin) {
    auto filled = [&](int x, int y, int z) {
        if (y < 0 || y >= int(layers.size()) || z < 0 || z >= int(layers[size_t(y)].size()))
            return false;
        const std::string& row = layers[size_t(y)][size_t(z)];
        return x >= 0 && x < int(row.size()) && row[size_t(x)] == '#';
    };
    auto m = std::make_shared<Mesh>();
    m->name = "Voxels";
    const Vector3 X = Vec3::right, Y = Vec3::up, Z = Vec3::forward;
    for (int y = 0; y < int(layers.size()); ++y)
        for (int z = 0; z < int(layers[size_t(y)].size()); ++z)
            for (int x = 0; x < int(layers[size_t(y)][size_t(z)].size()); ++x) {
                if (!filled(x, y, z)) continue;
                Vector3 o = origin + Vector3(float(x), float(y), float(z));
                // cross(u, v) is the outward normal: the winding of front faces.
                if (!filled(x + 1, y, z)) AddFace(*m, o + X, Y, Z, X);
                if (!filled(x - 1, y, z)) AddFace(*m, o, Z, Y, -X);
                if (!filled(x, y + 1, z)) AddFace(*m, o + Y, Z, X, Y);
                if (!filled(x, y - 1, z)) AddFace(*m, o, X, Z, -Y);
                if (!filled(x, y, z + 1)) AddFace(*m, o + Z, X, Y, Z);
                if (!filled(x, y, z - 1)) AddFace(*m, o, Y, X, -Z);
            }
    m->RecalculateBounds();
    return m;
}

// 4 x 4 x 1 square ring around a 2 x 2 hole, centred on the y axis, y from 0 to 1.
std::shared_ptr<Mesh> Ring() {
    return Voxels({{"####", "#..#", "#..#", "####"}}, {-2, 0, -2});
}

// Poles shared, the seam's copies bit-identical in position.
std::shared_ptr<Mesh> Sphere(int segments, int stacks, float radius) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    auto add = [&](Vector3 dir, Vector2 uv) {
        m->vertices.push_back(dir * radius);
        m->normals.push_back(dir);
        m->uv.push_back(uv);
        m->colors.push_back(ColorAt(dir * radius));
    };
    add(Vec3::down, {0.5f, 0});
    std::vector<Vector3> around(static_cast<size_t>(segments));
    for (int r = 1; r < stacks; ++r) {
        float phi = (float(r) / float(stacks) - 0.5f) * Mathf::PI;
        for (int s = 0; s < segments; ++s) {
            float a = float(s) / float(segments) * 2 * Mathf::PI;
            around[size_t(s)] = {std::cos(phi) * std::sin(a), std::sin(phi),
                                 std::cos(phi) * std::cos(a)};
        }
        for (int s = 0; s <= segments; ++s)
            add(around[size_t(s % segments)],
                {float(s) / float(segments), float(r) / float(stacks)});
    }
    add(Vec3::up, {0.5f, 1});
    uint32_t row = uint32_t(segments + 1), top = uint32_t(m->vertices.size() - 1);
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
        m->triangles.insert(m->triangles.end(), {0, 1 + s, 2 + s});
        uint32_t last = 1 + uint32_t(stacks - 2) * row;
        m->triangles.insert(m->triangles.end(), {top, last + s + 1, last + s});
        for (uint32_t r = 0; r + 2 < uint32_t(stacks); ++r) {
            uint32_t a = 1 + r * row + s, b = a + 1, c = a + row, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    }
    m->OrientTrianglesToNormals();
    m->RecalculateBounds();
    return m;
}

// --- Measures ---------------------------------------------------------------------------------

std::vector<SubMesh> RangesOf(const Mesh& m) {
    if (!m.subMeshes.empty()) return m.subMeshes;
    return {{0, uint32_t(m.triangles.size())}};
}

struct Measure {
    double volume = 0;
    std::vector<double> area;  // per sub-mesh
};

Measure Measured(const Mesh& m, const Matrix4x4& toWorld = Matrix4x4(1)) {
    Measure out;
    for (const SubMesh& r : RangesOf(m)) {
        double area = 0;
        for (uint32_t i = r.indexStart; i + 2 < r.indexStart + r.indexCount; i += 3) {
            glm::dvec3 p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = glm::dvec3(toWorld * Vector4(m.vertices[m.triangles[i + uint32_t(k)]], 1));
            out.volume += glm::dot(p[0], glm::cross(p[1], p[2])) / 6;
            area += glm::length(glm::cross(p[1] - p[0], p[2] - p[0])) / 2;
        }
        out.area.push_back(area);
    }
    return out;
}

double TotalArea(const Measure& m) {
    double a = 0;
    for (double x : m.area) a += x;
    return a;
}

// Directed edges, with positions welded, that are not matched by exactly one edge running the
// other way: zero for a closed, consistently wound surface. Positions weld when equal, or when
// within `weldDistance`; triangles that welding folds onto a line are left out.
int OpenEdges(const Mesh& m, float weldDistance = 0) {
    size_t n = m.vertices.size();
    std::vector<size_t> id(n), order(n);
    for (size_t i = 0; i < n; ++i) id[i] = order[i] = i;
    auto root = [&](size_t i) {
        while (id[i] != i) i = id[i] = id[id[i]];
        return i;
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Vector3 &p = m.vertices[a], &q = m.vertices[b];
        return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    });
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Vector3 &p = m.vertices[order[i]], &q = m.vertices[order[j]];
            if (q.x - p.x > weldDistance) break;
            if (glm::distance(p, q) <= weldDistance) id[root(order[j])] = root(order[i]);
        }
    std::map<std::pair<size_t, size_t>, int> count;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        size_t w[3] = {root(m.triangles[i]), root(m.triangles[i + 1]), root(m.triangles[i + 2])};
        if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;
        for (int k = 0; k < 3; ++k) ++count[{w[k], w[(k + 1) % 3]}];
    }
    int open = 0;
    for (auto& [edge, n] : count) {
        auto back = count.find({edge.second, edge.first});
        if (n != 1 || back == count.end() || back->second != 1) ++open;
    }
    return open;
}

// Cap triangles facing their vertex normals (none flipped) and none overlapping: the unsigned
// areas then sum to the same as the signed ones.
double SignedCapArea(const Mesh& m, uint32_t sub) {
    const SubMesh r = RangesOf(m)[sub];
    double a = 0;
    for (uint32_t i = r.indexStart; i + 2 < r.indexStart + r.indexCount; i += 3) {
        uint32_t v0 = m.triangles[i], v1 = m.triangles[i + 1], v2 = m.triangles[i + 2];
        glm::dvec3 face = glm::cross(glm::dvec3(m.vertices[v1] - m.vertices[v0]),
                                     glm::dvec3(m.vertices[v2] - m.vertices[v0]));
        a += glm::dot(face, glm::dvec3(m.normals[v0])) / 2;
    }
    return a;
}

// Cuts `mesh` with its caps in a sub-mesh of their own and checks that both halves are closed
// and together make up the whole; returns the cap area.
double ExpectClosedHalves(const Mesh& mesh, Vector3 point, Vector3 normal,
                          const std::string& what) {
    SCOPED_TRACE(what);
    uint32_t capSub = uint32_t(RangesOf(mesh).size());
    MeshSlice slice = SliceMesh(mesh, point, normal, int(capSub));
    if (!slice) {
        ADD_FAILURE() << "no cut";
        return 0;
    }
    Measure whole = Measured(mesh), pos = Measured(*slice.positive),
            neg = Measured(*slice.negative);
    EXPECT_EQ(OpenEdges(*slice.positive), 0);
    EXPECT_EQ(OpenEdges(*slice.negative), 0);
    EXPECT_GT(pos.volume, 0);
    EXPECT_GT(neg.volume, 0);
    EXPECT_NEAR(pos.volume + neg.volume, whole.volume, 1e-4);
    double capPos = pos.area[capSub], capNeg = neg.area[capSub];
    EXPECT_NEAR(TotalArea(pos) - capPos + TotalArea(neg) - capNeg, TotalArea(whole), 1e-4);
    EXPECT_NEAR(capPos, capNeg, 1e-4);
    EXPECT_NEAR(SignedCapArea(*slice.positive, capSub), capPos, 1e-4);
    EXPECT_NEAR(SignedCapArea(*slice.negative, capSub), capNeg, 1e-4);
    // The positive side lies where the normal points.
    Vector3 n = Vec3::Normalized(normal);
    for (const Vector3& v : slice.positive->vertices) EXPECT_GE(glm::dot(v - point, n), -1e-5f);
    for (const Vector3& v : slice.negative->vertices) EXPECT_LE(glm::dot(v - point, n), 1e-5f);
    return capPos;
}

// --- Mesh cuts --------------------------------------------------------------------------------

TEST(SliceMesh, HalvesAreClosedAndAddUpToTheWhole) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
    } cases[] = {
        {"cube", Mesh::Primitive(PrimitiveType::Cube)},
        {"ring", Ring()},
        {"U", Voxels({{"###", "#.#", "#.#"}, {"#.#", "#.#", "#.#"}}, {-1.5f, -1, -1.5f})},
        {"sphere", Sphere(25, 11, 1.5f)},
    };
    Random::InitState(11);
    for (const Case& c : cases) {
        const Bounds& b = c.mesh->bounds;
        for (int i = 0; i < 12; ++i) {
            // Planes through points well inside the bounds, at any angle.
            Vector3 point = b.center + Vector3(Random::Range(-0.6f, 0.6f) * b.extents.x,
                                               Random::Range(-0.6f, 0.6f) * b.extents.y,
                                               Random::Range(-0.6f, 0.6f) * b.extents.z);
            Vector3 normal = Random::onUnitSphere();
            if (!SliceMesh(*c.mesh, point, normal)) continue;  // a plane through the ring's hole
            ExpectClosedHalves(*c.mesh, point, normal,
                               std::string(c.name) + " #" + std::to_string(i));
        }
    }
}

TEST(SliceMesh, CapsFillConcaveOutlinesAndHoles) {
    const float tilt = std::sqrt(1.04f);  // plane y + 0.2 z = 0.5 across the ring
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        Vector3 point, normal;
        double capArea;
    } cases[] = {
        {"ring across its height", Ring(), {0, 0.3f, 0}, Vec3::up, 12},
        {"ring tilted", Ring(), {0, 0.5f, 0}, {0, 1, 0.2f}, 12 * tilt},
        {"ring upside down", Ring(), {0, 0.7f, 0}, Vec3::down, 12},
        {"ring through the hole: two strips", Ring(), {0.5f, 0, 0}, Vec3::right, 2},
        {"ring through a line of vertices", Ring(), {0, 0, 0}, Vec3::right, 2},
        {"U", Voxels({{"###", "#.#", "#.#"}}, {0, 0, 0}), {0, 0.5f, 0}, Vec3::up, 7},
        {"two holes", Voxels({{"#####", "#.#.#", "#####"}}, {0, 0, 0}), {0, 0.5f, 0}, Vec3::up, 13},
        {"island in a hole",
         Voxels({{"#####", "#...#", "#.#.#", "#...#", "#####"}}, {0, 0, 0}),
         {0, 0.5f, 0},
         Vec3::up,
         17},
        // The top of the lower layer lies in the plane: the cap is only the upper cell's
        // footprint.
        {"step face in the plane", Voxels({{"##"}, {"#."}}, {0, 0, 0}), {0, 1, 0}, Vec3::up, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ExpectClosedHalves(*c.mesh, c.point, c.normal, c.name), c.capArea, 1e-4)
            << c.name;
}

TEST(SliceMesh, StepCutAtItsFaceSplitsTheVolume) {
    auto step = Voxels({{"##"}, {"#."}}, {0, 0, 0});
    MeshSlice slice = SliceMesh(*step, {0, 1, 0}, Vec3::up);
    ASSERT_TRUE(slice);
    EXPECT_NEAR(Measured(*slice.positive).volume, 1, 1e-5);
    EXPECT_NEAR(Measured(*slice.negative).volume, 2, 1e-5);
}

TEST(SliceMesh, PlaneThatMissesGivesNothing) {
    auto cube = Mesh::Primitive(PrimitiveType::Cube);
    struct Case {
        const char* name;
        Vector3 point, normal;
    } cases[] = {
        {"above", {0, 2, 0}, Vec3::up},
        {"below, facing down", {0, -0.75f, 0}, Vec3::down},
        {"along the top face", {0, 0.5f, 0}, Vec3::up},
        {"along the top face, facing down", {0, 0.5f, 0}, Vec3::down},
        {"touching a corner", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
        {"no normal", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        MeshSlice slice = SliceMesh(*cube, c.point, c.normal);
        EXPECT_FALSE(slice.positive) << c.name;
        EXPECT_FALSE(slice.negative) << c.name;
    }
    EXPECT_FALSE(SliceMesh(Mesh(), {0, 0, 0}, Vec3::up));
}

TEST(SliceMesh, CarriesNormalsTextureCoordinatesAndColoursOver) {
    auto block = Voxels({{"##", "##"}, {"##", "##"}}, {-1, -1, -1});
    const Vector3 point(0.3f, 0.1f, -0.2f), normal = Vec3::Normalized({1, 2, 0.5f});
    MeshSlice slice = SliceMesh(*block, point, normal, 1);
    ASSERT_TRUE(slice);
    for (auto [mesh, capNormal] :
         {std::pair{slice.positive, -normal}, std::pair{slice.negative, normal}}) {
        ASSERT_EQ(mesh->subMeshes.size(), 2u);
        ASSERT_EQ(mesh->normals.size(), mesh->vertices.size());
        ASSERT_EQ(mesh->uv.size(), mesh->vertices.size());
        ASSERT_EQ(mesh->colors.size(), mesh->vertices.size());
        std::vector<int> role(mesh->vertices.size(), -1);
        for (uint32_t sub = 0; sub < 2; ++sub) {
            const SubMesh r = mesh->subMeshes[sub];
            for (uint32_t i = r.indexStart; i < r.indexStart + r.indexCount; ++i)
                role[mesh->triangles[i]] = int(sub);
        }
        int capVertices = 0;
        for (size_t v = 0; v < mesh->vertices.size(); ++v) {
            Vector3 p = mesh->vertices[v], nrm = mesh->normals[v];
            Color c = mesh->colors[v], want = ColorAt(p);
            EXPECT_NEAR(c.r, want.r, 1e-5f);
            EXPECT_NEAR(c.g, want.g, 1e-5f);
            EXPECT_NEAR(c.b, want.b, 1e-5f);
            if (role[v] == 0) {
                // A side vertex keeps its face's normal and mapping, cut edges included.
                EXPECT_NEAR(std::fabs(nrm.x) + std::fabs(nrm.y) + std::fabs(nrm.z), 1, 1e-5f);
                Vector2 uv = UvAt(p, glm::round(nrm));
                EXPECT_NEAR(mesh->uv[v].x, uv.x, 1e-5f);
                EXPECT_NEAR(mesh->uv[v].y, uv.y, 1e-5f);
            } else if (role[v] == 1) {
                ++capVertices;
                EXPECT_NEAR(glm::distance(nrm, capNormal), 0, 1e-5f);
                EXPECT_NEAR(glm::dot(p - point, normal), 0, 1e-5f);
            }
        }
        EXPECT_GE(capVertices, 3);
        // Planar coordinates: distances on the cap are distances in texture space.
        std::vector<size_t> cap;
        for (size_t v = 0; v < role.size(); ++v)
            if (role[v] == 1) cap.push_back(v);
        for (size_t i = 1; i < cap.size(); ++i)
            EXPECT_NEAR(glm::distance(mesh->uv[cap[i]], mesh->uv[cap[0]]),
                        glm::distance(mesh->vertices[cap[i]], mesh->vertices[cap[0]]), 1e-4f);
    }
}

TEST(SliceMesh, TrianglesStayInTheirSubMesh) {
    // The top faces of a cube in sub-mesh 1, the rest in sub-mesh 0.
    auto block = Voxels({{"#"}}, {-0.5f, -0.5f, -0.5f});
    std::vector<uint32_t> rest, top;
    for (size_t i = 0; i < block->triangles.size(); i += 3) {
        auto& to = block->normals[block->triangles[i]].y > 0.5f ? top : rest;
        to.insert(to.end(), block->triangles.begin() + long(i),
                  block->triangles.begin() + long(i) + 3);
    }
    block->triangles = rest;
    block->triangles.insert(block->triangles.end(), top.begin(), top.end());
    block->subMeshes = {{0, uint32_t(rest.size())}, {uint32_t(rest.size()), uint32_t(top.size())}};

    struct Case {
        int capSub;
        size_t subMeshes;
    } cases[] = {{2, 3}, {0, 2}, {1, 2}};
    for (const Case& c : cases) {
        MeshSlice slice = SliceMesh(*block, {0.1f, 0, 0}, Vec3::right, c.capSub);
        ASSERT_TRUE(slice);
        for (const auto& half : {slice.positive, slice.negative}) {
            ASSERT_EQ(half->subMeshes.size(), c.subMeshes) << c.capSub;
            for (uint32_t sub = 0; sub < c.subMeshes; ++sub) {
                int up = 0, caps = 0, others = 0;
                const SubMesh r = half->subMeshes[sub];
                for (uint32_t i = r.indexStart; i < r.indexStart + r.indexCount; i += 3) {
                    uint32_t v = half->triangles[i];
                    Vector3 n = half->normals[v];
                    bool onPlane = std::fabs(half->vertices[v].x - 0.1f) < 1e-5f;
                    (n.y > 0.5f ? up : std::fabs(n.x) > 0.5f && onPlane ? caps : others) += 1;
                }
                EXPECT_EQ(up > 0, sub == 1) << c.capSub << " " << sub;
                EXPECT_EQ(caps > 0, int(sub) == c.capSub) << c.capSub << " " << sub;
                EXPECT_EQ(others > 0, sub == 0) << c.capSub << " " << sub;
            }
            EXPECT_EQ(OpenEdges(*half), 0);
        }
    }
}

// --- Cuts of scene objects --------------------------------------------------------------------

class MeshSlicerCut : public ::testing::Test {
protected:
    void SetUp() override { Time::Reset(); }

    GameObject* Block(const char* name = "Block") {
        GameObject* go = CreatePrimitive(scene, PrimitiveType::Cube);
        go->name = name;
        go->GetComponent<MeshRenderer>()->SetSharedMaterial(body);
        return go;
    }
    static const Mesh& MeshOf(GameObject* go) {
        return *go->GetComponent<MeshFilter>()->sharedMesh;
    }
    static double WorldVolume(GameObject* go) {
        return Measured(MeshOf(go), go->transform().localToWorldMatrix()).volume;
    }

    Scene scene;
    std::shared_ptr<Material> body = std::make_shared<Material>();
    std::shared_ptr<Material> inside = std::make_shared<Material>();
};

TEST_F(MeshSlicerCut, KeptVictimBecomesThePositiveSide) {
    GameObject* parent = scene.CreateGameObject("Goal");
    GameObject* victim = Block();
    victim->transform().SetParent(&parent->transform(), false);
    victim->tag = "Breakable";
    victim->layer = 5;
    victim->transform().SetLocalPosition({1, 2, 3});
    victim->transform().SetLocalRotation(Quat::Euler(0, 30, 0));
    victim->transform().SetLocalScale({2, 1, 1});
    auto* look = victim->GetComponent<MeshRenderer>();
    look->shadowCastingMode = ShadowCastingMode::TwoSided;
    look->receiveShadows = false;
    look->sortingOrder = 4;
    std::shared_ptr<Mesh> before = victim->GetComponent<MeshFilter>()->sharedMesh;

    auto pieces = MeshSlicer::Cut(victim, {1, 2.2f, 3}, Vec3::up, body, true);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], victim);
    GameObject* other = pieces[1];
    ASSERT_NE(other, victim);
    EXPECT_NE(victim->GetComponent<MeshFilter>()->sharedMesh, before);
    EXPECT_TRUE(victim->activeSelf());
    // y above 2.2 of a unit cube centred at y 2: 0.3 of the volume of 2.
    EXPECT_NEAR(WorldVolume(victim), 0.6, 1e-5);
    EXPECT_NEAR(WorldVolume(other), 1.4, 1e-5);

    EXPECT_EQ(other->name, "Block");
    EXPECT_EQ(other->tag, "Breakable");
    EXPECT_EQ(other->layer, 5);
    EXPECT_EQ(other->transform().parent(), &parent->transform());
    EXPECT_EQ(other->transform().localPosition(), victim->transform().localPosition());
    // Same turn, to the last bit or so that renormalising costs.
    EXPECT_NEAR(std::fabs(glm::dot(other->transform().localRotation(),
                                   victim->transform().localRotation())),
                1, 1e-6f);
    EXPECT_EQ(other->transform().localScale(), victim->transform().localScale());
    auto* r = other->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sharedMaterials, look->sharedMaterials);
    EXPECT_EQ(r->shadowCastingMode, ShadowCastingMode::TwoSided);
    EXPECT_FALSE(r->receiveShadows);
    EXPECT_EQ(r->sortingOrder, 4);
    // Only the looks: physics is the caller's to add.
    EXPECT_EQ(other->components().size(), 2u);
}

TEST_F(MeshSlicerCut, WithoutKeepingTheVictimBothSidesAreNewAndTheVictimGoes) {
    GameObject* victim = Block();
    Ref<GameObject> handle(victim);
    auto pieces = MeshSlicer::Cut(victim, {0.25f, 0, 0}, Vec3::right, body, false);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NE(pieces[0], victim);
    EXPECT_NE(pieces[1], victim);
    EXPECT_NEAR(WorldVolume(pieces[0]), 0.25, 1e-5);
    EXPECT_NEAR(WorldVolume(pieces[1]), 0.75, 1e-5);
    EXPECT_FALSE(victim->activeSelf());
    scene.Frame(0.02f);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(pieces[0]->activeInHierarchy());
}

TEST_F(MeshSlicerCut, PlaneThatMissesLeavesTheVictimAlone) {
    GameObject* victim = Block();
    victim->transform().SetPosition({0, 10, 0});
    std::shared_ptr<Mesh> before = victim->GetComponent<MeshFilter>()->sharedMesh;
    size_t objects = scene.objectCount();
    for (bool keep : {true, false}) {
        // The plane through the object's local origin would cut; the world plane does not.
        EXPECT_TRUE(MeshSlicer::Cut(victim, {0, 0, 0}, Vec3::up, body, keep).empty());
        EXPECT_TRUE(MeshSlicer::Cut(victim, {0, 10, 0}, {0, 0, 0}, body, keep).empty());
    }
    EXPECT_TRUE(victim->activeSelf());
    EXPECT_EQ(victim->GetComponent<MeshFilter>()->sharedMesh, before);
    EXPECT_EQ(scene.objectCount(), objects);
    EXPECT_TRUE(MeshSlicer::Cut(nullptr, {0, 0, 0}, Vec3::up, body, true).empty());
    EXPECT_TRUE(
        MeshSlicer::Cut(scene.CreateGameObject("empty"), {0, 0, 0}, Vec3::up, body, true).empty());
}

TEST_F(MeshSlicerCut, CutsWhereTheWorldPlaneLies) {
    struct Case {
        const char* name;
        Vector3 parentScale, scale, euler, position, anchor, normal;
        double positive, negative;
    } cases[] = {
        // A 4 x 1 x 1 bar turned to lie along z from 8 to 12.
        {"turned", {1, 1, 1}, {4, 1, 1}, {0, 90, 0}, {0, 0, 10}, {0, 0, 11}, Vec3::forward, 1, 3},
        // x + y > 1 over the bar x in [-2, 2]: the integral of (1 + y) over y in [-0.5, 0.5].
        {"stretched, oblique plane",
         {1, 1, 1},
         {4, 1, 1},
         {0, 0, 0},
         {0, 0, 0},
         {1, 0, 0},
         {1, 1, 0},
         1,
         3},
        // A cube of 2 at x from 1 to 3 under a parent scaled twice.
        {"scaled parent",
         {2, 2, 2},
         {1, 1, 1},
         {0, 0, 0},
         {1, 0, 0},
         {2.5f, 0, 0},
         Vec3::right,
         2,
         6},
    };
    for (const Case& c : cases) {
        GameObject* parent = scene.CreateGameObject("parent");
        parent->transform().SetLocalScale(c.parentScale);
        GameObject* victim = Block();
        victim->transform().SetParent(&parent->transform(), false);
        victim->transform().SetLocalScale(c.scale);
        victim->transform().SetLocalEulerAngles(c.euler);
        victim->transform().SetLocalPosition(c.position);
        auto pieces = MeshSlicer::Cut(victim, c.anchor, c.normal, inside, true);
        ASSERT_EQ(pieces.size(), 2u) << c.name;
        EXPECT_NEAR(WorldVolume(pieces[0]), c.positive, 1e-4) << c.name;
        EXPECT_NEAR(WorldVolume(pieces[1]), c.negative, 1e-4) << c.name;
        for (GameObject* p : pieces) EXPECT_EQ(OpenEdges(MeshOf(p)), 0) << c.name;
    }
}

TEST_F(MeshSlicerCut, CapMaterialJoinsOrExtendsTheMaterials) {
    GameObject* victim = Block();
    auto pieces = MeshSlicer::Cut(victim, {0, 0.1f, 0}, Vec3::up, inside, true);
    ASSERT_EQ(pieces.size(), 2u);
    for (GameObject* p : pieces) {
        using Materials = std::vector<std::shared_ptr<Material>>;
        EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterials, (Materials{body, inside}));
        ASSERT_EQ(MeshOf(p).subMeshes.size(), 2u);
        EXPECT_NEAR(Measured(MeshOf(p)).area[1], 1, 1e-5);
    }
    // Cut again with the same cap material: the caps join the cap sub-mesh.
    auto again = MeshSlicer::Cut(pieces[1], {0.2f, 0, 0}, Vec3::right, inside, false);
    ASSERT_EQ(again.size(), 2u);
    for (GameObject* p : again) {
        EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterials.size(), 2u);
        EXPECT_EQ(MeshOf(p).subMeshes.size(), 2u);
        // The old cap split at x 0.2, and the new 0.6 x 1 cap.
        EXPECT_NEAR(Measured(MeshOf(p)).area[1], (p == again[0] ? 0.3 : 0.7) + 0.6, 1e-5);
    }
    // The renderer's own material, or none, as cap: one sub-mesh, one material.
    for (std::shared_ptr<Material> cap : {body, std::shared_ptr<Material>()}) {
        auto plain = MeshSlicer::Cut(Block(), {0, 0, 0.3f}, Vec3::back, cap, true);
        ASSERT_EQ(plain.size(), 2u);
        for (GameObject* p : plain) {
            EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterials.size(), 1u);
            EXPECT_TRUE(MeshOf(p).subMeshes.empty());
            EXPECT_NEAR(TotalArea(Measured(MeshOf(p))), p == plain[0] ? 5.2 : 2.8, 1e-5);
        }
    }
}

// Cuts through the centre of each piece's world box at a random angle, seven generations deep,
// keeping the first target: the way a goal block breaks. Later cuts cross the caps of earlier
// ones, which is where a cap that leaves a crack or overlaps would show.
void Break(GameObject* target, const std::shared_ptr<Material>& cap, int count, bool keep,
           std::vector<GameObject*>& pieces) {
    Bounds b = target->GetComponent<MeshRenderer>()->bounds();
    Vector3 normal = target->transform().rotation() * Random::onUnitSphere();
    auto result = MeshSlicer::Cut(target, b.center, normal, cap, keep);
    for (GameObject* go : result)
        if (go != target) pieces.push_back(go);
    if (count > 1)
        for (GameObject* go : result) Break(go, cap, count - 1, false, pieces);
}

TEST_F(MeshSlicerCut, SevenGenerationsKeepTheVolumeAndStayClosed) {
    Random::InitState(5);
    for (int round = 0; round < 3; ++round) {
        GameObject* block = Block();
        block->transform().SetLocalScale({2, 1.5f, 1});
        block->transform().SetEulerAngles({10, 35, 0});
        block->transform().SetPosition({0, 1, 30});
        std::vector<GameObject*> pieces;
        Break(block, body, 7, true, pieces);
        // The kept block was cut again in the second generation, and so replaced.
        EXPECT_FALSE(block->activeSelf());
        double volume = 0;
        int leaves = 0;
        for (GameObject* p : pieces) {
            if (!p->activeSelf()) continue;
            ++leaves;
            volume += WorldVolume(p);
            // Seven generations of float rounding leave a few corners as clusters of points
            // some 1e-8 apart, which only welding at a small distance makes one.
            EXPECT_EQ(OpenEdges(MeshOf(p), 1e-6f), 0) << "round " << round << " piece " << leaves;
        }
        EXPECT_EQ(leaves, 128);
        EXPECT_NEAR(volume, 3, 1e-4);
        scene.Frame(0.02f);
    }
}

}  // namespace
}  // namespace wm
