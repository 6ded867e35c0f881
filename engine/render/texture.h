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

    /// Longest side of a loadable image (an RGBA image of kMaxSize squared is 256 MiB).
    static constexpr int kMaxSize = 8192;

    /// PNG, JPEG, TGA, BMP through stb_image; an image of no pixels, or with a side longer than
    /// `kMaxSize`, is refused before it is decoded.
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
