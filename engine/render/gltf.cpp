/*
 * Reads the first mesh of a glTF or GLB file into the engine's Mesh. tinygltf parses the file;
 * ReadAccessor checks each accessor against its buffer and unpacks it into a flat array, and
 * LoadGltf joins the triangle primitives into one vertex list and one index list. The z mirroring
 * of positions, normals and bind poses and the swapped triangle winding belong together: changing
 * one means changing the others. Bad data gives null and a message that starts with the file path.
 */
#include <tiny_gltf.h>

#include <cstring>
#include <type_traits>

#include "engine/render/mesh.h"

namespace wm {
namespace {

// glTF is right-handed; mirroring z gives the left-handed frame. The picture a viewer sees stays
// the same, so its counter-clockwise front faces are reversed to wind clockwise.
Vector3 Mirror(Vector3 v) {
    return {v.x, v.y, -v.z};
}

// Copies accessor `index` into `out`, `components` values per element, each converted to T. A file
// that parses can still hold indices that point nowhere, so each one is checked before use. After
// a false return `out` is not to be used.
template <class T>
bool ReadAccessor(const tinygltf::Model& model, int index, int components, std::vector<T>& out,
                  std::string& error) {
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        error = "accessor index out of range";
        return false;
    }
    const tinygltf::Accessor& a = model.accessors[size_t(index)];
    if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size()) {
        error = "accessor without buffer view";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(a.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        error = "buffer view without buffer";
        return false;
    }
    const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
    int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    int count = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    if (componentSize <= 0 || count != components) {
        error = "accessor of an unexpected type";
        return false;
    }
    // Indices are whole numbers; a float of any size would be converted to one.
    if (std::is_integral_v<T> && a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        error = "index accessor of floats";
        return false;
    }
    size_t element = size_t(componentSize * count);
    // A stride of 0 means tightly packed; otherwise elements may be interleaved with other data,
    // such as 12-byte positions 32 bytes apart.
    size_t stride = view.byteStride ? view.byteStride : element;
    // Offsets and counts come from the file: compared against the room left, never summed, so a
    // huge value cannot wrap back into the buffer.
    size_t size = data.size();
    bool past = view.byteOffset > size || a.byteOffset > size - view.byteOffset;
    size_t start = past ? 0 : view.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a whole stride. With 100 bytes, start 4,
    // element 12 and stride 12, (100 - 4 - 12) / 12 is 7, so count may be 8, ending exactly at
    // 100. The element test comes first to keep the subtraction from wrapping.
    if (!past && a.count > 0)
        past = element > size - start || a.count - 1 > (size - start - element) / stride;
    if (past) {
        error = "accessor reaches past its buffer";
        return false;
    }
    out.resize(a.count * size_t(components));
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c) {
            const unsigned char* p = data.data() + start + i * stride + size_t(c * componentSize);
            // A double holds each 32-bit index exactly; a float would round many of those above
            // 16777216.
            double value = 0;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                    float f;
                    // Copied bytewise because p need not be aligned for the type.
                    std::memcpy(&f, p, 4);
                    value = f;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    value = *p;
                    if (a.normalized) value /= 255.0;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t u;
                    std::memcpy(&u, p, 2);
                    value = u;
                    if (a.normalized) value /= 65535.0;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t u;
                    std::memcpy(&u, p, 4);
                    value = u;
                    break;
                }
                default:
                    error = "unsupported component type";
                    return false;
            }
            out[i * size_t(components) + size_t(c)] = T(value);
        }
    return true;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::LoadGltf(const std::string& fullPath, std::string& error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string warn;
    // The length test keeps size() - 4 from wrapping on a path shorter than the suffix.
    bool binary = fullPath.size() >= 4 && fullPath.compare(fullPath.size() - 4, 4, ".glb") == 0;
    bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warn, fullPath)
                     : loader.LoadASCIIFromFile(&model, &error, &warn, fullPath);
    if (!ok) {
        error = fullPath + ": " + error;
        return nullptr;
    }
    if (model.meshes.empty()) {
        error = fullPath + ": no mesh";
        return nullptr;
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = model.meshes[0].name;
    // `what` may be `error` itself: the right side is built in full before the assignment, so the
    // old text survives inside the new message.
    auto fail = [&](const std::string& what) {
        error = fullPath + ": " + what;
        return nullptr;
    };
    for (const tinygltf::Primitive& prim : model.meshes[0].primitives) {
        // A mode of -1 is one left unset and counts as triangles. Strips, fans, lines and points
        // are skipped without an error.
        if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
        auto attr = [&](const char* n) {
            auto it = prim.attributes.find(n);
            return it == prim.attributes.end() ? -1 : it->second;
        };
        std::vector<float> pos, nrm, tex, joints, weights;
        if (attr("POSITION") < 0) return fail("primitive without positions");
        if (!ReadAccessor(model, attr("POSITION"), 3, pos, error)) return fail(error);
        // Positions set the vertex count; an attribute whose count differs is left out below.
        size_t n = pos.size() / 3;
        if (attr("NORMAL") >= 0 && !ReadAccessor(model, attr("NORMAL"), 3, nrm, error))
            return fail(error);
        if (attr("TEXCOORD_0") >= 0 && !ReadAccessor(model, attr("TEXCOORD_0"), 2, tex, error))
            return fail(error);
        if (attr("JOINTS_0") >= 0 && !ReadAccessor(model, attr("JOINTS_0"), 4, joints, error))
            return fail(error);
        // Joint indices come as bytes or shorts; floats could be any number but a bone's.
        if (!joints.empty() && model.accessors[size_t(attr("JOINTS_0"))].componentType ==
                                   TINYGLTF_COMPONENT_TYPE_FLOAT)
            return fail("joint accessor of floats");
        if (attr("WEIGHTS_0") >= 0 && !ReadAccessor(model, attr("WEIGHTS_0"), 4, weights, error))
            return fail(error);
        // Indices in the file start at 0 for each primitive, so they are shifted past the vertices
        // already stored.
        uint32_t base = uint32_t(mesh->vertices.size());
        for (size_t i = 0; i < n; ++i) {
            mesh->vertices.push_back(Mirror({pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]}));
            if (nrm.size() == n * 3)
                mesh->normals.push_back(Mirror({nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]}));
            // glTF counts v from the top; the flip makes it count from the bottom, so 0.25 becomes
            // 0.75.
            if (tex.size() == n * 2) mesh->uv.push_back({tex[i * 2], 1 - tex[i * 2 + 1]});
            if (joints.size() == n * 4 && weights.size() == n * 4) {
                BoneWeight w;
                for (size_t k = 0; k < 4; ++k) {
                    w.boneIndex[k] = int(joints[i * 4 + k]);
                    w.weight[k] = weights[i * 4 + k];
                }
                mesh->boneWeights.push_back(w);
            }
        }
        if (prim.indices >= 0) {
            std::vector<uint32_t> idx;
            if (!ReadAccessor(model, prim.indices, 1, idx, error)) return fail(error);
            if (idx.size() % 3) return fail("index count is not a multiple of 3");
            // Checked against this primitive's own count before `base` is added; afterwards a bad
            // index could land on another primitive's vertex unnoticed.
            for (uint32_t i : idx)
                if (i >= n) return fail("index out of range");
            // Swaps the second and third corners: 0, 1, 2 with base 100 becomes 100, 102, 101.
            for (size_t i = 0; i + 2 < idx.size(); i += 3)
                mesh->triangles.insert(mesh->triangles.end(),
                                       {base + idx[i], base + idx[i + 2], base + idx[i + 1]});
        } else {
            // Without indices, each three vertices in a row form a triangle; of 7 vertices the
            // last stays unused.
            for (uint32_t i = 0; i + 2 < n; i += 3)
                mesh->triangles.insert(mesh->triangles.end(),
                                       {base + i, base + i + 2, base + i + 1});
        }
    }
    // One primitive without normals is enough to make the counts differ and the list slip against
    // the vertices, so normals are then computed anew for the whole mesh.
    if (mesh->normals.size() != mesh->vertices.size()) mesh->RecalculateNormals();
    // Weights belong to vertices by their place in the list, so a partly skinned mesh loses them
    // altogether.
    if (!mesh->boneWeights.empty() && mesh->boneWeights.size() != mesh->vertices.size())
        mesh->boneWeights.clear();
    if (!model.skins.empty() && model.skins[0].inverseBindMatrices >= 0) {
        std::vector<float> m;
        if (!ReadAccessor(model, model.skins[0].inverseBindMatrices, 16, m, error))
            return fail(error);
        // The matrices will meet mirrored vertices: s * m * s flips z back, applies the file's
        // matrix and mirrors the result, so a translation by (1, 2, 3) becomes (1, 2, -3). glTF
        // and glm both store columns first, so no transpose is needed.
        const Matrix4x4 s = glm::scale(Matrix4x4(1), Vector3(1, 1, -1));
        for (size_t i = 0; i + 16 <= m.size(); i += 16)
            mesh->bindposes.push_back(s * glm::make_mat4(&m[i]) * s);
    }
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace wm
