/*
 * Reads back either the last rendered frame or the whole window and writes it as PNG. Both save
 * calls run their capture and pass the result to Write, which takes an empty pixel list as the
 * sign that the capture failed. The captures zero the size before any early return.
 */
#include "engine/render/screenshot.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/render/display.h"
#include "engine/render/gpu.h"

namespace wm {

namespace {
bool Write(const std::string& path, const std::vector<unsigned char>& pixels, int w, int h,
           std::string& error) {
    // Checked before fopen, whose wb mode would truncate an existing file even when there is
    // nothing to save.
    if (pixels.empty()) {
        error = gl::Available() ? "nothing has been rendered yet" : "no GL display (headless run)";
        return false;
    }
    // stb's own writer ignores a short write: a full disk would leave a cut file, reported saved.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Four bytes a pixel and no row padding: a 540 wide image has rows of 2160 bytes.
    bool written = stbi_write_png_to_func(
        [](void* file, void* data, int size) {
            std::fwrite(data, 1, size_t(size), static_cast<std::FILE*>(file));
        },
        f, w, h, 4, pixels.data(), w * 4);
    // The callback drops fwrite's result, so ferror picks up a failed write, and fflush pushes out
    // what is still buffered.
    written = std::fflush(f) == 0 && !std::ferror(f) && written;
    // Taken before fclose, which may change errno.
    int e = errno;
    written = std::fclose(f) == 0 && written;
    if (!written) {
        std::remove(path.c_str());
        error = "cannot write " + path + ": " + std::strerror(e);
        return false;
    }
    return true;
}
}  // namespace

std::vector<unsigned char> Screenshot::Capture(int& width, int& height) {
    width = height = 0;
    if (!gl::Available()) return {};
    gpu::FinalImage image = gpu::Final();
    if (!image.ready) return {};
    width = image.width;
    height = image.height;
    return gpu::ReadFramebuffer(image.framebuffer, width, height);
}

bool Screenshot::Save(const std::string& path, std::string& error) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = Capture(w, h);
    return Write(path, pixels, w, h, error);
}

std::vector<unsigned char> Screenshot::CaptureWindow(int& width, int& height) {
    width = height = 0;
    Display* display = Display::Current();
    if (!display || !gl::Available()) return {};
    return display->CaptureWindow(width, height);
}

bool Screenshot::SaveWindow(const std::string& path, std::string& error) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = CaptureWindow(w, h);
    return Write(path, pixels, w, h, error);
}

}  // namespace wm
