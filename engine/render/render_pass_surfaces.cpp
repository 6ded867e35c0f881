/*
 * Turns collected mesh draws into GL calls for the main pass, choosing for each how much of it
 * needs shadow lookups. ShadingOf compares a mesh's screen rectangle with the frame's shadow
 * rectangles, FeaturesOf turns the answer into a shader variant, and Prepare binds that variant
 * before Submit or SubmitInstanced draws. DrawMesh decides the shading itself, while DrawBatch is
 * handed it. The shadow rectangles must therefore be filled in before any surface is drawn.
 */
#include "engine/render/render_passes.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"

namespace wm::render_internal {
using namespace wm::glfn;

std::pair<SurfaceProgram*, gpu::MeshBuffers*> SurfaceDraws::Prepare(const MeshDraw& d,
                                                                    const Material& mat,
                                                                    unsigned features) {
    SurfaceProgram* s = device.UseSurface(features);
    if (!s) return {nullptr, nullptr};
    // A GL program keeps its uniform values between uses, so they are sent only when the material
    // differs from the program's last one. The comparison is by address, not by value.
    if (s->material != &mat) {
        s->material = &mat;
        glUniform4f(s->color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        glUniform4f(s->uvScaleOffset, mat.mainTextureScale.x, mat.mainTextureScale.y,
                    mat.mainTextureOffset.x, mat.mainTextureOffset.y);
    }
    if (mat.mainTexture) device.BindTexture(device.TextureName(*mat.mainTexture));
    device.Cull(!mat.doubleSided);
    gpu::MeshBuffers* b = device.Buffers(*d.mesh);
    device.BindVao(b->vao.get());
    return {s, b};
}

int SurfaceDraws::Submit(const MeshDraw& d, const Material& mat, unsigned features) {
    auto [s, b] = Prepare(d, mat, features);
    if (!s) return 0;
    // Bone matrices replace both the model and the normal matrix. FeaturesOf picks the skinned
    // variant by the same boneCount test, so uniforms and variant agree.
    if (d.boneCount) {
        glUniformMatrix4fv(s->bones, GLsizei(d.boneCount), GL_FALSE,
                           glm::value_ptr(frame.bones[d.firstBone]));
    } else {
        glUniformMatrix4fv(s->model, 1, GL_FALSE, glm::value_ptr(d.model));
        // The inverse transpose keeps normals perpendicular under uneven scale: scaling x by 2
        // scales the normal's x by 0.5.
        glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(d.model)));
        glUniformMatrix3fv(s->normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
    }
    return DrawRange(*b, d.subMesh) / 3;
}

int SurfaceDraws::SubmitInstanced(const std::vector<const MeshDraw*>& draws, const Material& mat,
                                  unsigned features) {
    // The first draw stands for all in mesh, sub-mesh and material, so the list must not be empty.
    const MeshDraw& d = *draws.front();
    auto [s, b] = Prepare(d, mat, features | kInstanced);
    if (!s) return 0;
    device.SetInstances(draws, true);
    return DrawRange(*b, d.subMesh, int(draws.size())) / 3 * int(draws.size());
}

unsigned SurfaceDraws::FeaturesOf(const MeshDraw& d, const Material& mat, Shading shading) const {
    bool lit = mat.shader == MaterialShader::Lit || mat.shader == MaterialShader::Transparent;
    unsigned plain = (d.boneCount ? kSkinned : 0u) | (lit ? kLit : 0u) |
                     (mat.mainTexture ? kTextured : 0u) |
                     (d.mesh->colors.empty() ? 0u : kVertexColor);
    // Here kPieces gives the same bits as kPlain; callers drawing pieces ask for kShadowed and
    // kPlain in turn.
    return shading == kShadowed ? plain | kShadows | (frame.shadows.cascades > 1 ? kCascades2 : 0u)
                                : plain;
}

SurfaceDraws::Shading SurfaceDraws::ShadingOf(const MeshDraw& d, const Material& mat,
                                              bool writesDepth) const {
    bool lit = mat.shader == MaterialShader::Lit || mat.shader == MaterialShader::Transparent;
    if (!lit || !frame.shadows.on || !d.renderer->receiveShadows) return kPlain;
    // Decided before the rectangles are looked at, so such a receiver is never cut into pieces.
    if (d.beyondFlat) return kShadowed;
    const FrameView& view = frame.view;
    PixelRect own = ScreenRect(d.bounds, view.viewProj, view.width, view.height);
    int overlapping = 0;
    bool within = false;
    for (const PixelRect& r : frame.shadows.rects)
        if (r.Overlaps(own)) {
            ++overlapping;
            within = within || r.Contains(own);
        }
    if (overlapping == 0) return kPlain;
    // A mesh spanning x 0 to 100 against a rectangle from 50 to 200 overlaps but is not contained,
    // so it becomes kPieces. Without depth writes nothing would stop the final plain draw covering
    // the pieces again, so the whole mesh takes the lookups.
    return within || !writesDepth ? kShadowed : kPieces;
}

void SurfaceDraws::DrawBatch(const std::vector<const MeshDraw*>& draws, const Material& mat,
                             Shading shading) {
    const MeshDraw& d = *draws.front();
    ++stats.drawCalls;
    stats.meshesDrawn += int(draws.size());
    if (shading != kPieces) {
        stats.triangles += SubmitInstanced(draws, mat, FeaturesOf(d, mat, shading));
        return;
    }
    const FrameView& view = frame.view;
    // Shadowed pieces go first and leave their depth. The full plain draw then meets equal depth
    // there and fails the strict test, so it fills only the rest. GL_LEQUAL would let it overwrite
    // the shadowed pixels.
    glDepthFunc(GL_LESS);
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& r : frame.shadows.rects) {
        // The scratch list is cleared for each rectangle, so draws must never be that same vector.
        inPlace.clear();
        for (const MeshDraw* x : draws)
            if (r.Overlaps(ScreenRect(x->bounds, view.viewProj, view.width, view.height)))
                inPlace.push_back(x);
        // SubmitInstanced reads the front element, so an empty list must not reach it.
        if (inPlace.empty()) continue;
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        SubmitInstanced(inPlace, mat, FeaturesOf(d, mat, kShadowed));
        ++stats.pieceDraws;
    }
    glDisable(GL_SCISSOR_TEST);
    // Only this full draw adds triangles; the pieces repeat the same geometry and are counted in
    // pieceDraws alone.
    stats.triangles += SubmitInstanced(draws, mat, FeaturesOf(d, mat, kPlain));
    glDepthFunc(GL_LEQUAL);
}

void SurfaceDraws::DrawMesh(const MeshDraw& d, const Material& mat, bool writesDepth) {
    Shading shading = ShadingOf(d, mat, writesDepth);
    ++stats.drawCalls;
    ++stats.meshesDrawn;
    if (shading != kPieces) {
        stats.triangles += Submit(d, mat, FeaturesOf(d, mat, shading));
        return;
    }
    unsigned shadowed = FeaturesOf(d, mat, kShadowed), plain = FeaturesOf(d, mat, kPlain);
    const FrameView& view = frame.view;
    PixelRect own = ScreenRect(d.bounds, view.viewProj, view.width, view.height);
    glDepthFunc(GL_LESS);
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& r : frame.shadows.rects) {
        if (!r.Overlaps(own)) continue;
        // Clipping to the mesh's own rectangle narrows the scissor: 0 to 100 against 50 to 200
        // leaves 50 to 100, a width of 50.
        PixelRect piece = r.Intersection(own);
        glScissor(piece.x0, piece.y0, piece.x1 - piece.x0, piece.y1 - piece.y0);
        Submit(d, mat, shadowed);
        ++stats.pieceDraws;
    }
    glDisable(GL_SCISSOR_TEST);
    stats.triangles += Submit(d, mat, plain);
    glDepthFunc(GL_LEQUAL);
}

}  // namespace wm::render_internal
