// Builds the player character: the template (thirteen jointed bodies with their colliders,
// joints, damage thresholds and wiring) and the skinned meshes that dress it (the rounded body,
// the two hands, the arms on the stretch bands). Both come from the one rig below, so the meshes'
// bind poses always match the template's rest pose.
//   make_character <assets folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using glm::vec3;

constexpr float kPi = 3.14159265f;

// ---- The rig --------------------------------------------------------------------------------

enum class Shape { Box, Capsule, Sphere };
enum class Link { None, Character, Spring };

struct Part {
    const char* name;
    const char* field;  // WobbelMan's ManPart field, less "ManPart"
    int parent;         // index into the rig, -1 for the root body
    vec3 local;         // pivot, from the parent's pivot; every part rests unrotated
    float mass;
    float breakSpeed;  // impact speed that tears the part: threshold = mass * speed^2
    Shape shape;
    vec3 center;  // collider centre from the pivot
    vec3 size;    // box size; capsule (radius, height, axis); sphere (radius)
    Link link;
    // Character joint: bend about x in [low, high], twist about the limb, splay about the third.
    float low = 0, high = 0, twist = 0, splay = 0;
    const char* comment = nullptr;
};

// Units: the course is 24 wide; the character stands about 4.8 tall, hands 4.6 apart in the
// T pose, so a grab (hands 4.5 apart) needs the arms spread nearly straight.
const std::vector<Part> kRig = {
    {"Hips",
     "hips",
     -1,
     {0, 2.0f, 0},
     5.0f,
     0,
     Shape::Box,
     {0, 0, 0},
     {1.0f, 0.7f, 0.7f},
     Link::None,
     0,
     0,
     0,
     0,
     "The root body: the pull and the launch act on it, so it never tears."},
    {"Left Thigh",
     "leftThigh",
     0,
     {-0.32f, -0.3f, 0},
     3.0f,
     72,
     Shape::Capsule,
     {0, -0.4f, 0},
     {0.24f, 0.95f, 1},
     Link::Character,
     -100,
     30,
     20,
     35},
    {"Left Leg",
     "leftLeg",
     1,
     {0, -0.8f, 0},
     2.0f,
     68,
     Shape::Capsule,
     {0, -0.42f, 0},
     {0.22f, 0.9f, 1},
     Link::Character,
     -5,
     120,
     5,
     5},
    {"Right Thigh",
     "rightThigh",
     0,
     {0.32f, -0.3f, 0},
     3.0f,
     72,
     Shape::Capsule,
     {0, -0.4f, 0},
     {0.24f, 0.95f, 1},
     Link::Character,
     -100,
     30,
     20,
     35},
    {"Right Leg",
     "rightLeg",
     3,
     {0, -0.8f, 0},
     2.0f,
     68,
     Shape::Capsule,
     {0, -0.42f, 0},
     {0.22f, 0.9f, 1},
     Link::Character,
     -5,
     120,
     5,
     5},
    {"Body",
     "body",
     0,
     {0, 0.3f, 0},
     7.0f,
     0,
     Shape::Capsule,
     {0, 0.65f, 0},
     {0.55f, 1.6f, 1},
     Link::Character,
     -30,
     60,
     25,
     20,
     "The torso holds both arms; like the pelvis it never tears."},
    {"Left Arm",
     "leftArm",
     5,
     {-0.6f, 1.15f, 0},
     3.0f,
     64,
     Shape::Capsule,
     {-0.45f, 0, 0},
     {0.2f, 0.9f, 0},
     Link::Spring},
    {"Left Forearm",
     "leftForearm",
     6,
     {-0.9f, 0, 0},
     2.5f,
     64,
     Shape::Capsule,
     {-0.4f, 0, 0},
     {0.18f, 0.8f, 0},
     Link::Spring},
    {"Left Hand",
     "leftHand",
     7,
     {-0.8f, 0, 0},
     2.0f,
     115,
     Shape::Box,
     {-0.22f, 0, 0.02f},
     {0.5f, 0.22f, 0.45f},
     Link::Spring},
    {"Head",
     "head",
     5,
     {0, 1.5f, 0},
     2.5f,
     95,
     Shape::Sphere,
     {0, 0.5f, 0},
     {0.55f, 0, 0},
     Link::Character,
     -40,
     40,
     50,
     30},
    {"Right Arm",
     "rightArm",
     5,
     {0.6f, 1.15f, 0},
     3.0f,
     64,
     Shape::Capsule,
     {0.45f, 0, 0},
     {0.2f, 0.9f, 0},
     Link::Spring},
    {"Right Forearm",
     "rightForearm",
     10,
     {0.9f, 0, 0},
     2.5f,
     64,
     Shape::Capsule,
     {0.4f, 0, 0},
     {0.18f, 0.8f, 0},
     Link::Spring},
    {"Right Hand",
     "rightHand",
     11,
     {0.8f, 0, 0},
     2.0f,
     115,
     Shape::Box,
     {0.22f, 0, 0.02f},
     {0.5f, 0.22f, 0.45f},
     Link::Spring},
};

// Scene value of the arm springs until the first press: the same as after a release, so the
// arms are as tight before the first pull as between pulls.
constexpr float kRestSpring = 6000;
constexpr float kJumpForce = 32;
// Scale from the finger's drag to the pull on the legs.
constexpr float kThreshold = 0.35f;

vec3 RestPosition(int i) {
    vec3 p(0);
    for (; i >= 0; i = kRig[size_t(i)].parent) p += kRig[size_t(i)].local;
    return p;
}

std::string PathOf(int i) {
    std::string p = kRig[size_t(i)].name;
    for (int j = kRig[size_t(i)].parent; j >= 0; j = kRig[size_t(j)].parent)
        p = std::string(kRig[size_t(j)].name) + "/" + p;
    return p;
}

// ---- Meshes ---------------------------------------------------------------------------------

struct MeshData {
    std::vector<vec3> positions, normals;
    std::vector<uint16_t> joints;  // four per vertex
    std::vector<float> weights;    // four per vertex
    std::vector<uint32_t> indices;
    std::vector<glm::mat4> inverseBind;
    std::vector<std::string> boneNames;
};

/// A surface of revolution about `axis` through `centre`: `radius(t)` and `offset(t)` along the
/// axis for t in [0, 1] from one pole to the other, every vertex bound to `bone`.
void AddRevolved(MeshData& m, vec3 centre, vec3 axis, int bone, int rings, int segments,
                 float (*radius)(float, const float*), float (*offset)(float, const float*),
                 const float* params) {
    axis = glm::normalize(axis);
    vec3 side = std::fabs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, vec3(0, 1, 0)))
                                         : glm::normalize(glm::cross(axis, vec3(1, 0, 0)));
    vec3 up = glm::cross(side, axis);
    uint32_t base = uint32_t(m.positions.size());
    for (int r = 0; r <= rings; ++r) {
        float t = float(r) / float(rings);
        float rad = radius(t, params), off = offset(t, params);
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * float(s) / float(segments);
            vec3 dir = std::cos(a) * side + std::sin(a) * up;
            m.positions.push_back(centre + axis * off + dir * rad);
            m.normals.push_back(dir);  // fixed below from the surface
            m.joints.insert(m.joints.end(), {uint16_t(bone), 0, 0, 0});
            m.weights.insert(m.weights.end(), {1, 0, 0, 0});
        }
    }
    int stride = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(r * stride + s), b = a + 1, c = a + uint32_t(stride),
                     d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
}

// Ellipsoid-ish blob: params = {half length, radius}.
float SphereRadius(float t, const float* p) {
    return p[1] * std::sin(kPi * t);
}
float SphereOffset(float t, const float* p) {
    return -p[0] * std::cos(kPi * t);
}
// Capsule: params = {half length of the straight part, radius}; a third of the rings per part.
float CapsuleRadius(float t, const float* p) {
    if (t < 1.0f / 3) return p[1] * std::sin(kPi / 2 * t * 3);
    if (t > 2.0f / 3) return p[1] * std::sin(kPi / 2 * (1 - t) * 3);
    return p[1];
}
float CapsuleOffset(float t, const float* p) {
    if (t < 1.0f / 3) return -p[0] - p[1] * std::cos(kPi / 2 * t * 3);
    if (t > 2.0f / 3) return p[0] + p[1] * std::cos(kPi / 2 * (1 - t) * 3);
    return -p[0] + 2 * p[0] * (t - 1.0f / 3) * 3;
}

void AddBlob(MeshData& m, vec3 centre, vec3 axis, float halfLength, float radius, int bone) {
    float p[2] = {halfLength, radius};
    AddRevolved(m, centre, axis, bone, 14, 20, SphereRadius, SphereOffset, p);
}

void AddCapsule(MeshData& m, vec3 centre, vec3 axis, float length, float radius, int bone) {
    float p[2] = {std::max(0.0f, length / 2 - radius), radius};
    AddRevolved(m, centre, axis, bone, 18, 20, CapsuleRadius, CapsuleOffset, p);
}

/// Smooth normals from the triangles, and every triangle wound clockwise seen from outside,
/// which is the engine's front face.
void Finish(MeshData& m) {
    std::vector<vec3> n(m.positions.size(), vec3(0));
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
             c = m.positions[m.indices[i + 2]];
        vec3 f = glm::cross(b - a, c - a);
        // The revolved surfaces' radial direction tells outside from inside.
        vec3 out =
            m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
        if (glm::dot(f, out) < 0) {
            std::swap(m.indices[i + 1], m.indices[i + 2]);
            f = -f;
        }
        for (int k = 0; k < 3; ++k) n[m.indices[i + size_t(k)]] += f;
    }
    for (size_t i = 0; i < n.size(); ++i) {
        float len = glm::length(n[i]);
        if (len > 1e-8f) m.normals[i] = n[i] / len;
    }
}

std::string Base64(const std::vector<uint8_t>& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[v & 63] : '=';
    }
    return out;
}

/// glTF is right-handed: z flips, and with it the winding and the bind matrices.
bool WriteGltf(const std::string& path, const MeshData& m, const char* meshName) {
    std::vector<uint8_t> buf;
    auto append = [&buf](const void* p, size_t n) {
        while (buf.size() % 4) buf.push_back(0);
        size_t at = buf.size();
        buf.resize(at + n);
        std::memcpy(buf.data() + at, p, n);
        return at;
    };
    std::vector<float> pos, nrm;
    vec3 lo(1e9f), hi(-1e9f);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        vec3 p(m.positions[i].x, m.positions[i].y, -m.positions[i].z);
        vec3 q(m.normals[i].x, m.normals[i].y, -m.normals[i].z);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        pos.insert(pos.end(), {p.x, p.y, p.z});
        nrm.insert(nrm.end(), {q.x, q.y, q.z});
    }
    std::vector<uint32_t> idx;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        idx.insert(idx.end(), {m.indices[i], m.indices[i + 2], m.indices[i + 1]});
    const glm::mat4 flip = glm::scale(glm::mat4(1), vec3(1, 1, -1));
    std::vector<float> ibm;
    for (const glm::mat4& b : m.inverseBind) {
        glm::mat4 g = flip * b * flip;
        ibm.insert(ibm.end(), glm::value_ptr(g), glm::value_ptr(g) + 16);
    }
    size_t n = m.positions.size();
    size_t oPos = append(pos.data(), pos.size() * 4);
    size_t oNrm = append(nrm.data(), nrm.size() * 4);
    size_t oJnt = append(m.joints.data(), m.joints.size() * 2);
    size_t oWgt = append(m.weights.data(), m.weights.size() * 4);
    size_t oIdx = append(idx.data(), idx.size() * 4);
    size_t oIbm = append(ibm.data(), ibm.size() * 4);

    json g;
    g["asset"] = {{"version", "2.0"}, {"generator", "make_character"}};
    json views = json::array(), accessors = json::array();
    auto view = [&](size_t offset, size_t length, int target) {
        json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        if (target) v["target"] = target;
        views.push_back(v);
        return int(views.size() - 1);
    };
    auto accessor = [&](int bufferView, int componentType, size_t count, const char* type) {
        accessors.push_back({{"bufferView", bufferView},
                             {"componentType", componentType},
                             {"count", count},
                             {"type", type}});
        return int(accessors.size() - 1);
    };
    int aPos = accessor(view(oPos, pos.size() * 4, 34962), 5126, n, "VEC3");
    accessors[size_t(aPos)]["min"] = {lo.x, lo.y, lo.z};
    accessors[size_t(aPos)]["max"] = {hi.x, hi.y, hi.z};
    int aNrm = accessor(view(oNrm, nrm.size() * 4, 34962), 5126, n, "VEC3");
    int aJnt = accessor(view(oJnt, m.joints.size() * 2, 34962), 5123, n, "VEC4");
    int aWgt = accessor(view(oWgt, m.weights.size() * 4, 34962), 5126, n, "VEC4");
    int aIdx = accessor(view(oIdx, idx.size() * 4, 34963), 5125, idx.size(), "SCALAR");
    int aIbm = accessor(view(oIbm, ibm.size() * 4, 0), 5126, m.inverseBind.size(), "MAT4");
    g["buffers"] = json::array({{{"byteLength", buf.size()},
                                 {"uri", "data:application/octet-stream;base64," + Base64(buf)}}});
    g["bufferViews"] = views;
    g["accessors"] = accessors;
    g["meshes"] = json::array(
        {{{"name", meshName},
          {"primitives",
           json::array(
               {{{"attributes",
                  {{"POSITION", aPos}, {"NORMAL", aNrm}, {"JOINTS_0", aJnt}, {"WEIGHTS_0", aWgt}}},
                 {"indices", aIdx}}})}}});
    json nodes = json::array(), jointIds = json::array();
    for (size_t i = 0; i < m.boneNames.size(); ++i) {
        nodes.push_back({{"name", m.boneNames[i]}});
        jointIds.push_back(i);
    }
    nodes.push_back({{"name", meshName}, {"mesh", 0}, {"skin", 0}});
    g["nodes"] = nodes;
    g["skins"] = json::array({{{"joints", jointIds}, {"inverseBindMatrices", aIbm}}});
    json sceneNodes = json::array();
    for (size_t i = 0; i < nodes.size(); ++i) sceneNodes.push_back(i);
    g["scenes"] = json::array({{{"nodes", sceneNodes}}});
    g["scene"] = 0;
    std::ofstream f(path);
    f << g.dump() << "\n";
    return bool(f);
}

/// The body: every part but the arms a rounded shape bound to its own bone, the shapes
/// overlapping at the joints so that a bent joint shows no gap. Hands come as their own meshes.
MeshData BodyMesh() {
    MeshData m;
    for (size_t i = 0; i < kRig.size(); ++i) {
        m.boneNames.push_back(kRig[i].name);
        m.inverseBind.push_back(glm::translate(glm::mat4(1), -RestPosition(int(i))));
    }
    auto at = [](int i, vec3 d) { return RestPosition(i) + d; };
    AddBlob(m, at(0, {0, 0.05f, 0}), {1, 0, 0}, 0.6f, 0.45f, 0);  // pelvis
    for (int thigh : {1, 3}) {
        AddCapsule(m, at(thigh, {0, -0.4f, 0}), {0, 1, 0}, 1.05f, 0.27f, thigh);
        AddCapsule(m, at(thigh + 1, {0, -0.4f, 0}), {0, 1, 0}, 0.95f, 0.24f, thigh + 1);
        // Feet: a flattened blob pointing forward.
        AddBlob(m, at(thigh + 1, {0, -0.8f, 0.15f}), {0, 0, 1}, 0.32f, 0.2f, thigh + 1);
    }
    AddBlob(m, at(5, {0, 0.7f, 0}), {0, 1, 0}, 0.95f, 0.62f, 5);  // torso
    AddBlob(m, at(9, {0, 0.5f, 0}), {0, 1, 0}, 0.58f, 0.58f, 9);  // head
    // The arms are the stretch bands' (ArmsMesh): drawn on the parts' own bones they would turn
    // with each part and part at every joint as the springs stretch.
    Finish(m);
    return m;
}

/// A mitten on one bone at the origin of the hand's own frame, pointing along +x (the right
/// hand; the left is mirrored by its own mesh).
MeshData HandMesh(float side, const char* bone, vec3 rest) {
    MeshData m;
    m.boneNames.push_back(bone);
    m.inverseBind.push_back(glm::translate(glm::mat4(1), -rest));
    AddBlob(m, rest + vec3(side * 0.26f, 0, 0.02f), {1, 0, 0}, 0.34f, 0.26f, 0);
    AddBlob(m, rest + vec3(side * 0.12f, 0, 0.26f), {0.3f * side, 0, 1}, 0.14f, 0.1f, 0);  // thumb
    Finish(m);
    return m;
}

// ---- The arms ------------------------------------------------------------------------------
// Each arm is drawn by its three stretch bands alone, end to end: shoulder to elbow (on the upper
// arm's band), elbow to wrist (the forearm's), wrist to hand (the hand's). A band runs from the
// socket where its part hangs to the socket where the next part hangs on it (the hand's to the
// hand), so one band's end is the next one's start however the springs stretch and the parts
// turn, and the arm reads as one rubbery limb from the shoulder to the hand.

// The arm parts in band order, the order of the arms' bones.
const std::vector<int> kArmParts = {6, 7, 8, 10, 11, 12};

/// Where the band of arm part `i` ends: the socket of the part that hangs on it, or the part.
std::string BandEnd(int i) {
    for (size_t j = 0; j < kRig.size(); ++j)
        if (kRig[j].parent == i && kRig[j].link == Link::Spring)
            return PathOf(i) + "/" + kRig[j].name + " Socket";
    return PathOf(i);
}

std::string BandSocket(int i) {
    return PathOf(kRig[size_t(i)].parent) + "/" + kRig[size_t(i)].name + " Socket";
}

/// The band's radius at rest: the drawn arm of the part it mostly covers, a little wider than
/// the part's collider.
float BandRadius(int i) {
    const Part& p = kRig[size_t(i)];
    return (p.shape == Shape::Capsule ? p.size.x : kRig[size_t(p.parent)].size.x) + 0.02f;
}

/// One band: a tube along z with rounded ends, its start on bone `startBone` (the thickness
/// node) and its end on `startBone + 1` (the end node), both bound at their own origin. Gom turns
/// the thickness node's z to the end and thins x and y, so the tube spans the two nodes.
void AddBand(MeshData& m, uint16_t startBone, float radius) {
    const int segments = 20, capRings = 6;
    // The ends are flattened domes: they thin with the band but keep their depth, and the next
    // band's dome fills a bent joint.
    const float capDepth = 0.6f;
    struct Ring {
        float radius, z;
        vec3 normal;  // at angle 0 round the tube
        uint16_t bone;
    };
    std::vector<Ring> rings;
    for (int k = 0; k <= capRings; ++k) {  // start pole to equator
        float a = kPi / 2 * float(k) / float(capRings);
        rings.push_back({radius * std::sin(a), -capDepth * radius * std::cos(a),
                         glm::normalize(vec3(std::sin(a), 0, -std::cos(a) / capDepth)), startBone});
    }
    for (int k = capRings; k >= 0; --k) {  // equator to end pole
        float a = kPi / 2 * float(k) / float(capRings);
        rings.push_back({radius * std::sin(a), capDepth * radius * std::cos(a),
                         glm::normalize(vec3(std::sin(a), 0, std::cos(a) / capDepth)),
                         uint16_t(startBone + 1)});
    }
    uint32_t base = uint32_t(m.positions.size());
    std::vector<vec3> stretched;  // the ends a unit apart, to wind the triangles by
    for (const Ring& r : rings)
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * float(s) / float(segments);
            vec3 d(std::cos(a), std::sin(a), 0);
            vec3 p = d * r.radius + vec3(0, 0, r.z);
            m.positions.push_back(p);
            m.normals.push_back(d * r.normal.x + vec3(0, 0, r.normal.z));
            m.joints.insert(m.joints.end(), {r.bone, 0, 0, 0});
            m.weights.insert(m.weights.end(), {1, 0, 0, 0});
            stretched.push_back(p + vec3(0, 0, r.bone == startBone ? 0.0f : 1.0f));
        }
    const int stride = segments + 1;
    for (size_t r = 0; r + 1 < rings.size(); ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(int(r) * stride + s), b = a + 1, c = a + uint32_t(stride),
                     d = c + 1;
            for (std::array<uint32_t, 3> t : {std::array<uint32_t, 3>{a, c, b}, {b, c, d}}) {
                vec3 p0 = stretched[t[0] - base], p1 = stretched[t[1] - base],
                     p2 = stretched[t[2] - base];
                vec3 out = m.normals[t[0]] + m.normals[t[1]] + m.normals[t[2]];
                if (glm::dot(glm::cross(p1 - p0, p2 - p0), out) < 0) std::swap(t[1], t[2]);
                m.indices.insert(m.indices.end(), t.begin(), t.end());
            }
        }
}

MeshData ArmsMesh() {
    MeshData m;
    for (int i : kArmParts) {
        m.boneNames.push_back(std::string(kRig[size_t(i)].name) + " Band Start");
        m.boneNames.push_back(std::string(kRig[size_t(i)].name) + " Band End");
        m.inverseBind.insert(m.inverseBind.end(), {glm::mat4(1), glm::mat4(1)});
    }
    for (size_t b = 0; b < kArmParts.size(); ++b)
        AddBand(m, uint16_t(2 * b), BandRadius(kArmParts[b]));
    return m;
}

// ---- The template ---------------------------------------------------------------------------

json Ref(const std::string& path, const char* component = nullptr) {
    json r = {{"ref", path}};
    if (component) r["component"] = component;
    return r;
}

json Asset(const char* path) {
    return {{"asset", path}};
}

/// The arms' bones on the template: each band's thickness node and end node.
json ArmBones() {
    json bones = json::array();
    for (int i : kArmParts) {
        bones.push_back(Ref(BandSocket(i) + "/Scale", "Transform"));
        bones.push_back(Ref(BandEnd(i) + "/End", "Transform"));
    }
    return bones;
}

json Vec(vec3 v) {
    auto round = [](float x) { return std::round(x * 1000) / 1000; };
    return {round(v.x), round(v.y), round(v.z)};
}

json Collider(const Part& p) {
    json fields = {{"sharedMaterial", Asset("PhysicMaterials/WobbelSkin")}};
    fields["center"] = Vec(p.center);
    switch (p.shape) {
        case Shape::Box:
            fields["size"] = Vec(p.size);
            return {{"type", "BoxCollider"}, {"fields", fields}};
        case Shape::Capsule:
            fields["radius"] = p.size.x;
            fields["height"] = p.size.y;
            fields["direction"] = int(p.size.z);
            return {{"type", "CapsuleCollider"}, {"fields", fields}};
        case Shape::Sphere:
            fields["radius"] = p.size.x;
            return {{"type", "SphereCollider"}, {"fields", fields}};
    }
    return {};
}

/// Nodes under a limb's end that carry nothing but place the trail three levels down.
json TrailChain(const char* prefix, vec3 step) {
    json tip = {{"name", std::string(prefix) + " Tip End"}, {"position", Vec(step * 0.5f)}};
    json mid = {{"name", std::string(prefix) + " Tip"},
                {"position", Vec(step)},
                {"children", json::array({tip})}};
    return {{"name", prefix}, {"position", Vec(step)}, {"children", json::array({mid})}};
}

json PartObject(int i, std::vector<json>& children) {
    const Part& p = kRig[size_t(i)];
    json components = json::array();
    components.push_back({{"type", "Rigidbody"},
                          {"fields",
                           {{"mass", p.mass},
                            {"angularDrag", 0.05f},
                            {"interpolation", 1},
                            {"maxAngularVelocity", 20}}}});
    components.push_back(Collider(p));
    if (p.link == Link::Character) {
        components.push_back({{"type", "CharacterJoint"},
                              {"fields",
                               {{"connectedBody", Ref(PathOf(p.parent), "Rigidbody")},
                                {"axis", {1, 0, 0}},
                                {"swingAxis", {0, 1, 0}},
                                {"lowTwistLimit", p.low},
                                {"highTwistLimit", p.high},
                                {"swing1Limit", p.twist},
                                {"swing2Limit", p.splay},
                                {"enableProjection", true},
                                {"projectionDistance", 0.1f}}}});
    } else if (p.link == Link::Spring) {
        components.push_back({{"type", "SpringJoint"},
                              {"fields",
                               {{"connectedBody", Ref(PathOf(p.parent), "Rigidbody")},
                                {"spring", kRestSpring},
                                {"damper", 400},
                                {"minDistance", 0},
                                {"maxDistance", 0}}}});
    }
    bool hand = std::strstr(p.name, "Hand") != nullptr;
    if (hand)
        components.push_back({{"type", "ConfigurableJoint"},
                              {"comment",
                               "Free until a grab connects it to an anchor and locks "
                               "its three linear motions."},
                              {"fields",
                               {{"xMotion", 2},
                                {"yMotion", 2},
                                {"zMotion", 2},
                                {"angularXMotion", 2},
                                {"angularYMotion", 2},
                                {"angularZMotion", 2},
                                {"projectionMode", 1},
                                {"projectionDistance", 0.05f}}}});
    json part = {{"type", "ManPart"},
                 {"fields",
                  {{"damageThreshold",
                    p.breakSpeed > 0 ? std::round(p.mass * p.breakSpeed * p.breakSpeed) : 1.0e9f},
                   {"notifier", Ref(PathOf(i), "RigidbodyEventNotifier")},
                   {"rb", Ref(PathOf(i), "Rigidbody")}}}};
    if (p.link == Link::Spring)
        part["fields"]["gom"] = Ref("Joint/" + std::string(p.name) + " Band");
    if (p.breakSpeed > 0)
        part["comment"] = "Threshold = mass x " + std::to_string(int(p.breakSpeed)) +
                          "^2: an impact at " + std::to_string(int(p.breakSpeed)) +
                          " units/s tears the part.";
    components.push_back(part);
    components.push_back(
        {{"type", "RigidbodyEventNotifier"}, {"fields", {{"onCollisionEnter", Ref("", nullptr)}}}});
    components.back()["fields"]["onCollisionEnter"]["call"] = "OnCollisionEnter";
    components.back()["fields"]["onCollisionEnter"]["component"] = "Player";
    if (i == 0) {
        components.push_back({{"type", "Hip"}});
        components.push_back(
            {{"type", "CameraImpulseSource"},
             {"comment", "The splash into water: a short downward jolt."},
             {"fields", {{"impulse", {0, -0.8f, 0}}, {"frequency", 9}, {"duration", 0.6f}}}});
    }
    json o = {{"name", p.name},
              {"tag", "Player"},
              {"layer", "Body"},
              {"position", Vec(p.local)},
              {"components", components}};
    if (p.comment) o["comment"] = p.comment;
    json kids = json::array();
    // The trail's node comes first: the set-up takes the first active child, three deep.
    if (std::strstr(p.name, "Leg") && !std::strstr(p.name, "Thigh"))
        kids.push_back(
            TrailChain(p.name[0] == 'L' ? "Left Foot" : "Right Foot", {0, -0.35f, 0.12f}));
    if (hand) {
        float s = p.name[0] == 'L' ? -1.0f : 1.0f;
        kids.push_back(
            TrailChain(p.name[0] == 'L' ? "Left Fingers" : "Right Fingers", {s * 0.22f, 0, 0}));
    }
    for (json& c : children) kids.push_back(std::move(c));
    if (!kids.empty()) o["children"] = kids;
    return o;
}

json BuildHierarchy(int i) {
    std::vector<json> children;
    for (size_t j = 0; j < kRig.size(); ++j)
        if (kRig[j].parent == i) children.push_back(BuildHierarchy(int(j)));
    // Sockets where the bands start, on the part the arm hangs from; each band's end hangs on
    // the part it follows (the next socket out, or the hand), so that between physics steps
    // both ends are drawn with the parts they join.
    for (size_t j = 0; j < kRig.size(); ++j) {
        if (kRig[j].parent != i || kRig[j].link != Link::Spring) continue;
        json nodes = json::array({{{"name", "Scale"}}});
        if (kRig[size_t(i)].link == Link::Spring) nodes.push_back({{"name", "End"}});
        children.push_back({{"name", std::string(kRig[j].name) + " Socket"},
                            {"position", Vec(kRig[j].local)},
                            {"children", nodes}});
    }
    if (kRig[size_t(i)].link == Link::Spring && BandEnd(i) == PathOf(i))
        children.push_back({{"name", "End"}});
    if (i == 9) {  // eyes
        for (float s : {-1.0f, 1.0f})
            children.push_back(
                {{"name", s < 0 ? "Left Eye" : "Right Eye"},
                 {"position", Vec({s * 0.2f, 0.62f, 0.5f})},
                 {"scale", Vec({0.16f, 0.2f, 0.1f})},
                 {"components", json::array({{{"type", "MeshFilter"},
                                              {"fields", {{"sharedMesh", Asset("Meshes/Sphere")}}}},
                                             {{"type", "MeshRenderer"},
                                              {"fields",
                                               {{"sharedMaterials", {Asset("Materials/WobbelEye")}},
                                                {"shadowCastingMode", 0}}}}})}});
    }
    return PartObject(i, children);
}

// ---- Skins 1 and 2 --------------------------------------------------------------------------
// Each skin is a model of its own (its meshes on a copy of the rig's bones, at rest) that
// BoneMapReset puts on the character's own bones by name when the skin is first shown.

// The parts a piece hangs on, by rig index, in the order of the piece's own bones: the pack on
// the torso; the wings on the torso, upper arms and forearms.
const std::vector<int> kPackBones = {5};
const std::vector<int> kWingBones = {5, 6, 7, 10, 11};

/// A mesh on `bones` of the rig (all of them when empty), bound at the rest pose, with no
/// geometry yet.
MeshData RigMesh(const std::vector<int>& bones) {
    MeshData m;
    for (size_t i = 0; i < kRig.size(); ++i)
        if (bones.empty() || std::find(bones.begin(), bones.end(), int(i)) != bones.end()) {
            m.boneNames.push_back(kRig[i].name);
            m.inverseBind.push_back(glm::translate(glm::mat4(1), -RestPosition(int(i))));
        }
    return m;
}

/// Appends `from`'s geometry to `to`, its bone i becoming `to`'s bone `bones[i]`.
void AppendMesh(MeshData& to, const MeshData& from, const std::vector<int>& bones) {
    uint32_t base = uint32_t(to.positions.size());
    to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
    to.normals.insert(to.normals.end(), from.normals.begin(), from.normals.end());
    for (uint16_t j : from.joints) to.joints.push_back(uint16_t(bones[j]));
    to.weights.insert(to.weights.end(), from.weights.begin(), from.weights.end());
    for (uint32_t i : from.indices) to.indices.push_back(base + i);
}

/// The body of skin 0 with its hands in one mesh: a skin's own colour covers all of it.
MeshData SuitMesh() {
    MeshData m = BodyMesh();
    AppendMesh(m, HandMesh(-1, "Left Hand", RestPosition(8)), {8});
    AppendMesh(m, HandMesh(1, "Right Hand", RestPosition(12)), {12});
    return m;
}

// A truncated cone: params = {half length, radius at t = 0, radius at t = 1}.
float ConeRadius(float t, const float* p) {
    return p[1] + (p[2] - p[1]) * t;
}
float ConeOffset(float t, const float* p) {
    return -p[0] + 2 * p[0] * t;
}
// A flame: a point at t = 0 swelling to its base radius p[1] at t = 1.
float FlameRadius(float t, const float* p) {
    return p[1] * std::pow(std::sin(kPi / 2 * t), 0.6f);
}

// The rocket pack hangs on the torso's back: two tanks side by side, nozzles under them.
constexpr float kTankX = 0.32f, kTankZ = -0.78f, kTankTop = 3.85f, kNozzleBottom = 2.2f;

/// Skin 1's suit: skin 0's shape with the tanks' nose cones in the suit's colour.
MeshData RocketSuitMesh() {
    MeshData m = SuitMesh();
    for (float s : {-1.0f, 1.0f})
        AddBlob(m, {s * kTankX, kTankTop, kTankZ}, {0, 1, 0}, 0.3f, 0.27f, 5);
    Finish(m);
    return m;
}

MeshData RocketPackMesh() {
    MeshData m = RigMesh(kPackBones);
    for (float s : {-1.0f, 1.0f}) {
        AddCapsule(m, {s * kTankX, 3.1f, kTankZ}, {0, 1, 0}, 1.5f, 0.27f, 0);
        float nozzle[3] = {0.14f, 0.23f, 0.15f};
        AddRevolved(m, {s * kTankX, kNozzleBottom + 0.14f, kTankZ}, {0, 1, 0}, 0, 2, 16, ConeRadius,
                    ConeOffset, nozzle);
    }
    // The bar between the tanks that straps them to the back.
    AddCapsule(m, {0, 3.35f, -0.62f}, {1, 0, 0}, 1.0f, 0.11f, 0);
    AddCapsule(m, {0, 2.75f, -0.6f}, {1, 0, 0}, 1.0f, 0.11f, 0);
    Finish(m);
    return m;
}

MeshData RocketFlameMesh() {
    MeshData m = RigMesh(kPackBones);
    for (float s : {-1.0f, 1.0f}) {
        float outer[3] = {0.5f, 0.2f, 0};
        AddRevolved(m, {s * kTankX, kNozzleBottom - 0.5f, kTankZ}, {0, 1, 0}, 0, 10, 16,
                    FlameRadius, ConeOffset, outer);
    }
    Finish(m);
    return m;
}

/// Skin 2's wings: a membrane from each arm down to the side of the torso, in stripes that
/// alternate between `stripe` 0 and 1 along the arm. The arm edge rides on the upper arm and
/// forearm, the body edge on the torso, so the membrane stretches as the arms do.
MeshData GliderWingMesh(int stripe) {
    MeshData m = RigMesh(kWingBones);
    const int columns = 8, rows = 6;
    for (int arm : {6, 10}) {
        uint16_t own = arm == 6 ? 1 : 3;  // the upper arm among the wings' bones
        float s = arm == 6 ? -1.0f : 1.0f;
        vec3 shoulder = RestPosition(arm), wrist = RestPosition(arm + 2);
        vec3 waist = RestPosition(5) + vec3(s * 0.45f, 0.1f, 0);
        vec3 hem = RestPosition(5) + vec3(s * 1.6f, -0.3f, 0);
        float upper = kRig[size_t(arm) + 1].local.x * s;  // shoulder to elbow
        float reach = glm::length(wrist - shoulder);
        auto place = [&](float u, float v) {
            return glm::mix(glm::mix(shoulder, wrist, u), glm::mix(waist, hem, u), v);
        };
        for (int c = stripe; c < columns; c += 2)
            for (int r = 0; r < rows; ++r) {
                uint32_t base = uint32_t(m.positions.size());
                for (int k = 0; k < 4; ++k) {
                    float u = float(c + (k & 1)) / columns, v = float(r + (k >> 1)) / rows;
                    m.positions.push_back(place(u, v));
                    m.normals.push_back({0, 0, -1});
                    float limb = (1 - v) * glm::smoothstep(0.0f, 0.25f, u);
                    float elbow = glm::smoothstep(upper - 0.15f, upper + 0.15f, u * reach);
                    m.joints.insert(m.joints.end(), {own, uint16_t(own + 1), 0, 0});
                    m.weights.insert(m.weights.end(),
                                     {limb * (1 - elbow), limb * elbow, 1 - limb, 0});
                }
                m.indices.insert(m.indices.end(),
                                 {base, base + 2, base + 1, base + 1, base + 2, base + 3});
            }
    }
    Finish(m);
    return m;
}

struct SkinPiece {
    const char* name;      // of the wearing object and of its source under the skin's model
    const char* mesh;      // resource path, also the file under assets/
    const char* material;  // worn by the character's renderer
    MeshData (*build)();
    const std::vector<int>* bones = nullptr;  // the parts it hangs on; all when none
};
struct SkinModel {
    const char* skin;   // the character's skin object, listed in Player.skinList
    const char* model;  // the source model under "Skin Models"
    const char* comment;
    std::vector<SkinPiece> pieces;
};

MeshData GliderWings() {
    return GliderWingMesh(0);
}
MeshData GliderStripes() {
    return GliderWingMesh(1);
}

const std::vector<SkinModel>& SkinModels() {
    static const std::vector<SkinModel> models = {
        {"Skin1",
         "Rocket",
         "Skin 1, the rocket: a red suit with a rocket pack on the back, its two nozzles burning.",
         {{"Rocket Suit", "Meshes/Skins/RocketSuit", "Materials/Skins/RocketSuit", RocketSuitMesh},
          {"Rocket Pack", "Meshes/Skins/RocketPack", "Materials/Skins/RocketMetal", RocketPackMesh,
           &kPackBones},
          {"Rocket Flame", "Meshes/Skins/RocketFlame", "Materials/Skins/RocketFlame",
           RocketFlameMesh, &kPackBones}}},
        {"Skin2",
         "Glider",
         "Skin 2, the glider: a violet suit with striped wings from the arms to the waist.",
         {{"Glider Suit", "Meshes/Skins/GliderSuit", "Materials/Skins/GliderSuit", SuitMesh},
          {"Glider Wings", "Meshes/Skins/GliderWings", "Materials/Skins/GliderWing", GliderWings,
           &kWingBones},
          {"Glider Stripes", "Meshes/Skins/GliderStripes", "Materials/Skins/GliderStripe",
           GliderStripes, &kWingBones}}},
    };
    return models;
}

/// The rig's bones again, unrotated at rest, for a skin's model: no bodies, names only.
json ModelBones(int i) {
    json o = {{"name", kRig[size_t(i)].name}, {"position", Vec(kRig[size_t(i)].local)}};
    json kids = json::array();
    for (size_t j = 0; j < kRig.size(); ++j)
        if (kRig[j].parent == i) kids.push_back(ModelBones(int(j)));
    if (!kids.empty()) o["children"] = kids;
    return o;
}

/// Under "Skin Models": each skin's source meshes on their own bones. The renderers are off, as
/// the models only lend their meshes; the objects stay active, as the re-binding only searches
/// active ones.
json SkinModelsObject() {
    json models = json::array();
    for (const SkinModel& s : SkinModels()) {
        std::string root = std::string("Skin Models/") + s.model;
        json children = json::array();
        for (const SkinPiece& p : s.pieces) {
            json bones = json::array();
            for (size_t i = 0; i < kRig.size(); ++i)
                if (!p.bones ||
                    std::find(p.bones->begin(), p.bones->end(), int(i)) != p.bones->end())
                    bones.push_back(Ref(root + "/Armature/" + PathOf(int(i)), "Transform"));
            children.push_back(
                {{"name", p.name},
                 {"components",
                  json::array({{{"type", "SkinnedMeshRenderer"},
                                {"enabled", false},
                                {"fields", {{"sharedMesh", Asset(p.mesh)}, {"bones", bones}}}}})}});
        }
        children.push_back({{"name", "Armature"}, {"children", json::array({ModelBones(0)})}});
        models.push_back({{"name", s.model}, {"children", children}});
    }
    return {{"name", "Skin Models"},
            {"comment",
             "The meshes of skins 1 and 2, lent to the skins' renderers when a skin is first "
             "worn."},
            {"children", models}};
}

/// A skin's arms: its own renderer of the six stretch bands, in the skin's colour. Tagged "Gom",
/// so that the skin's re-binding leaves it on the bands' nodes.
json ArmsObject(const std::string& name, const char* material) {
    return {{"name", name},
            {"tag", "Gom"},
            {"components", json::array({{{"type", "SkinnedMeshRenderer"},
                                         {"fields",
                                          {{"sharedMesh", Asset("Meshes/WobbelArms")},
                                           {"bones", ArmBones()},
                                           {"sharedMaterials", {Asset(material)}}}}}})}};
}

/// A skin object: hidden until worn, its renderers on the character's bones and with no mesh
/// until BoneMapReset gives them their model's.
std::vector<json> WornSkinObjects() {
    std::vector<json> skins;
    json bones = json::array();
    for (size_t i = 0; i < kRig.size(); ++i) bones.push_back(Ref(PathOf(int(i)), "Transform"));
    for (const SkinModel& s : SkinModels()) {
        json children = json::array();
        for (const SkinPiece& p : s.pieces)
            children.push_back(
                {{"name", p.name},
                 {"components", json::array({{{"type", "SkinnedMeshRenderer"},
                                              {"fields",
                                               {{"bones", bones},
                                                {"sharedMaterials", {Asset(p.material)}}}}}})}});
        children.push_back(ArmsObject(std::string(s.model) + " Arms", s.pieces.front().material));
        skins.push_back(
            {{"name", s.skin},
             {"active", false},
             {"comment", s.comment},
             {"components",
              json::array({{{"type", "BoneMapReset"},
                            {"fields", {{"skin", Ref(std::string("Skin Models/") + s.model)}}}}})},
             {"children", children}});
    }
    return skins;
}

bool WriteSkinMeshes(const std::string& root) {
    std::error_code error;
    std::filesystem::create_directories(root + "/Meshes/Skins", error);
    bool ok = true;
    for (const SkinModel& s : SkinModels())
        for (const SkinPiece& p : s.pieces) {
            std::string name = std::strrchr(p.mesh, '/') + 1;
            ok = WriteGltf(root + "/" + p.mesh + ".gltf", p.build(), name.c_str()) && ok;
        }
    return ok;
}

json Template() {
    json t;
    t["name"] = "Player";
    t["comment"] =
        "Generated by tools/character (target wm_character): edit the rig there, not here. "
        "Thirteen bodies, 40.5 mass units: pelvis 5, thighs 3, shins 2, torso 7, head 2.5, upper "
        "arms 3, forearms 2.5, hands 2. The arms are heavy on purpose: the physics solves each "
        "arm spring once per step as if its own part were free, so a light part (mass m) under "
        "the press's damper of 500 holds only about k / (1 + 10.5 / m) of its stiffness; at the "
        "masses of a typical ragdoll (about 1) the pull outran the arms and the body slid back "
        "without end. At these masses a full pull settles with the arms some 6 units long. "
        "Legs, torso and head hang on character joints with projection; the arms on spring "
        "joints of rest length 0, stiffness 6000 until the first press (as between presses). "
        "threshold 0.35 scales the finger's drag to about 200 force units on each leg (at 1 the "
        "pull stretched the arms past 20 units). jumpForce 32: the second launch stage gives "
        "the pelvis (0, 20, 62) units/s, which under gravity 37 and the trailing arms is a low "
        "arc about 3 units high and some 45 units long. A part tears at mass x speed^2: "
        "thighs 72, shins 68, upper arms and forearms 64, head 95, hands 115 units/s (the hands "
        "whip faster than the body when the arms snap); an ordinary landing from a full pull "
        "hits at about 50, a crash into a wall at 110 tears several parts. Pelvis and torso "
        "never tear.";
    json components = json::array();
    components.push_back({{"type", "Player"},
                          {"fields",
                           {{"wobbelMan", Ref("", "WobbelMan")},
                            {"threshold", kThreshold},
                            {"jumpForce", kJumpForce},
                            {"target", Ref("Target")},
                            {"skinList", json::array({Ref("Skin0"), Ref("Skin1"), Ref("Skin2")})},
                            {"tuning", Asset("PlayerTuning")}}}});
    json wm = {{"hip", Ref("Hips", "Hip")}};
    for (size_t i = 0; i < kRig.size(); ++i)
        wm[std::string(kRig[i].field) + "ManPart"] = Ref(PathOf(int(i)), "ManPart");
    wm["joint"] = Ref("Joint");
    wm["leftHandJoint"] = Ref(PathOf(8), "ConfigurableJoint");
    wm["rightHandJoint"] = Ref(PathOf(12), "ConfigurableJoint");
    json springs = json::array();
    for (int i : {6, 7, 8, 10, 11, 12}) springs.push_back(Ref(PathOf(i), "SpringJoint"));
    wm["springJoints"] = springs;
    wm["grabEffect"] = Asset("Prefabs/Effects/GrabDust");
    wm["renderer"] = Ref("Skin0/Body", "SkinnedMeshRenderer");
    wm["outlineBody"] = Asset("Materials/WobbelBody");
    wm["deathColor"] = Asset("Materials/WobbelDeath");
    // The arms end in the hands and turn to the death colour with them.
    wm["surfaceHands"] = json::array({Ref("Skin0/Left Hand Surface", "SkinnedMeshRenderer"),
                                      Ref("Skin0/Right Hand Surface", "SkinnedMeshRenderer"),
                                      Ref("Skin0/Arms", "SkinnedMeshRenderer")});
    components.push_back({{"type", "WobbelMan"}, {"fields", wm}});
    t["components"] = components;

    json children = json::array();
    children.push_back({{"name", "Target"},
                        {"comment", "Kept on the centre of mass by Player; the cameras follow it."},
                        {"position", Vec(RestPosition(0))}});
    children.push_back(BuildHierarchy(0));

    json bones = json::array();
    for (size_t i = 0; i < kRig.size(); ++i) bones.push_back(Ref(PathOf(int(i)), "Transform"));
    auto skinned = [](const char* name, const char* mesh, json boneRefs, const char* material) {
        return json{{"name", name},
                    {"components", json::array({{{"type", "SkinnedMeshRenderer"},
                                                 {"fields",
                                                  {{"sharedMesh", Asset(mesh)},
                                                   {"bones", boneRefs},
                                                   {"sharedMaterials", {Asset(material)}}}}}})}};
    };
    json skin = {
        {"name", "Skin0"},
        {"comment",
         "Skin 0: the body and the hands, bound to the parts by name, and the arms on the "
         "stretch bands."},
        {"children",
         json::array({skinned("Body", "Meshes/WobbelMan", bones, "Materials/WobbelBody"),
                      skinned("Left Hand Surface", "Meshes/WobbelHandLeft",
                              json::array({Ref(PathOf(8), "Transform")}), "Materials/WobbelBody"),
                      skinned("Right Hand Surface", "Meshes/WobbelHandRight",
                              json::array({Ref(PathOf(12), "Transform")}), "Materials/WobbelBody"),
                      ArmsObject("Arms", "Materials/WobbelBody")})}};
    children.push_back(skin);
    for (json& worn : WornSkinObjects()) children.push_back(std::move(worn));
    children.push_back(SkinModelsObject());

    json bands = json::array();
    for (int i : kArmParts) {
        std::string socket = BandSocket(i);
        bands.push_back(
            {{"name", std::string(kRig[size_t(i)].name) + " Band"},
             {"components", json::array({{{"type", "Gom"},
                                          {"fields",
                                           {{"startPos", Ref(socket, "Transform")},
                                            {"endPos", Ref(BandEnd(i) + "/End", "Transform")},
                                            {"scale", Ref(socket + "/Scale", "Transform")},
                                            {"endObject", Ref(BandEnd(i))}}}}})}});
    }
    children.push_back({{"name", "Joint"},
                        {"active", false},
                        {"comment",
                         "The six stretch bands that draw the arms, shoulder to elbow to wrist "
                         "to hand, each skin with its own renderer (\"Arms\") on their nodes; "
                         "they move once the body is set up."},
                        {"children", bands}});
    t["children"] = children;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_character <assets folder>\n");
        return 2;
    }
    std::string root = argv[1];
    bool ok = WriteGltf(root + "/Meshes/WobbelMan.gltf", BodyMesh(), "WobbelMan");
    ok = WriteGltf(root + "/Meshes/WobbelHandLeft.gltf", HandMesh(-1, "Left Hand", RestPosition(8)),
                   "WobbelHandLeft") &&
         ok;
    ok = WriteGltf(root + "/Meshes/WobbelHandRight.gltf",
                   HandMesh(1, "Right Hand", RestPosition(12)), "WobbelHandRight") &&
         ok;
    ok = WriteGltf(root + "/Meshes/WobbelArms.gltf", ArmsMesh(), "WobbelArms") && ok;
    ok = WriteSkinMeshes(root) && ok;
    std::ofstream t(root + "/Prefabs/Player.prefab.json");
    t << Template().dump(2) << "\n";
    ok = bool(t) && ok;
    if (!ok) std::fprintf(stderr, "make_character: could not write into %s\n", root.c_str());
    return ok ? 0 : 1;
}
