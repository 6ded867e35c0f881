// Feeds arbitrary bytes to the glTF mesh loader: as a binary file when they start like one, else as
// a text file. A mesh that loads must index only its own vertices.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    std::string path = wm::fuzz::WriteInput(binary ? "mesh.glb" : "mesh.gltf", data, size);
    std::string error;
    auto mesh = wm::Mesh::LoadGltf(path, error);
    if (!mesh) return 0;
    if (mesh->triangles.size() % 3 != 0) std::abort();
    for (auto i : mesh->triangles)
        if (size_t(i) >= mesh->vertices.size()) {
            std::fprintf(stderr, "triangle index %zu of %zu vertices\n", size_t(i),
                         mesh->vertices.size());
            std::abort();
        }
    return 0;
}
