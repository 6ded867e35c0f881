/*
 * Creates and deletes GL objects behind the owning handles, builds shader programs, and keeps the
 * images a frame passes through. A frame calls Ensure on the output, binds it, draws, then
 * resolves; only after that does the single-sample image hold the result. An overlay may go to a
 * second image, and Final picks which of the two is shown or saved. The two targets and the
 * composited flag are shared by the whole process, and nearly everything here needs a loaded,
 * current context and changes its bindings.
 */
#include "engine/render/gpu.h"

#include <algorithm>

#include "engine/core/log.h"

namespace wm::gpu {
using namespace wm::glfn;

// The Delete functions serve as template arguments of Handle. The GL entry points cannot, being
// variables filled at run time, and most of them take a count and an array.
void DeleteBuffer(GLuint id) {
    glDeleteBuffers(1, &id);
}
void DeleteVertexArray(GLuint id) {
    glDeleteVertexArrays(1, &id);
}
void DeleteTexture(GLuint id) {
    glDeleteTextures(1, &id);
}
void DeleteFramebuffer(GLuint id) {
    glDeleteFramebuffers(1, &id);
}
void DeleteRenderbuffer(GLuint id) {
    glDeleteRenderbuffers(1, &id);
}
void DeleteProgram(GLuint id) {
    glDeleteProgram(id);
}

// The handle records the context generation as it is built, so the Make functions must run under
// the context that will use the object. Should GL generate nothing, the name stays 0 and the
// handle is not valid.
Buffer MakeBuffer() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return Buffer(id);
}
VertexArray MakeVertexArray() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return VertexArray(id);
}
Texture MakeTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return Texture(id);
}
Framebuffer MakeFramebuffer() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return Framebuffer(id);
}
Renderbuffer MakeRenderbuffer() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return Renderbuffer(id);
}

namespace {
// Returns a shader the caller must delete, or 0 with the log in `error` and nothing left to free.
GLuint Compile(GLenum kind, const std::string& body, std::string& error) {
    GLuint s = glCreateShader(kind);
    // The header comes first because #version must precede everything else in a shader. GL copies
    // the source, so this string may go when the function returns.
    std::string text = std::string(gl::ShaderHeader()) + body;
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error =
            std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

// Stops at the first failure and frees what was made up to then, so an empty program leaves no GL
// objects behind.
Program MakeProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return {};
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return {};
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Fixed attribute slots shared by every program and vertex layout.
    const char* names[] = {"aPosition", "aNormal", "aUv", "aColor", "aBoneIndex", "aBoneWeight"};
    // Bindings take effect at the next link, so they have to come before glLinkProgram. Names a
    // shader does not use are ignored.
    for (GLuint i = 0; i < 6; ++i) glBindAttribLocation(p, i, names[i]);
    // Per instance: the model matrix in four slots from 6, its normal matrix in three from 10.
    glBindAttribLocation(p, 6, "aModel");
    glBindAttribLocation(p, 10, "aNormalMatrix");
    glLinkProgram(p);
    // An attached shader is only marked here and goes away with its program, so this serves both
    // the success and the failure path.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(p);
        return {};
    }
    return Program(p);
}

// Both the start value and the max keep the result at 1 or more, even when the query fails and
// leaves `n` untouched.
int MaxSamples() {
    GLint n = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &n);
    return std::max(1, n);
}

void OutputTarget::Ensure(int width, int height, int samples) {
    // Clamped before the comparison: with a limit of 4, a request for 8 is compared as 4 and
    // matches the existing buffers instead of rebuilding them on each call.
    samples = std::clamp(samples, 1, MaxSamples());
    if (ready() && width == w && height == h && samples == sampleCount &&
        generation == gl::ContextGeneration())
        return;
    // Release zeroes the size and sample count, so the new values are stored after it.
    Release();
    w = width;
    h = height;
    sampleCount = samples;
    generation = gl::ContextGeneration();

    resolvedColor = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, resolvedColor.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    resolvedFbo = MakeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, resolvedFbo.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor.get(),
                           0);
    if (samples == 1) {
        resolvedDepth = MakeRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, resolvedDepth.get());
        // Zero samples means ordinary single-sample storage, which lets one entry point serve both
        // branches.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  resolvedDepth.get());
    } else {
        msaaFbo = MakeFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo.get());
        msaaColor = MakeRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor.get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  msaaColor.get());
        msaaDepth = MakeRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth.get());
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  msaaDepth.get());
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Errorf("render target {}x{} x{} is incomplete", w, h, samples);
}

// Ensure changes the binding only when it rebuilds, so this call is needed before drawing in
// either case.
void OutputTarget::BindForDrawing() {
    glBindFramebuffer(GL_FRAMEBUFFER, sampleCount > 1 ? msaaFbo.get() : resolvedFbo.get());
    glViewport(0, 0, w, h);
}

void OutputTarget::Resolve() {
    if (sampleCount <= 1) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFbo.get());
    // Resolving multisampled colour requires equal source and destination rectangles, and
    // GL_NEAREST does not stop the samples being combined. An enabled scissor test would clip the
    // copy. Depth is not carried over.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, resolvedFbo.get());
}

std::vector<unsigned char> OutputTarget::ReadPixels() const {
    if (!ready()) return {};
    return ReadFramebuffer(resolvedFbo.get(), w, h);
}

// Leaves `framebuffer` bound and the pack alignment at 1.
std::vector<unsigned char> ReadFramebuffer(GLuint framebuffer, int w, int h) {
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Rows must be packed without padding to fit the vector: at width 3 a row is 12 bytes, which
    // an alignment of 8 would stretch to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows start at the bottom; images start at the top.
    size_t row = size_t(w) * 4;
    // Swaps rows in pairs from the outside in. With 5 rows, 0 trades with 4 and 1 with 3, while
    // row 2 stays.
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(pixels.begin() + long(y * row), pixels.begin() + long((y + 1) * row),
                         pixels.begin() + long((h - 1 - y) * row));
    return pixels;
}

// Also works after a context change, since each handle calls GL only if its name belongs to the
// current context.
void OutputTarget::Release() {
    msaaFbo.Release();
    resolvedFbo.Release();
    msaaColor.Release();
    msaaDepth.Release();
    resolvedDepth.Release();
    resolvedColor.Release();
    w = h = sampleCount = 0;
}

OutputTarget& Output() {
    static OutputTarget target;
    return target;
}

// Follows the same rebuild rule as the output, but attaches no depth buffer, so depth testing has
// no effect in this target.
void ColorTarget::Ensure(int width, int height) {
    if (ready() && width == w && height == h && generation == gl::ContextGeneration()) return;
    Release();
    w = width;
    h = height;
    generation = gl::ContextGeneration();
    color = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, color.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    fbo = MakeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.get(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Errorf("composite target {}x{} is incomplete", w, h);
}

void ColorTarget::Release() {
    fbo.Release();
    color.Release();
    w = h = 0;
}

ColorTarget& Composite() {
    static ColorTarget target;
    return target;
}

namespace {
bool composited = false;
}
void SetComposited(bool on) {
    composited = on;
}
bool IsComposited() {
    return composited;
}

FinalImage Final() {
    // The flag alone is not enough: after a release or context change the composite is not ready,
    // and the output is returned instead. Callers should check `ready`, as framebuffer 0 means the
    // default one to GL.
    if (composited && Composite().ready())
        return {Composite().framebuffer(), Composite().width(), Composite().height(), true};
    OutputTarget& o = Output();
    return {o.resolvedFramebuffer(), o.width(), o.height(), o.ready()};
}

}  // namespace wm::gpu
