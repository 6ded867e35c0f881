// Feeds arbitrary bytes to the texture loader as an image file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "scratch_folder.h"

// Mutes the log once, then writes each input to a scratch file and loads it as a texture; a failed
// load is a normal outcome, an inconsistent image aborts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = wm::fuzz::WriteInput("image.png", data, size);
    std::string error;
    auto t = wm::Texture::Load(path, error);
    // Four entries per pixel, so 3 x 2 needs 24. The product is taken in size_t to avoid int
    // overflow.
    if (t && (t->width <= 0 || t->height <= 0 ||
              t->pixels.size() != size_t(t->width) * size_t(t->height) * 4)) {
        std::fprintf(stderr, "a %d x %d image with %zu bytes\n", t->width, t->height,
                     t->pixels.size());
        std::abort();
    }
    return 0;
}
