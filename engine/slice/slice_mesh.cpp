#include <algorithm>
#include <tuple>

#include "engine/slice/cap_triangulation.h"
#include "engine/slice/slice.h"

namespace wm {
namespace {

struct Attributes {
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    void Clear() {
        pos.clear();
        nrm.clear();
        uv.clear();
        col.clear();
    }
};

// One side of the cut being built. Its vertices: the mesh's own on this side or on the plane,
// then every cut point, then the cap's own.
struct Side {
    std::vector<uint32_t> members;  // the mesh's vertices on this side
    std::vector<uint32_t> index;    // mesh vertex -> vertex of this side
    Attributes cap;
    std::vector<std::vector<uint32_t>> tris;
};

struct EdgeEntry {
    uint32_t other, point;
    int next;
};

// Reused between cuts: a block break cuts many small meshes in a row, and allocation would
// cost more than the cutting.
struct Scratch {
    std::vector<float> dist;
    std::vector<int8_t> side;
    // Vertices made on cut edges, after the mesh's own in the vertex pool.
    Attributes cutPoints;
    // Per vertex of the mesh, the cut edges leaving it (a short list).
    std::vector<int> edgeHead;
    std::vector<EdgeEntry> edgeEntries;
    // Edges in the plane of the positive side's triangles, as pool vertices.
    std::vector<std::pair<uint32_t, uint32_t>> planeEdges;
    // Their ends welded by position.
    std::vector<int> weldOf;
    std::vector<uint32_t> welding, weldSource;
    std::vector<std::pair<Vector3, uint32_t>> weldKeys;
    std::vector<std::tuple<int, int, int>> undirected;
    std::vector<std::pair<int, int>> openEdges;
    std::vector<int> first, into, cursor, inPath, capVertex;
    std::vector<Vector2> flat;
    std::vector<int> capTris;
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
        SubMesh whole{0, uint32_t(mesh.triangles.size())};
        const SubMesh* ranges = mesh.subMeshes.empty() ? &whole : mesh.subMeshes.data();
        size_t rangeCount = mesh.subMeshes.empty() ? 1 : mesh.subMeshes.size();
        capSub = std::clamp(capSubMesh, 0, int(rangeCount));
        size_t subCount = std::max(rangeCount, size_t(capSub) + 1);

        s.cutPoints.Clear();
        s.edgeHead.assign(n, -1);
        s.edgeEntries.clear();
        s.planeEdges.clear();
        for (Side& side : s.sides) {
            side.members.clear();
            side.index.resize(n);
            side.cap.Clear();
            side.tris.resize(subCount);
            for (auto& t : side.tris) t.clear();
        }
        // Every vertex goes to its side up front (those on the plane to both): one straight pass
        // instead of a lookup per triangle corner. A vertex on the plane that one side's triangles
        // do not use stays in it unused, on its outline, where it changes no hull or box.
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 2; ++k)
                if (s.side[i] != (k == 0 ? -1 : 1)) {
                    s.sides[k].index[i] = uint32_t(s.sides[k].members.size());
                    s.sides[k].members.push_back(i);
                }

        const std::vector<uint32_t>& t = mesh.triangles;
        for (size_t r = 0; r < rangeCount; ++r) {
            size_t begin = std::min<size_t>(ranges[r].indexStart, t.size());
            size_t end = std::min<size_t>(begin + ranges[r].indexCount, t.size());
            for (size_t i = begin; i + 2 < end; i += 3)
                if (t[i] < n && t[i + 1] < n && t[i + 2] < n) Triangle(r, t[i], t[i + 1], t[i + 2]);
        }
        if (!HasTriangles(s.sides[0]) || !HasTriangles(s.sides[1])) return {};
        Cap();
        return {Finish(s.sides[0]), Finish(s.sides[1])};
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
        Vector3 size = hi - lo, far = glm::max(glm::abs(lo), glm::abs(hi));
        float extent = std::max({size.x, size.y, size.z});
        // Also a few float steps of the coordinates themselves: a point cut off an edge closer
        // to its end than that would round onto the end, and a triangle would fold to a line.
        float eps = 1e-6f * (extent + std::max({far.x, far.y, far.z}));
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
        return pool < n ? mesh.vertices[pool] : s.cutPoints.pos[pool - n];
    }

    // The vertex where edge a-b crosses the plane, shared by both triangles along the edge.
    uint32_t EdgePoint(uint32_t a, uint32_t b) {
        // Always interpolate from the positive end, so that copies of an edge along a texture
        // seam give bit-identical points and the cap outline welds.
        if (s.side[a] < 0) std::swap(a, b);
        for (int e = s.edgeHead[a]; e >= 0; e = s.edgeEntries[size_t(e)].next)
            if (s.edgeEntries[size_t(e)].other == b) return s.edgeEntries[size_t(e)].point;
        float t = s.dist[a] / (s.dist[a] - s.dist[b]);
        Attributes& c = s.cutPoints;
        c.pos.push_back(mesh.vertices[a] + (mesh.vertices[b] - mesh.vertices[a]) * t);
        if (hasNormals)
            c.nrm.push_back(
                Vec3::Normalized(mesh.normals[a] + (mesh.normals[b] - mesh.normals[a]) * t));
        if (hasUv) c.uv.push_back(mesh.uv[a] + (mesh.uv[b] - mesh.uv[a]) * t);
        if (hasColors) {
            const Color &ca = mesh.colors[a], &cb = mesh.colors[b];
            c.col.push_back({ca.r + (cb.r - ca.r) * t, ca.g + (cb.g - ca.g) * t,
                             ca.b + (cb.b - ca.b) * t, ca.a + (cb.a - ca.a) * t});
        }
        uint32_t point = n + uint32_t(c.pos.size() - 1);
        s.edgeEntries.push_back({b, point, s.edgeHead[a]});
        s.edgeHead[a] = int(s.edgeEntries.size() - 1);
        return point;
    }

    static uint32_t Vertex(const Side& side, uint32_t pool, uint32_t n) {
        return pool < n ? side.index[pool] : uint32_t(side.members.size()) + (pool - n);
    }

    void Emit(int sideSign, size_t sub, uint32_t a, uint32_t b, uint32_t c) {
        // A triangle that rounding folded onto a line through a repeated point covers nothing,
        // and its edges cancel; kept, a later cut would multiply it into fans of such folds.
        if (a >= n || b >= n || c >= n) {
            Vector3 pa = PositionOf(a), pb = PositionOf(b), pc = PositionOf(c);
            if (pa == pb || pb == pc || pc == pa) return;
        }
        Side& side = s.sides[sideSign > 0 ? 0 : 1];
        auto& tris = side.tris[sub];
        tris.insert(tris.end(), {Vertex(side, a, n), Vertex(side, b, n), Vertex(side, c, n)});
        if (sideSign > 0) {
            bool oa = OnPlane(a), ob = OnPlane(b), oc = OnPlane(c);
            if (oa && ob) s.planeEdges.push_back({a, b});
            if (ob && oc) s.planeEdges.push_back({b, c});
            if (oc && oa) s.planeEdges.push_back({c, a});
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

    // Welds the ends of the plane edges by position and keeps the edges that stay open: an edge
    // met in both directions (a fold touching the plane, a face lying in it) closes itself.
    void OpenEdges() {
        size_t pool = n + s.cutPoints.pos.size();
        s.weldOf.assign(pool, -1);
        s.welding.clear();
        for (auto [a, b] : s.planeEdges)
            for (uint32_t v : {a, b})
                if (s.weldOf[v] == -1) {
                    s.weldOf[v] = -2;
                    s.welding.push_back(v);
                }
        s.weldKeys.clear();
        for (uint32_t v : s.welding) s.weldKeys.push_back({PositionOf(v), v});
        std::sort(s.weldKeys.begin(), s.weldKeys.end(), [](const auto& x, const auto& y) {
            return std::tie(x.first.x, x.first.y, x.first.z) <
                   std::tie(y.first.x, y.first.y, y.first.z);
        });
        s.weldSource.clear();
        for (size_t i = 0; i < s.weldKeys.size(); ++i) {
            auto [p, v] = s.weldKeys[i];
            if (i == 0 || p != s.weldKeys[i - 1].first) s.weldSource.push_back(v);
            s.weldOf[v] = int(s.weldSource.size() - 1);
        }
        s.undirected.clear();
        for (auto [a, b] : s.planeEdges) {
            int u = s.weldOf[a], v = s.weldOf[b];
            if (u != v) s.undirected.push_back(u < v ? std::tuple{u, v, 1} : std::tuple{v, u, -1});
        }
        std::sort(s.undirected.begin(), s.undirected.end());
        s.openEdges.clear();
        for (size_t i = 0; i < s.undirected.size();) {
            auto [u, v, d] = s.undirected[i];
            int net = 0;
            for (; i < s.undirected.size() && std::get<0>(s.undirected[i]) == u &&
                   std::get<1>(s.undirected[i]) == v;
                 ++i)
                net += std::get<2>(s.undirected[i]);
            for (; net > 0; --net) s.openEdges.push_back({u, v});
            for (; net < 0; ++net) s.openEdges.push_back({v, u});
        }
    }

    void Cap() {
        if (s.planeEdges.empty()) return;
        OpenEdges();
        if (s.openEdges.empty()) return;
        auto& edges = s.openEdges;
        std::sort(edges.begin(), edges.end());
        size_t welds = s.weldSource.size();
        s.first.assign(welds + 1, 0);
        s.into.assign(welds, 0);
        for (auto& e : edges) {
            ++s.first[size_t(e.first) + 1];
            ++s.into[size_t(e.second)];
        }
        for (size_t i = 0; i < welds; ++i) s.first[i + 1] += s.first[i];
        s.cursor.assign(s.first.begin(), s.first.end() - 1);
        // An outline that touches itself at a point (a piece pinched there) is taken apart into
        // simple loops at that point.
        std::vector<std::vector<int>> loops, chains;
        s.inPath.assign(welds, -1);
        auto walk = [&](int start, std::vector<int>& path) {
            path.clear();
            int at = start;
            bool closed = false;
            while (s.cursor[size_t(at)] < s.first[size_t(at) + 1]) {
                s.inPath[size_t(at)] = int(path.size());
                path.push_back(at);
                at = edges[size_t(s.cursor[size_t(at)]++)].second;
                --s.into[size_t(at)];
                if (at == start) {
                    closed = true;
                    break;
                }
                if (int from = s.inPath[size_t(at)]; from >= 0) {
                    loops.emplace_back(path.begin() + from, path.end());
                    for (size_t k = size_t(from); k < path.size(); ++k)
                        s.inPath[size_t(path[k])] = -1;
                    path.resize(size_t(from));
                }
            }
            for (int w : path) s.inPath[size_t(w)] = -1;
            if (!closed) path.push_back(at);
            return closed;
        };
        // Chains first (they start where more edges leave than arrive), then the closed loops.
        std::vector<int> path;
        for (size_t w = 0; w < welds; ++w)
            while (s.first[w + 1] - s.cursor[w] > s.into[w]) {
                bool closed = walk(int(w), path);
                (closed ? loops : chains).push_back(path);
            }
        for (size_t w = 0; w < welds; ++w)
            while (s.cursor[w] < s.first[w + 1]) {
                bool closed = walk(int(w), path);
                (closed ? loops : chains).push_back(path);
            }
        // Chains come from vertices that did not weld exactly (texture seams whose copies differ
        // in the last bits): join ends that nearly meet.
        if (!chains.empty()) JoinChains(chains, loops);
        // The cap runs against the outline of the positive side.
        for (auto& loop : loops) std::reverse(loop.begin(), loop.end());
        if (loops.empty()) return;

        Vector3 tangent = std::fabs(planeNormal.x) < 0.9f ? Vec3::right : Vec3::up;
        tangent = Vec3::Normalized(glm::cross(tangent, planeNormal));
        Vector3 bitangent = glm::cross(planeNormal, tangent);
        s.flat.resize(welds);
        for (size_t w = 0; w < welds; ++w) {
            Vector3 p = PositionOf(s.weldSource[w]);
            s.flat[w] = {glm::dot(p, tangent), glm::dot(p, bitangent)};
        }
        s.capTris.clear();
        slice_internal::TriangulateLoops(s.flat, loops, s.capTris);
        if (s.capTris.empty()) return;

        // Cap vertices of their own: the plane's normal, planar texture coordinates.
        for (int k = 0; k < 2; ++k) {
            Side& side = s.sides[k];
            Attributes& o = side.cap;
            uint32_t base = uint32_t(side.members.size() + s.cutPoints.pos.size());
            s.capVertex.assign(welds, -1);
            Vector3 facing = k == 0 ? -planeNormal : planeNormal;
            auto& cap = side.tris[size_t(capSub)];
            for (size_t i = 0; i + 2 < s.capTris.size(); i += 3) {
                const int* w = &s.capTris[i];
                if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;  // a fold (see Emit)
                uint32_t corner[3];
                for (int j = 0; j < 3; ++j) {
                    size_t w = size_t(s.capTris[i + size_t(j)]);
                    int& v = s.capVertex[w];
                    if (v < 0) {
                        v = int(o.pos.size());
                        uint32_t src = s.weldSource[w];
                        o.pos.push_back(PositionOf(src));
                        if (hasNormals) o.nrm.push_back(facing);
                        if (hasUv) o.uv.push_back(s.flat[w]);
                        if (hasColors)
                            o.col.push_back(src < n ? mesh.colors[src] : s.cutPoints.col[src - n]);
                    }
                    corner[j] = base + uint32_t(v);
                }
                // The negative side's cap faces the other way.
                if (k == 0)
                    cap.insert(cap.end(), {corner[0], corner[1], corner[2]});
                else
                    cap.insert(cap.end(), {corner[0], corner[2], corner[1]});
            }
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
        auto m = std::make_shared<Mesh>();
        m->name = mesh.name;
        const Attributes &cut = s.cutPoints, &cap = side.cap;
        auto gather = [&](auto& to, const auto& from, const auto& cutFrom, const auto& capFrom) {
            to.reserve(side.members.size() + cutFrom.size() + capFrom.size());
            for (uint32_t v : side.members) to.push_back(from[v]);
            to.insert(to.end(), cutFrom.begin(), cutFrom.end());
            to.insert(to.end(), capFrom.begin(), capFrom.end());
        };
        gather(m->vertices, mesh.vertices, cut.pos, cap.pos);
        if (hasNormals) gather(m->normals, mesh.normals, cut.nrm, cap.nrm);
        if (hasUv) gather(m->uv, mesh.uv, cut.uv, cap.uv);
        if (hasColors) gather(m->colors, mesh.colors, cut.col, cap.col);
        size_t total = 0;
        for (auto& tris : side.tris) total += tris.size();
        m->triangles.reserve(total);
        if (side.tris.size() > 1) m->subMeshes.reserve(side.tris.size());
        for (auto& tris : side.tris) {
            if (side.tris.size() > 1)
                m->subMeshes.push_back({uint32_t(m->triangles.size()), uint32_t(tris.size())});
            m->triangles.insert(m->triangles.end(), tris.begin(), tris.end());
        }
        m->RecalculateBounds();
        return m;
    }
};

}  // namespace

MeshSlice SliceMesh(const Mesh& mesh, Vector3 point, Vector3 normal, int capSubMesh) {
    thread_local Scratch scratch;
    return Slicer(mesh, scratch).Run(point, normal, capSubMesh);
}

}  // namespace wm
