#pragma once
// GPU copies of meshes and textures, owned by the CPU-side assets.

#include <cstdint>
#include <vector>

#include "engine/render/gpu.h"
#include "engine/render/mesh.h"

namespace wm::gpu {

struct MeshBuffers {
    VertexArray vao;
    Buffer vertexBuffer;
    Buffer indexBuffer;
    uint64_t version = 0;
    unsigned generation = 0;
    int indexCount = 0;
    struct Range {
        int start = 0;  // in indices
        int count = 0;
    };
    /// Per sub-mesh, its part of the index buffer (one range when the mesh has none).
    std::vector<Range> subMeshes;
    /// Per bone of a skinned mesh, the mesh-space box of the vertices it moves (extents below
    /// zero: none).
    std::vector<Bounds> boneBounds;
};

struct TextureObject {
    Texture texture;
    uint64_t version = 0;
    unsigned generation = 0;
};

}  // namespace wm::gpu
