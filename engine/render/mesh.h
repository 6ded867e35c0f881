#pragma once
// Triangle meshes: CPU data the game may edit, uploaded to the GPU when drawn after a change.
// Front faces wind clockwise seen from outside (the left-handed convention of the content).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/math.h"

namespace wm {

struct Bounds {
    Vector3 center{0};
    Vector3 extents{0};
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
};

struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{1, 0, 0, 0};
};

/// A range of `Mesh::triangles` (in indices, a multiple of 3) drawn with one material.
struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

namespace gpu {
struct MeshBuffers;
}

class Mesh final : public Asset {
public:
    Mesh();
    ~Mesh() override;

    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<uint32_t> triangles;
    /// Ranges of `triangles`, sub-mesh i drawn with the renderer's material i (its first where it
    /// has fewer); empty means one sub-mesh of every triangle.
    std::vector<SubMesh> subMeshes;
    std::vector<BoneWeight> boneWeights;
    /// Per bone: mesh space to the bone's space at bind time.
    std::vector<Matrix4x4> bindposes;
    Bounds bounds;

    /// Call after editing the arrays; the next draw uploads them again.
    void MarkChanged() { ++changeVersion; }
    uint64_t version() const { return changeVersion; }
    void RecalculateNormals();
    void RecalculateBounds();
    /// Makes every triangle wind clockwise seen from the side its vertex normals point to.
    void OrientTrianglesToNormals();
    /// Deep copy of the data (a new asset with no resource path).
    std::shared_ptr<Mesh> Clone() const;

    /// Shared, read-only primitive of the usual size: cube 1, sphere diameter 1, capsule 2 x 1,
    /// cylinder 2 x 1, plane 10 x 10 facing up, quad 1 x 1 facing -z.
    static std::shared_ptr<Mesh> Primitive(PrimitiveType type);
    static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);
    /// The primitive this mesh was made as, while its data is unchanged since; none otherwise.
    std::optional<PrimitiveType> primitive() const {
        return changeVersion == primitiveVersion ? primitiveType : std::nullopt;
    }
    /// A coarser copy of a round primitive for drawing its shadow, its corners on the same
    /// surface (so it lies within the primitive); the primitive itself for the others. Shared.
    static std::shared_ptr<Mesh> ShadowPrimitive(PrimitiveType type);

    /// Reads the first mesh of a glTF 2.0 file (.gltf or .glb) with its skin's bind poses, turned
    /// into the left-handed frame.
    [[nodiscard]] static std::shared_ptr<Mesh> LoadGltf(const std::string& fullPath,
                                                        std::string& error);
    /// A file whose text is a primitive's name ("Cube", "Sphere", ...): a new copy of it.
    [[nodiscard]] static std::shared_ptr<Mesh> LoadPrimitive(const std::string& fullPath,
                                                             std::string& error);

    gpu::MeshBuffers* gpuBuffers() const { return gpu.get(); }
    void SetGpuBuffers(std::unique_ptr<gpu::MeshBuffers> buffers);

private:
    uint64_t changeVersion = 1;
    std::optional<PrimitiveType> primitiveType;
    uint64_t primitiveVersion = 0;
    friend std::shared_ptr<Mesh> BuildPrimitive(PrimitiveType type, int segments, int rings);
    std::unique_ptr<gpu::MeshBuffers> gpu;
};

}  // namespace wm
