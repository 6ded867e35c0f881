// Builds the goal's models as glTF 2.0 files with their data embedded: the finish arch, a band of
// rectangular section swept up one pillar, over a half circle and down the other, standing on the
// ground and centred on x = 0, z = 0. Deterministic: same program, same files.
//
//   make_goal_models <output folder>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct MeshData {
    std::vector<V3> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;

    /// A flat quad a-b-c-d facing `normal`, wound counter-clockwise seen from that side.
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 normal, float u0, float u1) {
        auto base = uint32_t(positions.size());
        for (V3 p : {a, b, c, d}) {
            positions.push_back(p);
            normals.push_back(normal);
        }
        uvs.push_back({u0, 0});
        uvs.push_back({u1, 0});
        uvs.push_back({u1, 1});
        uvs.push_back({u0, 1});
        bool ccw = Dot(Cross(b - a, c - a), normal) > 0;
        const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint32_t k : order[ccw ? 0 : 1]) indices.push_back(base + k);
    }
};

/// A point of the arch's centre line: place, unit tangent, distance along the line.
struct PathPoint {
    float x, y, tx, ty, s;
};

/// Pillars of `pillarHeight` at x = +-radius joined by a half circle of `radius`.
std::vector<PathPoint> ArchPath(float radius, float pillarHeight, int arcSegments) {
    std::vector<PathPoint> path;
    float s = 0;
    path.push_back({-radius, 0, 0, 1, s});
    s += pillarHeight;
    for (int i = 0; i <= arcSegments; ++i) {
        float a = std::numbers::pi_v<float> * (1 - float(i) / float(arcSegments));
        float x = radius * std::cos(a), y = pillarHeight + radius * std::sin(a);
        // Moving clockwise over the top: the tangent is the angle's derivative, negated.
        path.push_back({x, y, std::sin(a), -std::cos(a), s});
        s += radius * std::numbers::pi_v<float> / float(arcSegments);
    }
    s -= radius * std::numbers::pi_v<float> / float(arcSegments);
    s += pillarHeight;
    path.push_back({radius, 0, 0, -1, s});
    return path;
}

/// Sweeps a `width` (across the line, in the arch's plane) by `depth` (z) rectangle along `path`.
MeshData Sweep(const std::vector<PathPoint>& path, float width, float depth) {
    MeshData m;
    float hw = width / 2, hd = depth / 2, total = path.back().s;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const PathPoint& p = path[i];
        const PathPoint& q = path[i + 1];
        // The outward normal in the plane: the tangent turned a quarter to its left.
        V3 np{-p.ty, p.tx, 0}, nq{-q.ty, q.tx, 0};
        V3 cp{p.x, p.y, 0}, cq{q.x, q.y, 0};
        V3 z{0, 0, hd};
        float u0 = p.s / total, u1 = q.s / total;
        V3 po = cp + np * hw, pi = cp - np * hw, qo = cq + nq * hw, qi = cq - nq * hw;
        // Outer and inner faces carry the smooth normals of a curve: one quad per side per step,
        // each edge with its own normal.
        for (auto [a, b, n1, n2] :
             {std::array<V3, 4>{po, qo, np, nq}, std::array<V3, 4>{pi, qi, np * -1, nq * -1}}) {
            V3 corners[4] = {a + z, b + z, b - z, a - z};
            V3 normals[4] = {n1, n2, n2, n1};
            auto start = uint32_t(m.positions.size());
            for (int k = 0; k < 4; ++k) {
                m.positions.push_back(corners[k]);
                m.normals.push_back(normals[k]);
                m.uvs.push_back({k == 0 || k == 3 ? u0 : u1, k < 2 ? 0.0f : 1.0f});
            }
            bool ccw = Dot(Cross(corners[1] - corners[0], corners[2] - corners[0]), n1 + n2) > 0;
            const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
            for (uint32_t k : order[ccw ? 0 : 1]) m.indices.push_back(start + k);
        }
        m.Quad(po + z, qo + z, qi + z, pi + z, {0, 0, 1}, u0, u1);
        m.Quad(po - z, qo - z, qi - z, pi - z, {0, 0, -1}, u0, u1);
    }
    // The feet.
    for (const PathPoint* p : {&path.front(), &path.back()}) {
        V3 c{p->x, p->y, 0}, n{-p->ty, p->tx, 0}, z{0, 0, hd};
        V3 facing = p == &path.front() ? V3{-p->tx, -p->ty, 0} : V3{p->tx, p->ty, 0};
        m.Quad(c + n * hw + z, c - n * hw + z, c - n * hw - z, c + n * hw - z, facing, 0, 1);
    }
    return m;
}

std::string Base64(const std::vector<unsigned char>& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) n |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < data.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[n & 63] : '=';
    }
    return out;
}

template <class T>
void Append(std::vector<unsigned char>& bytes, const std::vector<T>& values) {
    size_t at = bytes.size();
    bytes.resize(at + values.size() * sizeof(T));
    std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(T));
}

bool WriteGltf(const std::string& path, const std::string& name, const MeshData& m) {
    std::vector<unsigned char> bytes;
    Append(bytes, m.positions);
    size_t normalsAt = bytes.size();
    Append(bytes, m.normals);
    size_t uvsAt = bytes.size();
    Append(bytes, m.uvs);
    size_t indicesAt = bytes.size();
    Append(bytes, m.indices);

    V3 lo = m.positions[0], hi = m.positions[0];
    for (V3 p : m.positions) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    using nlohmann::json;
    const size_t count = m.positions.size();
    auto view = [](size_t offset, size_t length, int target) {
        return json{
            {"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}};
    };
    json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "WobbelMan make_goal_models"}}},
        {"scene", 0},
        {"scenes", json::array({{{"nodes", {0}}}})},
        {"nodes", json::array({{{"name", name}, {"mesh", 0}}})},
        {"meshes",
         json::array(
             {{{"name", name},
               {"primitives",
                json::array({{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
                              {"indices", 3},
                              {"mode", 4}}})}}})},
        {"buffers",
         json::array({{{"byteLength", bytes.size()},
                       {"uri", "data:application/octet-stream;base64," + Base64(bytes)}}})},
        {"bufferViews",
         json::array({view(0, normalsAt, 34962), view(normalsAt, uvsAt - normalsAt, 34962),
                      view(uvsAt, indicesAt - uvsAt, 34962),
                      view(indicesAt, bytes.size() - indicesAt, 34963)})},
        {"accessors",
         json::array(
             {{{"bufferView", 0},
               {"componentType", 5126},
               {"count", count},
               {"type", "VEC3"},
               {"min", {lo.x, lo.y, lo.z}},
               {"max", {hi.x, hi.y, hi.z}}},
              {{"bufferView", 1}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
              {{"bufferView", 2}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}},
              {{"bufferView", 3},
               {"componentType", 5125},
               {"count", m.indices.size()},
               {"type", "SCALAR"}}})},
    };
    std::ofstream out(path, std::ios::binary);
    out << doc.dump(1) << "\n";
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_goal_models <output folder>\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Wide enough for the course, tall enough to read from afar; the band is a unit square thick.
    MeshData arch = Sweep(ArchPath(5.5f, 3.5f, 32), 1.0f, 1.0f);
    std::string path = (dir / "GoalArch.gltf").string();
    if (!WriteGltf(path, "GoalArch", arch)) {
        std::fprintf(stderr, "make_goal_models: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu vertices, %zu triangles\n", path.c_str(), arch.positions.size(),
                arch.indices.size() / 3);
    return 0;
}
