/*
 * Keeps the registered renderers, cameras and lights, and draws them into the output target once
 * per Render call. Render sizes the target, picks a camera and a light, stores the view in the
 * frame's draws, and then runs collection, shadows, opaque and blended passes over that shared
 * data. Each step reads what earlier ones left there, so their order matters. Statistics gather in
 * a local value and are published to lastStats on every way out.
 */
#include "engine/render/render_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/quality.h"
#include "engine/render/render_passes.h"
#include "engine/render/screen.h"

namespace wm {
using namespace wm::glfn;
using namespace wm::render_internal;

namespace gpu {
GLuint UploadTexture(wm::Texture& t) {
    return RenderDevice::Upload(t);
}
}  // namespace gpu

struct RenderSystem::Impl {
    RenderDevice device;
    FrameDraws draws;
    ShadowPass shadowPass;
    OpaquePass opaquePass;
    BlendedPass blendedPass;
    std::vector<const MeshDraw*> pieces;  // the surface draws' scratch list
};

namespace {
// A function-local static is built on first use, so a source can be set even during static
// initialization. All render systems share it.
RenderSystem::WorldMatrixSource& MatrixSource() {
    static RenderSystem::WorldMatrixSource source;
    return source;
}
}  // namespace

void RenderSystem::SetWorldMatrixSource(WorldMatrixSource source) {
    MatrixSource() = std::move(source);
}

Matrix4x4 RenderSystem::DrawnMatrix(const Transform& t) {
    const auto& source = MatrixSource();
    // An empty source falls back to the transform's own matrix, so setting an empty one undoes an
    // earlier override.
    return source ? source(t) : t.localToWorldMatrix();
}

RenderSystem::RenderSystem(Scene&) : impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type and its members can be destroyed.
RenderSystem::~RenderSystem() = default;

void RenderSystem::OnRender() {
    Render();
}

namespace {
template <class T>
void AddUnique(std::vector<T*>& list, T* x) {
    // Adding twice keeps one entry at its first position. Registration order matters, because
    // mainCamera and mainLight settle ties by it.
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}
template <class T>
void RemoveOne(std::vector<T*>& list, T* x) {
    // Removing something that was not registered does nothing.
    std::erase(list, x);
}
}  // namespace

void RenderSystem::Add(Renderer* r) {
    AddUnique(renderers, r);
}
void RenderSystem::Remove(Renderer* r) {
    RemoveOne(renderers, r);
}
void RenderSystem::Add(Camera* c) {
    AddUnique(cameras, c);
}
void RenderSystem::Remove(Camera* c) {
    RemoveOne(cameras, c);
}
void RenderSystem::Add(Light* l) {
    AddUnique(lights, l);
}
void RenderSystem::Remove(Light* l) {
    RemoveOne(lights, l);
}

// The first camera tagged MainCamera wins, then the first registered; null when there are none.
Camera* RenderSystem::mainCamera() const {
    for (Camera* c : cameras)
        if (c->CompareTag("MainCamera")) return c;
    return cameras.empty() ? nullptr : cameras.front();
}

// An active sun from the settings overrides intensity. Otherwise the strict comparison keeps the
// earliest of equals: intensities 1, 2, 2 give the second light. The result is null without
// lights.
Light* RenderSystem::mainLight() const {
    if (Light* sun = RenderSettings::sun.Get(); sun && sun->isActiveAndEnabled()) return sun;
    Light* best = nullptr;
    for (Light* l : lights)
        if (!best || l->intensity > best->intensity) best = l;
    return best;
}

namespace {

Vector3 Rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

// Where the frame is seen from, at the output's size, and its light.
void SeeFrom(const Camera& cam, const Light* light, const RenderPipelineAsset& quality, int width,
             int height, FrameView& view) {
    view.camera = &cam;
    view.quality = &quality;
    view.width = width;
    view.height = height;
    view.view = cam.worldToCameraMatrix();
    // The view matrix applies first, then the projection; the frustum below is cut from this
    // product.
    view.viewProj = cam.projectionMatrix() * view.view;
    const Transform& t = cam.transform();
    view.position = t.position();
    view.right = t.right();
    view.up = t.up();
    view.forward = t.forward();
    view.frustum = Volume::FromMatrix(view.viewProj, false);
    view.light = light;
    // Without a light the direction points straight down and the colour is black, so both fields
    // still hold defined values.
    view.lightDir = light ? light->transform().forward() : Vector3(0, -1, 0);
    view.lightColor = light ? Rgb(light->color) * light->intensity : Vector3(0);
}

}  // namespace

void RenderSystem::Render() {
    RenderStats stats;
    RenderDevice& device = impl->device;
    if (!gl::Available() || !device.Ensure()) {
        lastStats = stats;
        return;
    }
    ++device.frame;
    device.ForgetBindings();
    auto quality = QualitySettings::renderPipeline();
    float scale = Mathf::Clamp(quality->renderScale, 0.1f, 2.0f);
    // A screen width of 1920 at scale 0.75 gives 1440. The lower bound keeps a zero-sized screen
    // from asking for an empty target.
    int width = std::clamp(int(std::lround(Screen::width() * scale)), 1, 8192);
    int height = std::clamp(int(std::lround(Screen::height() * scale)), 1, 8192);
    // Rounds down to 8, 4, 2 or 1, so 6 becomes 4 and 0 becomes 1.
    int samples = quality->msaaSampleCount >= 8   ? 8
                  : quality->msaaSampleCount >= 4 ? 4
                  : quality->msaaSampleCount >= 2 ? 2
                                                  : 1;
    gpu::OutputTarget& out = gpu::Output();
    out.Ensure(width, height, samples);
    gpu::SetComposited(false);  // until an overlay is drawn over this frame
    stats.renderWidth = width;
    stats.renderHeight = height;
    stats.samples = out.samples();

    Camera* cam = mainCamera();
    // glClear obeys the scissor and the write masks, so leftovers from earlier drawing would leave
    // parts of the target uncleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // With no camera the output is still cleared to opaque black and resolved, so an old image
    // does not linger.
    if (!cam) {
        out.BindForDrawing();
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        out.Resolve();
        lastStats = stats;
        return;
    }

    FrameDraws& frame = impl->draws;
    // The view must be filled before CollectDraws, which judges visibility by it.
    SeeFrom(*cam, mainLight(), *quality, width, height, frame.view);
    CollectDraws(renderers, device, frame);
    impl->shadowPass.Draw(device, frame, stats);
    // Holds references to the frame, the statistics and the scratch list, so it lives only within
    // this call.
    SurfaceDraws surfaces(device, frame, stats, impl->pieces);
    impl->opaquePass.Draw(device, frame, surfaces, stats);
    impl->blendedPass.Draw(device, frame, surfaces, stats);

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    // Unbinding the vertex array keeps later buffer bindings from changing the last mesh's layout.
    glBindVertexArray(0);
    out.Resolve();
    lastStats = stats;
    // Said once: a driver that refuses a call would otherwise flood the log every frame.
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !device.reportedGlError) {
        device.reportedGlError = true;
        Log::Errorf("Renderer: GL error 0x{:x} in a frame", unsigned(e));
    }
}

}  // namespace wm
