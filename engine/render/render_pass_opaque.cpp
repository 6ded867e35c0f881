/*
 * Draws the main pass: clears the output, sets the GL state, hands the frame's camera, light and
 * shadow values to the device, then draws the opaque meshes and last the sky. Gather groups the
 * sorted opaque draws into batches that share mesh, sub-mesh, material, shading and program
 * features, and Draw sends each group at once. The shadow results in frame.shadows and the sorted
 * frame.opaque must be ready beforehand.
 */
#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_passes.h"
#include "engine/render/render_system.h"

namespace wm::render_internal {
using namespace wm::glfn;

namespace {

// The output cleared as the camera asks, the main pass's state and what its programs share.
void Begin(RenderDevice& device, const FrameDraws& frame) {
    const FrameView& view = frame.view;
    const Camera& cam = *view.camera;
    gpu::Output().BindForDrawing();
    Color bg =
        cam.clearFlags == CameraClearFlags::SolidColor ? cam.backgroundColor : Color(0, 0, 0, 1);
    GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
    if (cam.clearFlags == CameraClearFlags::Skybox ||
        cam.clearFlags == CameraClearFlags::SolidColor)
        clearBits |= GL_COLOR_BUFFER_BIT;
    // Nothing keeps both colour and depth of what is there; a flag matching none of these tests
    // clears depth alone.
    if (cam.clearFlags == CameraClearFlags::Nothing) clearBits = 0;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClearDepthf(1);
    if (clearBits) glClear(clearBits);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Culling was enabled directly, so the flag is brought in line; otherwise device.Cull could
    // skip a change that is needed.
    device.cullOn = true;
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    const FrameShadows& shadows = frame.shadows;
    const Light* light = view.light;
    auto& sh = device.shared;
    sh.viewProj = view.viewProj;
    sh.view = view.view;
    sh.lightDir = view.lightDir;
    sh.lightColor = view.lightColor;
    Color amb = RenderSettings::ambientLight;
    sh.ambient = {amb.r, amb.g, amb.b};
    sh.shadowViewProj[0] = shadows.viewProj[0];
    sh.shadowViewProj[1] = shadows.viewProj[1];
    sh.shadowRegion[0] = shadows.region[0];
    sh.shadowRegion[1] = shadows.region[1];
    sh.split = shadows.split;
    sh.shadowDistance = shadows.distance;
    // Without a light, strength and bias are 0. A shadowBias of 0.05 is passed on as 0.0005.
    sh.strength = light ? Mathf::Clamp01(light->shadowStrength) : 0.0f;
    sh.bias = light ? light->shadowBias * 0.01f : 0.0f;
    sh.normalBias = shadows.normalBias;
    glActiveTexture(GL_TEXTURE1);
    // Bound directly on unit 1, past the device's record, which BindTexture relies on for unit 0.
    // The switch back to unit 0 keeps later binds from replacing the shadow map.
    glBindTexture(GL_TEXTURE_2D, shadows.on ? device.shadowMap.get() : device.dummyShadow.get());
    glActiveTexture(GL_TEXTURE0);
    // Meshes without colours read this.
    glVertexAttrib4f(3, 1, 1, 1, 1);
}

}  // namespace

void OpaquePass::Draw(RenderDevice& device, const FrameDraws& frame, SurfaceDraws& surfaces,
                      RenderStats& stats) {
    Begin(device, frame);
    Gather(frame, surfaces);
    for (size_t i = 0; i < batched.size();) {
        const Batch& batch = batches[batched[i].batch];
        together.clear();
        for (; i < batched.size() && &batches[batched[i].batch] == &batch; ++i)
            together.push_back(batched[i].draw);
        const MeshDraw& first = *batch.first;
        // Gather never merges draws with bones, so `first` is the whole batch here.
        if (first.boneCount)
            surfaces.DrawMesh(first, *first.material, true);
        else
            surfaces.DrawBatch(together, *first.material, batch.shading);
    }
    // Coming last, the sky is only shaded where the depth test finds nothing nearer.
    DrawSky(device, frame.view, stats);
}

// Batches are numbered by first appearance, so near A, then B, then far A get 0, 1, 0 and are
// drawn A, A, B. The nearest member thus sets a batch's place. Queue order survives, because a
// batch has one material and so one queue.
void OpaquePass::Gather(const FrameDraws& frame, const SurfaceDraws& surfaces) {
    batches.clear();
    batched.clear();
    for (const MeshDraw* d : frame.opaque) {
        SurfaceDraws::Shading shading = surfaces.ShadingOf(*d, *d->material, true);
        unsigned features = surfaces.FeaturesOf(*d, *d->material, shading);
        // One past the last batch stands for "no match"; if the search leaves it so, a new batch
        // is added at that index.
        uint32_t batch = uint32_t(batches.size());
        if (d->boneCount == 0)
            for (uint32_t i = 0; i < batches.size(); ++i) {
                const Batch& b = batches[i];
                if (b.first->boneCount == 0 && b.first->mesh == d->mesh &&
                    b.first->subMesh == d->subMesh && b.first->material == d->material &&
                    b.shading == shading && b.features == features) {
                    batch = i;
                    break;
                }
            }
        if (batch == batches.size()) batches.push_back({d, features, shading});
        // The second value is the draw's place in frame.opaque, which keeps members of a batch in
        // near to far order through the sort.
        batched.push_back({batch, uint32_t(batched.size()), d});
    }
    std::sort(batched.begin(), batched.end(), [](const Batched& a, const Batched& b) {
        return a.batch != b.batch ? a.batch < b.batch : a.order < b.order;
    });
}

// Behind everything drawn so far.
void OpaquePass::DrawSky(RenderDevice& device, const FrameView& view, RenderStats& stats) {
    Material* skyMat = RenderSettings::skybox.get();
    if (view.camera->clearFlags != CameraClearFlags::Skybox || !skyMat) return;
    device.UseProgram(device.sky.get());
    Matrix4x4 inv = glm::inverse(view.viewProj);
    glUniformMatrix4fv(device.skyInverse, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(device.skyCamera, view.position.x, view.position.y, view.position.z);
    // A material with another shader gives a plain sky, its one colour used for top, horizon and
    // bottom.
    bool sky = skyMat->shader == MaterialShader::Skybox;
    Color top = sky ? skyMat->topColor : skyMat->color;
    Color hor = sky ? skyMat->horizonColor : skyMat->color;
    Color bot = sky ? skyMat->bottomColor : skyMat->color;
    glUniform4f(device.skyTop, top.r, top.g, top.b, 1);
    glUniform4f(device.skyHorizon, hor.r, hor.g, hor.b, 1);
    glUniform4f(device.skyBottom, bot.r, bot.g, bot.b, 1);
    glUniform1f(device.skyExponent, skyMat->exponent);
    // The size is held in degrees: 2 becomes about 0.035 radians.
    glUniform1f(device.skySun, skyMat->sunSize * Mathf::Deg2Rad);
    glUniform3f(device.skyLightDir, view.lightDir.x, view.lightDir.y, view.lightDir.z);
    glUniform3f(device.skyLightColor, view.lightColor.x, view.lightColor.y, view.lightColor.z);
    // The sky must leave no depth behind; writing is turned on again after the draw, as later
    // depth clears need it too.
    glDepthMask(GL_FALSE);
    device.Cull(false);
    // The draw reads no vertex buffers, so an empty vertex array keeps a mesh's attributes out of
    // it.
    device.BindVao(device.emptyVao.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
}

}  // namespace wm::render_internal
