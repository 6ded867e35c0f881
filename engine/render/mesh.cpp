/*
 * Computes bounds, normals and winding for triangle meshes and generates the built-in shapes.
 * BuildPrimitive appends vertices and indices through the Add helpers, whose winding may be wrong
 * at first; OrientTrianglesToNormals then flips the triangles that disagree with their normals,
 * RecalculateBounds measures the result, and only then is the mesh stamped with its type and
 * version. Primitive and ShadowPrimitive share one cached mesh per type, while CreatePrimitive and
 * LoadPrimitive build a new one for each successful call.
 */
#include "engine/render/mesh.h"

#include <fstream>
#include <map>

#include "engine/render/gpu_resources.h"

namespace wm {

// Constructor and destructor are defined here because mesh.h only forward-declares
// gpu::MeshBuffers, and the unique_ptr member needs the complete type to delete it.
Mesh::Mesh() = default;
Mesh::~Mesh() = default;
// Takes ownership; buffers held before are destroyed by the assignment.
void Mesh::SetGpuBuffers(std::unique_ptr<gpu::MeshBuffers> buffers) {
    gpu = std::move(buffers);
}

void Mesh::RecalculateBounds() {
    // The code below starts from vertices[0], so an empty mesh takes a zero box and leaves early.
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const Vector3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    // Extents are half sizes: x from -1 to 3 gives centre 1 and extent 2.
    bounds.center = (lo + hi) * 0.5f;
    bounds.extents = (hi - lo) * 0.5f;
    MarkChanged();
}

// Gives each vertex the normalised sum of the normals of the triangles that use it. Triangles
// sharing a vertex are smoothed together; a hard edge needs separate vertices at the same place.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3(0));
    // Writing the test as i + 2 < size skips an incomplete last triangle and cannot underflow on
    // an empty list.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Clockwise front faces: cross(b - a, c - a) points out of the front.
        Vector3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is added unnormalised. Its length is twice the triangle's area, so
        // large triangles weigh more than small ones.
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = Vec3::Normalized(n);
    MarkChanged();
}

void Mesh::OrientTrianglesToNormals() {
    // Normals are looked up by vertex index below, so there must be one for each vertex.
    if (normals.size() != vertices.size()) return;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        Vector3 face = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // Swapping two corners reverses the winding. The sum of the three normals serves as the
        // outward direction, with no need to normalise since only the sign counts.
        if (glm::dot(face, normals[a] + normals[b] + normals[c]) < 0)
            std::swap(triangles[i + 1], triangles[i + 2]);
    }
    MarkChanged();
}

// GPU buffers and the primitive stamp are not copied: the clone has primitiveVersion 0 against
// version 1, so primitive() returns none.
std::shared_ptr<Mesh> Mesh::Clone() const {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->vertices = vertices;
    m->normals = normals;
    m->uv = uv;
    m->colors = colors;
    m->triangles = triangles;
    m->subMeshes = subMeshes;
    m->boneWeights = boneWeights;
    m->bindposes = bindposes;
    m->bounds = bounds;
    return m;
}

namespace {

// Appends a face with its own four vertices, so neighbouring faces keep separate normals. `u` and
// `v` are the full edge vectors, because the corners lie at plus and minus half of each.
void AddQuadFace(Mesh& m, Vector3 center, Vector3 u, Vector3 v, Vector3 normal) {
    uint32_t base = uint32_t(m.vertices.size());
    const Vector2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const Vector2& c : corners) {
        m.vertices.push_back(center + u * c.x + v * c.y);
        m.normals.push_back(normal);
        m.uv.push_back(c + Vector2(0.5f));
    }
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A surface of revolution around y: rings from bottom to top, `profile(t)` gives (radius, y) and
// the profile normal (nr, ny) for t in [0, 1].
template <class Profile>
void AddRevolution(Mesh& m, int segments, int rings, Profile profile) {
    uint32_t base = uint32_t(m.vertices.size());
    for (int r = 0; r <= rings; ++r) {
        float t = float(r) / float(rings);
        auto [radius, y, nr, ny] = profile(t);
        // The last column repeats the position of the first, with u = 1 instead of 0, so the
        // texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            float a = float(s) / float(segments) * 2 * Mathf::PI;
            Vector3 dir(std::sin(a), 0, std::cos(a));
            m.vertices.push_back(dir * radius + Vector3(0, y, 0));
            m.normals.push_back(Vec3::Normalized(dir * nr + Vector3(0, ny, 0)));
            m.uv.push_back({float(s) / float(segments), t});
        }
    }
    // Vertices per ring, including the repeated one: 24 segments give rows of 25.
    uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row, d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, c, b, b, c, d});
        }
}

// The rim gets its own vertices, separate from a cylinder's side, because the normals differ
// there.
void AddDisc(Mesh& m, float y, float radius, int segments, Vector3 normal) {
    uint32_t centre = uint32_t(m.vertices.size());
    m.vertices.push_back({0, y, 0});
    m.normals.push_back(normal);
    m.uv.push_back({0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        float a = float(s) / float(segments) * 2 * Mathf::PI;
        m.vertices.push_back({std::sin(a) * radius, y, std::cos(a) * radius});
        m.normals.push_back(normal);
        m.uv.push_back({0.5f + std::sin(a) * 0.5f, 0.5f + std::cos(a) * 0.5f});
        // Rim vertex s is at centre + 1 + s, so this triangle joins the previous rim vertex and
        // the one just added.
        if (s > 0)
            m.triangles.insert(m.triangles.end(),
                               {centre, centre + uint32_t(s), centre + uint32_t(s) + 1});
    }
}

}  // namespace

// `segments` around the round ones, `rings` from pole to pole of a sphere (and of a capsule's two
// caps together).
std::shared_ptr<Mesh> BuildPrimitive(PrimitiveType type, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    const int kSegments = segments;
    switch (type) {
        case PrimitiveType::Cube:
            m->name = "Cube";
            AddQuadFace(*m, {0, 0, -0.5f}, Vec3::right, Vec3::up, Vec3::back);
            AddQuadFace(*m, {0, 0, 0.5f}, Vec3::left, Vec3::up, Vec3::forward);
            AddQuadFace(*m, {0.5f, 0, 0}, Vec3::forward, Vec3::up, Vec3::right);
            AddQuadFace(*m, {-0.5f, 0, 0}, Vec3::back, Vec3::up, Vec3::left);
            AddQuadFace(*m, {0, 0.5f, 0}, Vec3::right, Vec3::forward, Vec3::up);
            AddQuadFace(*m, {0, -0.5f, 0}, Vec3::right, Vec3::back, Vec3::down);
            break;
        case PrimitiveType::Quad:
            m->name = "Quad";
            AddQuadFace(*m, {0, 0, 0}, Vec3::right, Vec3::up, Vec3::back);
            break;
        case PrimitiveType::Plane: {
            m->name = "Plane";
            // Cells per side: 11 x 11 vertices and 200 triangles.
            constexpr int n = 10;
            for (int z = 0; z <= n; ++z)
                for (int x = 0; x <= n; ++x) {
                    m->vertices.push_back({float(x) - 5.0f, 0, float(z) - 5.0f});
                    m->normals.push_back(Vec3::up);
                    m->uv.push_back({float(x) / n, float(z) / n});
                }
            for (uint32_t z = 0; z < n; ++z)
                for (uint32_t x = 0; x < n; ++x) {
                    uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                    m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
                }
            break;
        }
        case PrimitiveType::Sphere:
            m->name = "Sphere";
            AddRevolution(*m, kSegments, rings, [](float t) {
                float phi = (t - 0.5f) * Mathf::PI;
                return std::array<float, 4>{0.5f * std::cos(phi), 0.5f * std::sin(phi),
                                            std::cos(phi), std::sin(phi)};
            });
            break;
        case PrimitiveType::Cylinder:
            m->name = "Cylinder";
            AddRevolution(*m, kSegments, 1, [](float t) {
                return std::array<float, 4>{0.5f, t * 2 - 1, 1, 0};
            });
            AddDisc(*m, 1, 0.5f, kSegments, Vec3::up);
            AddDisc(*m, -1, 0.5f, kSegments, Vec3::down);
            break;
        case PrimitiveType::Capsule:
            m->name = "Capsule";
            // Hemisphere, straight part, hemisphere: radius 0.5, total height 2.
            AddRevolution(*m, kSegments, rings + 1, [rings](float t) {
                // With rings = 16 there are 17 bands: 8 for each cap and 1 for the straight part.
                // `rings` must be even, or the halved count leaves the upper cap turning past the
                // pole.
                float all = float(rings + 1), cap = float(rings / 2);
                float phi;
                float y;
                if (t < cap / all) {
                    phi = (t / (cap / all) - 1) * Mathf::PI * 0.5f;
                    y = -0.5f + 0.5f * std::sin(phi);
                } else if (t > (cap + 1) / all) {
                    phi = (t - (cap + 1) / all) / (cap / all) * Mathf::PI * 0.5f;
                    y = 0.5f + 0.5f * std::sin(phi);
                } else {
                    // Rings 8 and 9 of 17 land here, at y = -0.5 and 0.5, and bound the straight
                    // part.
                    phi = 0;
                    y = (t - cap / all) * all - 0.5f;
                }
                return std::array<float, 4>{0.5f * std::cos(phi), y, std::cos(phi), std::sin(phi)};
            });
            break;
    }
    // Needed for the shapes above: the quad faces, for one, are listed against their normals and
    // get flipped here.
    m->OrientTrianglesToNormals();
    m->RecalculateBounds();
    // The stamp must come last, since both calls above raise the version. A later MarkChanged
    // makes the two versions differ, and primitive() then returns none.
    m->primitiveType = type;
    m->primitiveVersion = m->version();
    return m;
}

namespace {
std::shared_ptr<Mesh> Build(PrimitiveType type) {
    return BuildPrimitive(type, 24, 16);
}
}  // namespace

std::shared_ptr<Mesh> Mesh::ShadowPrimitive(PrimitiveType type) {
    // A twelfth of a turn between corners: the faces lie within a hundredth of the size of the
    // surface, well under a shadow-map texel at the usual shadow distances.
    static std::map<PrimitiveType, std::shared_ptr<Mesh>> cache;
    auto& slot = cache[type];
    if (!slot) {
        bool round = type == PrimitiveType::Sphere || type == PrimitiveType::Capsule ||
                     type == PrimitiveType::Cylinder;
        // Flat shapes gain nothing from fewer segments, so they reuse the mesh that Primitive
        // holds.
        slot = round ? BuildPrimitive(type, 12, 8) : Primitive(type);
    }
    return slot;
}

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
    return Build(type);
}

std::shared_ptr<Mesh> Mesh::LoadPrimitive(const std::string& fullPath, std::string& error) {
    std::ifstream file(fullPath);
    std::string word;
    // Reads just the first word and ignores the rest; an empty file fails here like a missing one.
    if (!(file >> word)) {
        error = fullPath + ": cannot read";
        return nullptr;
    }
    static const std::pair<const char*, PrimitiveType> names[] = {
        {"Sphere", PrimitiveType::Sphere},     {"Capsule", PrimitiveType::Capsule},
        {"Cylinder", PrimitiveType::Cylinder}, {"Cube", PrimitiveType::Cube},
        {"Plane", PrimitiveType::Plane},       {"Quad", PrimitiveType::Quad}};
    for (auto& [n, type] : names)
        if (word == n) return Build(type);
    error = fullPath + ": '" + word +
            "' is no primitive (Sphere, Capsule, Cylinder, Cube, Plane, Quad)";
    return nullptr;
}

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    static std::map<PrimitiveType, std::shared_ptr<Mesh>> cache;
    // The first request inserts a null slot, filled below; later ones return the same mesh, so an
    // edit would show for every holder.
    auto& slot = cache[type];
    if (!slot) slot = Build(type);
    return slot;
}

}  // namespace wm
