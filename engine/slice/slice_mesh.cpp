#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/slice/cap_triangulation.h"
#include "engine/slice/slice.h"

namespace wm {
namespace {

struct PositionKey {
    uint32_t x, y, z;
    bool operator==(const PositionKey&) const = default;
};
struct PositionHash {
    size_t operator()(const PositionKey& k) const {
        return (size_t(k.x) * 73856093u) ^ (size_t(k.y) * 19349663u) ^ (size_t(k.z) * 83492791u);
    }
};
PositionKey KeyOf(Vector3 p) {
    PositionKey k;
    p += Vector3(0.0f);  // -0 and +0 weld
    std::memcpy(&k.x, &p.x, 4);
    std::memcpy(&k.y, &p.y, 4);
    std::memcpy(&k.z, &p.z, 4);
    return k;
}

uint64_t EdgeKey(uint32_t a, uint32_t b) {
    return uint64_t(a) << 32 | b;
}

// One side of the cut being built: its vertices, and its triangles per sub-mesh.
struct Side {
    std::vector<int> remap;  // pool index -> vertex of this side, -1 while unused
    std::vector<std::vector<uint32_t>> tris;
    std::shared_ptr<Mesh> mesh;
};

// Reused between cuts: a block break cuts many small meshes in a row.
struct Scratch {
    std::vector<float> dist;
    std::vector<int8_t> side;
    // Vertices made on cut edges, after the mesh's own in the vertex pool.
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::unordered_map<uint64_t, uint32_t> edgePoint;
    // Cut outline: pool vertices on the plane welded by position.
    std::vector<int> weldOf;
    std::unordered_map<PositionKey, int, PositionHash> weldByPosition;
    std::vector<uint32_t> weldSource;  // weld -> one pool vertex
    std::unordered_map<uint64_t, int> openEdges;
    Side sides[2];
};

class Slicer {
public:
    Slicer(const Mesh& m, Scratch& s) : mesh(m), s(s), n(uint32_t(m.vertices.size())) {}

    MeshSlice Run(Vector3 point, Vector3 normal, int capSubMesh) {
        planeNormal = Vec3::Normalized(normal);
        if (n == 0 || planeNormal == Vector3(0)) return {};
        if (!Classify(point)) return {};

        hasNormals = mesh.normals.size() == n;
        hasUv = mesh.uv.size() == n;
        hasColors = mesh.colors.size() == n;
        std::vector<SubMesh> ranges = mesh.subMeshes;
        if (ranges.empty()) ranges.push_back({0, uint32_t(mesh.triangles.size())});
        capSub = std::clamp(capSubMesh, 0, int(ranges.size()));
        size_t subCount = std::max(ranges.size(), size_t(capSub) + 1);

        s.pos.clear();
        s.nrm.clear();
        s.uv.clear();
        s.col.clear();
        s.edgePoint.clear();
        s.weldOf.assign(n, -1);
        s.weldByPosition.clear();
        s.weldSource.clear();
        s.openEdges.clear();
        for (Side& side : s.sides) {
            side.remap.assign(n, -1);
            side.tris.resize(subCount);
            for (auto& t : side.tris) t.clear();
            side.mesh = std::make_shared<Mesh>();
            side.mesh->name = mesh.name;
            size_t guess = n / 2 + 16;
            side.mesh->vertices.reserve(guess);
            if (hasNormals) side.mesh->normals.reserve(guess);
            if (hasUv) side.mesh->uv.reserve(guess);
        }

        const std::vector<uint32_t>& t = mesh.triangles;
        for (size_t r = 0; r < ranges.size(); ++r) {
            size_t begin = std::min<size_t>(ranges[r].indexStart, t.size());
            size_t end = std::min<size_t>(begin + ranges[r].indexCount, t.size());
            for (size_t i = begin; i + 2 < end; i += 3)
                if (t[i] < n && t[i + 1] < n && t[i + 2] < n) Triangle(r, t[i], t[i + 1], t[i + 2]);
        }
        if (!HasTriangles(s.sides[0]) || !HasTriangles(s.sides[1])) return {};
        Cap();
        MeshSlice result{Finish(s.sides[0]), Finish(s.sides[1])};
        for (Side& side : s.sides) side.mesh.reset();
        return result;
    }

private:
    const Mesh& mesh;
    Scratch& s;
    uint32_t n;
    Vector3 planeNormal{0};
    bool hasNormals = false, hasUv = false, hasColors = false;
    int capSub = 0;
    float weldTolerance = 0;

    static bool HasTriangles(const Side& side) {
        for (auto& tris : side.tris)
            if (!tris.empty()) return true;
        return false;
    }

    // Signed distances and sides (+1, -1, 0 on the plane); false when nothing lies on both sides.
    bool Classify(Vector3 point) {
        s.dist.resize(n);
        s.side.resize(n);
        Vector3 lo = mesh.vertices[0], hi = lo;
        float offset = glm::dot(planeNormal, point);
        for (uint32_t i = 0; i < n; ++i) {
            const Vector3& v = mesh.vertices[i];
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
            s.dist[i] = glm::dot(planeNormal, v) - offset;
        }
        Vector3 size = hi - lo;
        float extent = std::max({size.x, size.y, size.z});
        float eps = 1e-6f * extent;
        weldTolerance = 1e-5f * extent;
        bool pos = false, neg = false;
        for (uint32_t i = 0; i < n; ++i) {
            float d = s.dist[i];
            int8_t side = d > eps ? 1 : (d < -eps ? -1 : 0);
            s.side[i] = side;
            pos |= side > 0;
            neg |= side < 0;
        }
        return pos && neg;
    }

    bool OnPlane(uint32_t pool) const { return pool >= n || s.side[pool] == 0; }
    Vector3 PositionOf(uint32_t pool) const {
        return pool < n ? mesh.vertices[pool] : s.pos[pool - n];
    }

    // The vertex where edge a-b crosses the plane, shared by both triangles along the edge.
    uint32_t EdgePoint(uint32_t a, uint32_t b) {
        // Always interpolate from the positive end, so that copies of an edge along a texture
        // seam give bit-identical points and the cap outline welds.
        if (s.side[a] < 0) std::swap(a, b);
        auto [it, fresh] = s.edgePoint.try_emplace(EdgeKey(a, b), 0);
        if (!fresh) return it->second;
        float t = s.dist[a] / (s.dist[a] - s.dist[b]);
        s.pos.push_back(mesh.vertices[a] + (mesh.vertices[b] - mesh.vertices[a]) * t);
        if (hasNormals)
            s.nrm.push_back(
                Vec3::Normalized(mesh.normals[a] + (mesh.normals[b] - mesh.normals[a]) * t));
        if (hasUv) s.uv.push_back(mesh.uv[a] + (mesh.uv[b] - mesh.uv[a]) * t);
        if (hasColors) {
            const Color &ca = mesh.colors[a], &cb = mesh.colors[b];
            s.col.push_back({ca.r + (cb.r - ca.r) * t, ca.g + (cb.g - ca.g) * t,
                             ca.b + (cb.b - ca.b) * t, ca.a + (cb.a - ca.a) * t});
        }
        it->second = n + uint32_t(s.pos.size() - 1);
        for (Side& side : s.sides) side.remap.push_back(-1);
        s.weldOf.push_back(-1);
        return it->second;
    }

    uint32_t Vertex(Side& side, uint32_t pool) {
        int& r = side.remap[pool];
        if (r >= 0) return uint32_t(r);
        Mesh& m = *side.mesh;
        r = int(m.vertices.size());
        if (pool < n) {
            m.vertices.push_back(mesh.vertices[pool]);
            if (hasNormals) m.normals.push_back(mesh.normals[pool]);
            if (hasUv) m.uv.push_back(mesh.uv[pool]);
            if (hasColors) m.colors.push_back(mesh.colors[pool]);
        } else {
            uint32_t e = pool - n;
            m.vertices.push_back(s.pos[e]);
            if (hasNormals) m.normals.push_back(s.nrm[e]);
            if (hasUv) m.uv.push_back(s.uv[e]);
            if (hasColors) m.colors.push_back(s.col[e]);
        }
        return uint32_t(r);
    }

    int Weld(uint32_t pool) {
        int& w = s.weldOf[pool];
        if (w >= 0) return w;
        auto [it, fresh] = s.weldByPosition.try_emplace(KeyOf(PositionOf(pool)), 0);
        if (fresh) {
            it->second = int(s.weldSource.size());
            s.weldSource.push_back(pool);
        }
        w = it->second;
        return w;
    }

    // Edges on the plane left open on the positive side outline the cap; an edge met in both
    // directions (a fold touching the plane, a face lying in it) closes itself.
    void NoteEdge(uint32_t a, uint32_t b) {
        if (!OnPlane(a) || !OnPlane(b)) return;
        int u = Weld(a), v = Weld(b);
        if (u == v) return;
        auto back = s.openEdges.find(EdgeKey(uint32_t(v), uint32_t(u)));
        if (back != s.openEdges.end()) {
            if (--back->second == 0) s.openEdges.erase(back);
            return;
        }
        ++s.openEdges[EdgeKey(uint32_t(u), uint32_t(v))];
    }

    void Emit(int sideSign, size_t sub, uint32_t a, uint32_t b, uint32_t c) {
        Side& side = s.sides[sideSign > 0 ? 0 : 1];
        auto& tris = side.tris[sub];
        tris.push_back(Vertex(side, a));
        tris.push_back(Vertex(side, b));
        tris.push_back(Vertex(side, c));
        if (sideSign > 0) {
            NoteEdge(a, b);
            NoteEdge(b, c);
            NoteEdge(c, a);
        }
    }

    void Triangle(size_t sub, uint32_t a, uint32_t b, uint32_t c) {
        int8_t sa = s.side[a], sb = s.side[b], sc = s.side[c];
        bool pos = sa > 0 || sb > 0 || sc > 0, neg = sa < 0 || sb < 0 || sc < 0;
        if (!pos && !neg) {
            // Lying in the plane: it bounds the side it faces away from.
            const Vector3 &pa = mesh.vertices[a], &pb = mesh.vertices[b], &pc = mesh.vertices[c];
            float facing = glm::dot(glm::cross(pb - pa, pc - pa), planeNormal);
            Emit(facing > 0 ? -1 : 1, sub, a, b, c);
            return;
        }
        if (!neg || !pos) {
            Emit(pos ? 1 : -1, sub, a, b, c);
            return;
        }
        // Rotate (a, b, c) so that a is the corner on the plane, or else the corner alone on
        // its side.
        auto rotate = [&] {
            std::swap(a, b);
            std::swap(b, c);
            std::swap(sa, sb);
            std::swap(sb, sc);
        };
        if (sa == 0 || sb == 0 || sc == 0) {
            while (sa != 0) rotate();
            uint32_t e = EdgePoint(b, c);
            Emit(sb, sub, a, b, e);
            Emit(sc, sub, a, e, c);
            return;
        }
        while (sb != sc) rotate();
        uint32_t ab = EdgePoint(a, b), ac = EdgePoint(a, c);
        Emit(sa, sub, a, ab, ac);
        Emit(sb, sub, ab, b, c);
        Emit(sb, sub, ab, c, ac);
    }

    void Cap() {
        if (s.openEdges.empty()) return;
        std::vector<std::pair<int, int>> edges;
        for (auto& [key, count] : s.openEdges)
            for (int k = 0; k < count; ++k)
                edges.push_back({int(key >> 32), int(key & 0xffffffffu)});
        std::sort(edges.begin(), edges.end());
        size_t welds = s.weldSource.size();
        std::vector<int> first(welds + 1, 0), into(welds, 0);
        for (auto& e : edges) {
            ++first[size_t(e.first) + 1];
            ++into[size_t(e.second)];
        }
        for (size_t i = 0; i < welds; ++i) first[i + 1] += first[i];
        std::vector<int> cursor(first.begin(), first.end() - 1);
        auto walk = [&](int start, std::vector<int>& path) {
            path.clear();
            int at = start;
            while (cursor[size_t(at)] < first[size_t(at) + 1]) {
                path.push_back(at);
                at = edges[size_t(cursor[size_t(at)]++)].second;
                --into[size_t(at)];
                if (at == start) return true;
            }
            path.push_back(at);
            return false;
        };
        // Chains first (they start where more edges leave than arrive), then the closed loops.
        std::vector<std::vector<int>> loops, chains;
        std::vector<int> path;
        for (size_t w = 0; w < welds; ++w)
            while (first[w + 1] - cursor[w] > into[w])
                (walk(int(w), path) ? loops : chains).push_back(path);
        for (size_t w = 0; w < welds; ++w)
            while (cursor[w] < first[w + 1]) (walk(int(w), path) ? loops : chains).push_back(path);
        // Chains come from vertices that did not weld exactly (texture seams whose copies differ
        // in the last bits): join ends that nearly meet.
        if (!chains.empty()) JoinChains(chains, loops);
        // The cap runs against the outline of the positive side.
        for (auto& loop : loops) std::reverse(loop.begin(), loop.end());
        if (loops.empty()) return;

        Vector3 tangent = std::fabs(planeNormal.x) < 0.9f ? Vec3::right : Vec3::up;
        tangent = Vec3::Normalized(glm::cross(tangent, planeNormal));
        Vector3 bitangent = glm::cross(planeNormal, tangent);
        std::vector<Vector2> flat(welds);
        for (size_t w = 0; w < welds; ++w) {
            Vector3 p = PositionOf(s.weldSource[w]);
            flat[w] = {glm::dot(p, tangent), glm::dot(p, bitangent)};
        }
        std::vector<int> tris;
        slice_internal::TriangulateLoops(flat, loops, tris);
        if (tris.empty()) return;

        // Cap vertices of their own: the plane's normal, planar texture coordinates.
        std::vector<int> capVertex[2];
        for (int k = 0; k < 2; ++k) {
            capVertex[k].assign(welds, -1);
            Mesh& m = *s.sides[k].mesh;
            Vector3 facing = k == 0 ? -planeNormal : planeNormal;
            for (int w : tris) {
                if (capVertex[k][size_t(w)] >= 0) continue;
                capVertex[k][size_t(w)] = int(m.vertices.size());
                uint32_t src = s.weldSource[size_t(w)];
                m.vertices.push_back(PositionOf(src));
                if (hasNormals) m.normals.push_back(facing);
                if (hasUv) m.uv.push_back(flat[size_t(w)]);
                if (hasColors) m.colors.push_back(src < n ? mesh.colors[src] : s.col[src - n]);
            }
        }
        auto& posCap = s.sides[0].tris[size_t(capSub)];
        auto& negCap = s.sides[1].tris[size_t(capSub)];
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            size_t a = size_t(tris[i]), b = size_t(tris[i + 1]), c = size_t(tris[i + 2]);
            posCap.insert(posCap.end(), {uint32_t(capVertex[0][a]), uint32_t(capVertex[0][b]),
                                         uint32_t(capVertex[0][c])});
            negCap.insert(negCap.end(), {uint32_t(capVertex[1][a]), uint32_t(capVertex[1][c]),
                                         uint32_t(capVertex[1][b])});
        }
    }

    void JoinChains(std::vector<std::vector<int>>& chains, std::vector<std::vector<int>>& loops) {
        float tol2 = weldTolerance * weldTolerance;
        auto near = [&](int a, int b) {
            return Vec3::SqrMagnitude(PositionOf(s.weldSource[size_t(a)]) -
                                      PositionOf(s.weldSource[size_t(b)])) <= tol2;
        };
        std::vector<bool> used(chains.size(), false);
        for (size_t c = 0; c < chains.size(); ++c) {
            if (used[c]) continue;
            used[c] = true;
            std::vector<int> loop = chains[c];
            for (bool grew = true; grew;) {
                grew = false;
                if (loop.size() >= 2 && near(loop.back(), loop.front())) {
                    loop.pop_back();
                    if (loop.size() >= 3) loops.push_back(std::move(loop));
                    break;
                }
                for (size_t o = 0; o < chains.size(); ++o)
                    if (!used[o] && near(loop.back(), chains[o].front())) {
                        used[o] = true;
                        loop.insert(loop.end(), chains[o].begin() + 1, chains[o].end());
                        grew = true;
                        break;
                    }
            }
        }
    }

    std::shared_ptr<Mesh> Finish(Side& side) {
        Mesh& m = *side.mesh;
        size_t total = 0;
        for (auto& tris : side.tris) total += tris.size();
        m.triangles.reserve(total);
        if (side.tris.size() > 1) m.subMeshes.reserve(side.tris.size());
        for (auto& tris : side.tris) {
            if (side.tris.size() > 1)
                m.subMeshes.push_back({uint32_t(m.triangles.size()), uint32_t(tris.size())});
            m.triangles.insert(m.triangles.end(), tris.begin(), tris.end());
        }
        m.RecalculateBounds();
        return side.mesh;
    }
};

}  // namespace

MeshSlice SliceMesh(const Mesh& mesh, Vector3 point, Vector3 normal, int capSubMesh) {
    thread_local Scratch scratch;
    return Slicer(mesh, scratch).Run(point, normal, capSubMesh);
}

}  // namespace wm
