#pragma once
// Screen overlays (the UI): textured triangles in screen pixels, drawn after the 3D scene at the
// window's resolution, so that they stay sharp when the scene renders at a lower internal size.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace wm {

class Texture;

struct OverlayVertex {
    Vector2 position;  // screen pixels from the bottom-left (Screen::width() x Screen::height())
    Vector2 uv;        // v = 0 at the texture's bottom row
    Color color;       // straight alpha
};

/// One frame's overlay, in drawing order. Textures must outlive the DrawOverlay call.
class OverlayBatch {
public:
    struct Draw {
        Texture* texture;  // null: white
        uint32_t first;
        uint32_t count;
    };
    void Clear() {
        vertices.clear();
        draws.clear();
    }
    /// Corners and their texture coordinates counter-clockwise from the bottom-left.
    void AddQuad(Texture* texture, const Vector2 (&corners)[4], const Vector2 (&uvs)[4],
                 const Color& color);
    bool empty() const { return draws.empty(); }

    std::vector<OverlayVertex> vertices;
    std::vector<Draw> draws;
};

/// Draws `batch` over the last rendered scene image. The shown and saved image is then the
/// composite (at the size the image takes in the window). Does nothing without GL.
void DrawOverlay(const OverlayBatch& batch);

}  // namespace wm
