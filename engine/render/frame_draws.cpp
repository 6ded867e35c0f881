/*
 * Turns view-projection matrices into culling planes, and points or boxes into screen rectangles.
 * Both err towards keeping things: a box is rejected only when a single plane excludes it, and a
 * rectangle grows to the whole output when a point cannot be projected.
 */
#include "engine/render/frame_draws.h"

#include <cmath>
#include <limits>

namespace wm::render_internal {

Volume Volume::FromMatrix(const Matrix4x4& m, bool nearAndFar) {
    Volume v;
    // glm indexes m[column][row], so a row takes one element from each column.
    auto row = [&](int i) { return Vector4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    v.planes[v.count++] = r3 + r0;
    v.planes[v.count++] = r3 - r0;
    v.planes[v.count++] = r3 + r1;
    v.planes[v.count++] = r3 - r1;
    v.planes[v.count++] = r3 - r2;
    // The far plane is kept either way; without the near one, boxes in front of it still pass.
    if (nearAndFar) v.planes[v.count++] = r3 + r2;
    return v;
}

bool Volume::Overlaps(const Bounds& b) const {
    for (int i = 0; i < count; ++i) {
        Vector3 n(planes[i]);
        // The normals are not unit length; reach and distance carry the same scale, so the
        // comparison holds.
        float reach =
            std::abs(n.x) * b.extents.x + std::abs(n.y) * b.extents.y + std::abs(n.z) * b.extents.z;
        if (glm::dot(n, b.center) + planes[i].w < -reach) return false;
    }
    return true;
}

PixelRect ScreenRect(const Vector3* points, int count, const Matrix4x4& viewProj, int width,
                     int height) {
    PixelRect whole{0, 0, width, height};
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int i = 0; i < count; ++i) {
        Vector4 c = viewProj * Vector4(points[i], 1);
        if (c.w <= 1e-4f) return whole;
        x0 = std::min(x0, c.x / c.w), x1 = std::max(x1, c.x / c.w);
        y0 = std::min(y0, c.y / c.w), y1 = std::max(y1, c.y / c.w);
    }
    // A pixel more on each side: rounding of the edges must not leave a shadowed pixel out.
    auto pixel = [](float ndc, int size) {
        // Clamped before the int conversion, which points far off screen would overflow. At width
        // 100, -0.5 to 0.5 gives 25 to 75, then 24 to 76.
        return std::clamp(ndc * 0.5f + 0.5f, -1.0f, 2.0f) * float(size);
    };
    PixelRect r{int(std::floor(pixel(x0, width))) - 1, int(std::floor(pixel(y0, height))) - 1,
                int(std::ceil(pixel(x1, width))) + 1, int(std::ceil(pixel(y1, height))) + 1};
    return r.Intersection(whole);
}

PixelRect ScreenRect(const Bounds& b, const Matrix4x4& viewProj, int width, int height) {
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = b.center + b.extents * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    return ScreenRect(corners, 8, viewProj, width, height);
}

}  // namespace wm::render_internal
