#pragma once
// Draws the enabled canvases after the 3D scene and keeps their layout current.

#include <memory>
#include <vector>

#include "engine/core/scene.h"

namespace wm {

class Canvas;
class Graphic;
class OverlayBatch;

class UiSystem final : public Subsystem {
public:
    explicit UiSystem(Scene&);
    ~UiSystem() override;
    void OnRender() override;
    int Order() const override { return 200; }  // after the 3D scene

    void Add(Canvas* c);
    void Remove(Canvas* c);
    /// Enabled root canvases in drawing order (sorting order, then the order they were enabled).
    std::vector<Canvas*> RootCanvases() const;
    void RefreshLayouts();
    /// The graphics a root canvas draws, in drawing order (active, enabled, with a rectangle).
    static void CollectGraphics(Canvas& root, std::vector<Graphic*>& out);
    int drawnGraphics() const { return lastDrawn; }

private:
    void GetRootCanvases(std::vector<Canvas*>& out) const;
    std::vector<Canvas*> canvases;
    int lastDrawn = 0;
    // Kept from frame to frame, so that a frame allocates nothing once they have grown.
    std::vector<Canvas*> layoutRoots, drawnRoots;
    std::vector<Graphic*> graphics;
    std::unique_ptr<OverlayBatch> batch;
};

}  // namespace wm
