#pragma once
// The forward renderer of a scene: shadow map of the main light, opaque pass, sky, transparent
// pass, into the output at the internal render size. Does nothing without a GL display.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/scene.h"

namespace wm {

class Camera;
class Light;
class Renderer;

struct RenderStats {
    int drawCalls = 0;  // of meshes, sprites, particles, trails and the sky
    /// Mesh renderers' sub-meshes drawn in the main pass: alike ones share one draw call.
    int meshesDrawn = 0;
    /// Further draws of receivers drawn in pieces, so that only where a shadow can fall they read
    /// the shadow map.
    int pieceDraws = 0;
    int shadowDrawCalls = 0;
    int shadowTexels = 0;  // cleared and drawn into this frame
    int triangles = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    int samples = 0;
};

class RenderSystem final : public Subsystem {
public:
    explicit RenderSystem(Scene& scene);
    ~RenderSystem() override;
    void OnRender() override;
    int Order() const override { return 100; }

    /// Draws the scene now (OnRender calls it).
    void Render();
    const RenderStats& stats() const { return lastStats; }

    void Add(Renderer* r);
    void Remove(Renderer* r);
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    Camera* mainCamera() const;
    Light* mainLight() const;

    /// Where a transform is drawn this frame. Without a source, its world matrix; the program sets
    /// one that blends physics bodies between fixed steps. Called once per drawn renderer and bone.
    using WorldMatrixSource = std::function<Matrix4x4(const Transform&)>;
    static void SetWorldMatrixSource(WorldMatrixSource source);
    static Matrix4x4 DrawnMatrix(const Transform& t);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::vector<Renderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    RenderStats lastStats;
};

}  // namespace wm
