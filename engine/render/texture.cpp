/*
 * Turns image files into tightly packed RGBA pixels in memory and supplies a shared white texture.
 * Load returns null with the error set on failure; GPU objects are handed in separately through
 * SetGpuTexture.
 */
#include "engine/render/texture.h"

#include <stb_image.h>

#include <cstring>
#include <string>

#include "engine/render/gpu_resources.h"

namespace wm {

// Constructor and destructor stay out of the header, where gpu::TextureObject is only declared:
// deleting through unique_ptr needs the complete type.
Texture::Texture() = default;
Texture::~Texture() = default;
void Texture::SetGpuTexture(std::unique_ptr<gpu::TextureObject> t) {
    gpu = std::move(t);
}

std::shared_ptr<Texture> Texture::Load(const std::string& fullPath, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // The header's size is checked first: stb would allocate whatever it claims.
    if (stbi_info(fullPath.c_str(), &w, &h, &channels) &&
        (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)) {
        error =
            fullPath + ": an image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
        return nullptr;
    }
    // A file whose header could not be read also gets here and fails with stb's own reason. The 4
    // forces RGBA whatever the file holds.
    unsigned char* data = stbi_load(fullPath.c_str(), &w, &h, &channels, 4);
    if (!data) {
        error =
            fullPath + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable image");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return t;
}

std::shared_ptr<Texture> Texture::White() {
    // Built once, on the first call; callers share this object, so editing it affects them all.
    static std::shared_ptr<Texture> white = [] {
        auto t = std::make_shared<Texture>();
        t->name = "White";
        t->width = t->height = 1;
        t->pixels = {255, 255, 255, 255};
        return t;
    }();
    return white;
}

}  // namespace wm
