#pragma once
// Private GL object wrappers. Each owns one GL name and deletes it only under the context that
// made it; objects that outlive their context are dropped without a GL call.

#include <string>
#include <utility>
#include <vector>

#include "engine/render/gl.h"

namespace wm {
class Texture;
}

namespace wm::gpu {

template <void (*Delete)(GLuint)>
class Handle {
public:
    Handle() = default;
    explicit Handle(GLuint name) : id(name), generation(gl::ContextGeneration()) {}
    ~Handle() { Release(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : id(std::exchange(o.id, 0)), generation(o.generation) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            Release();
            id = std::exchange(o.id, 0);
            generation = o.generation;
        }
        return *this;
    }
    GLuint get() const { return id; }
    /// Made under the current context.
    bool valid() const {
        return id != 0 && gl::Available() && generation == gl::ContextGeneration();
    }
    void Release() {
        if (valid()) Delete(id);
        id = 0;
    }

private:
    GLuint id = 0;
    unsigned generation = 0;
};

void DeleteBuffer(GLuint id);
void DeleteVertexArray(GLuint id);
void DeleteTexture(GLuint id);
void DeleteFramebuffer(GLuint id);
void DeleteRenderbuffer(GLuint id);
void DeleteProgram(GLuint id);

using Buffer = Handle<DeleteBuffer>;
using VertexArray = Handle<DeleteVertexArray>;
using Texture = Handle<DeleteTexture>;
using Framebuffer = Handle<DeleteFramebuffer>;
using Renderbuffer = Handle<DeleteRenderbuffer>;
using Program = Handle<DeleteProgram>;

Buffer MakeBuffer();
VertexArray MakeVertexArray();
Texture MakeTexture();
Framebuffer MakeFramebuffer();
Renderbuffer MakeRenderbuffer();
/// Compiles and links; a null program with `error` set on failure.
Program MakeProgram(const std::string& vertex, const std::string& fragment, std::string& error);

/// The frame the renderer draws into, at the internal render size: multisampled when asked for,
/// resolved into a single-sample colour texture that is shown, saved or read back.
class OutputTarget {
public:
    /// Recreates the buffers when the size, sample count or context changed.
    void Ensure(int width, int height, int samples);
    void BindForDrawing();
    /// Multisample resolve; afterwards `resolvedFramebuffer` holds the image.
    void Resolve();
    GLuint resolvedFramebuffer() const { return resolvedFbo.get(); }
    int width() const { return w; }
    int height() const { return h; }
    int samples() const { return sampleCount; }
    bool ready() const { return resolvedFbo.valid(); }
    /// RGBA rows from the top, after `Resolve`.
    std::vector<unsigned char> ReadPixels() const;
    void Release();

private:
    int w = 0, h = 0, sampleCount = 0;
    unsigned generation = 0;
    Framebuffer msaaFbo, resolvedFbo;
    Renderbuffer msaaColor, msaaDepth, resolvedDepth;
    Texture resolvedColor;
};

/// A single-sample colour image with its framebuffer.
class ColorTarget {
public:
    void Ensure(int width, int height);
    GLuint framebuffer() const { return fbo.get(); }
    int width() const { return w; }
    int height() const { return h; }
    bool ready() const { return fbo.valid(); }
    void Release();

private:
    int w = 0, h = 0;
    unsigned generation = 0;
    Framebuffer fbo;
    Texture color;
};

/// The one output of the process (it belongs to the context, not to a scene).
OutputTarget& Output();
/// The scene image with the overlay drawn on it, when the overlay needs another size than the
/// output (a lower internal render size).
ColorTarget& Composite();
/// Whether the last frame's image to show and save is the composite rather than the output.
void SetComposited(bool on);
bool IsComposited();
/// The frame to show or save: framebuffer and size.
struct FinalImage {
    GLuint framebuffer = 0;
    int width = 0, height = 0;
    bool ready = false;
};
FinalImage Final();
/// RGBA rows from the top of a framebuffer.
std::vector<unsigned char> ReadFramebuffer(GLuint framebuffer, int width, int height);
/// The texture's GL name, uploading it first when it changed (render_system.cpp).
GLuint UploadTexture(wm::Texture& texture);
/// Largest sample count the context supports (at least 1).
int MaxSamples();

}  // namespace wm::gpu
