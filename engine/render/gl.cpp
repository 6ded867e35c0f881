/*
 * Holds the GL function pointers and the small context state (loaded, language, generation) behind
 * the queries in gl.h.
 */
#include "engine/render/gl.h"

namespace wm::glfn {
#define WM_GL_DEFINE(type, name) type name = nullptr;
WM_GL_FUNCTIONS(WM_GL_DEFINE)
#undef WM_GL_DEFINE
}  // namespace wm::glfn

namespace wm::gl {
namespace {
bool loaded = false;
bool es = true;
unsigned generation = 0;
}  // namespace

// A missing function does not end the loading: later pointers are still filled in, `missing` keeps
// the first absent name, and the generation stays as it was.
bool Load(void* (*getProc)(const char*), const char*& missing) {
    missing = nullptr;
#define WM_GL_LOAD(type, name)                           \
    glfn::name = reinterpret_cast<type>(getProc(#name)); \
    if (!glfn::name && !missing) missing = #name;
    WM_GL_FUNCTIONS(WM_GL_LOAD)
#undef WM_GL_LOAD
    loaded = missing == nullptr;
    if (loaded) ++generation;
    return loaded;
}

bool Available() {
    return loaded;
}
unsigned ContextGeneration() {
    return generation;
}
void MarkContextLost() {
    loaded = false;
    ++generation;
}
bool IsEs() {
    return es;
}
void SetIsEs(bool isEs) {
    es = isEs;
}
const char* ShaderHeader() {
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
              : "#version 330 core\n";
}

}  // namespace wm::gl
