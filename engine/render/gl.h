/*
 * Gives the render module its GL calls as function pointers in wm::glfn that carry the standard
 * names, so that code with a using-directive for that namespace, such as gpu.cpp, writes plain GL
 * calls. One macro list produces the declarations. With GL_GLES_PROTOTYPES at 0 the Khronos header
 * contributes types and constants but no prototypes. The functions in wm::gl deal with the
 * context: loading comes first, with a context current, and the generation number then lets the
 * handles in gpu.h tell names of the present context from those of an earlier one.
 */
#pragma once
// OpenGL ES 3.0 entry points, loaded at run time from the current context so that the same code
// runs on ES 3.0 and on desktop GL 3.3 core. Private to the render module.

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

namespace wm::glfn {

// The list pairs each GL function with its Khronos pointer type. X is applied to every pair, so
// several expansions can share the list without drifting apart. The type must be the one belonging
// to the name, because calls are compiled against it. A function left out has no declaration here,
// as prototypes are off; one added becomes a condition for Load to succeed. Every line except the
// last needs its trailing backslash, and a // comment inside the list would swallow the entries
// after it.
#define WM_GL_FUNCTIONS(X)                                                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                   \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                       \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                           \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                               \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
    X(PFNGLCLEARPROC, glClear)                                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
    X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                                       \
    X(PFNGLCOLORMASKPROC, glColorMask)                                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
    X(PFNGLCULLFACEPROC, glCullFace)                                             \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
    X(PFNGLDISABLEPROC, glDisable)                                               \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                       \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                   \
    X(PFNGLENABLEPROC, glEnable)                                                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)             \
    X(PFNGLFINISHPROC, glFinish)                                                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                           \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                       \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                 \
    X(PFNGLGETERRORPROC, glGetError)                                             \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
    X(PFNGLGETSTRINGPROC, glGetString)                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                   \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                         \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLSCISSORPROC, glScissor)                                               \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                         \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                   \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                           \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                           \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                           \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                         \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                 \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
    X(PFNGLVIEWPORTPROC, glViewport)

// Makes each pair an extern variable: X(PFNGLCLEARPROC, glClear) becomes extern PFNGLCLEARPROC
// glClear; and a call to glClear then goes through the address the variable holds. The semicolon
// belongs to this macro, since the list puts none between its entries.
#define WM_GL_DECLARE(type, name) extern type name;
// Only declarations come out here, so all includers share the same variables, and each variable
// needs exactly one definition in a single source file. The helper macro is undefined right after,
// while WM_GL_FUNCTIONS stays defined for other code to expand with a macro of its own.
WM_GL_FUNCTIONS(WM_GL_DECLARE)
#undef WM_GL_DECLARE

}  // namespace wm::glfn

namespace wm::gl {

/// Loads every entry point through `getProc`; false (with `missing` set) when one is absent.
[[nodiscard]] bool Load(void* (*getProc)(const char*), const char*& missing);
/// True once a context is current and loaded. Headless runs never load.
bool Available();
/// Incremented for every new context; GPU objects made under another context are not deleted.
unsigned ContextGeneration();
// GL names die with their context, and the handles in gpu.h are not told so one by one.
// Handle::valid asks Available and ContextGeneration each time, so these two must reflect a loss
// before handles are released; otherwise a stale number could delete an unrelated object of the
// new context.
void MarkContextLost();
// ES and desktop contexts differ in shading language, so the first line of a shader depends on the
// kind.
bool IsEs();
// The kind of context has to be settled before the first program is built: Compile in gpu.cpp puts
// ShaderHeader in front of each source as it compiles, and a program already linked keeps the text
// it was made from.
void SetIsEs(bool es);
/// Shader text header for the context's language ("#version 300 es" or "#version 330 core").
const char* ShaderHeader();

}  // namespace wm::gl
