#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace wm {

namespace gpu {
struct TextureObject;
}

/// RGBA8 image; uploaded on first use.
class Texture final : public Asset {
public:
    Texture();
    ~Texture() override;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // rows from the top
    bool linearFilter = true;
    bool repeat = false;

    /// PNG, JPEG, TGA, BMP through stb_image.
    [[nodiscard]] static std::shared_ptr<Texture> Load(const std::string& fullPath,
                                                       std::string& error);
    static std::shared_ptr<Texture> White();

    void MarkChanged() { ++changeVersion; }
    uint64_t version() const { return changeVersion; }
    gpu::TextureObject* gpuTexture() const { return gpu.get(); }
    void SetGpuTexture(std::unique_ptr<gpu::TextureObject> t);

private:
    uint64_t changeVersion = 1;
    std::unique_ptr<gpu::TextureObject> gpu;
};

}  // namespace wm
