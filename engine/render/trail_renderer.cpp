/*
 * Records the object's path as timed points, oldest at the front. Each LateUpdate drops expired
 * points from the front, then adds a point or renews the last one's time, which keeps the times in
 * order and lets expiry stop at the first young point.
 */
#include "engine/render/trail_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace wm {

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    // Without this, the ribbon would join the place of disabling to the place of enabling.
    points.clear();
}

void TrailRenderer::LateUpdate() {
    float now = Time::time;
    while (!points.empty() && now - points.front().time > time) points.pop_front();
    if (emitting) {
        Vector3 p = transform().position();
        // Distance is measured from the last stored point, so small steps add up: at 0.1, steps of
        // 0.04 along a line add a point on the third.
        if (points.empty() || Vec3::Distance(points.back().position, p) >= minVertexDistance)
            points.push_back({p, now});
        else
            points.back().time = now;  // the head follows the object without adding points
    }
    if (autodestruct && !emitting && points.empty()) scene().Destroy(&gameObject());
}

Bounds TrailRenderer::bounds() const {
    if (points.empty()) return Renderer::bounds();
    Vector3 lo = points.front().position, hi = lo;
    for (const Point& p : points) {
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
    }
    // Widths 1 and 0 give 0.5, added on each axis because the ribbon turns with the camera.
    float half = std::max(std::abs(startWidth), std::abs(endWidth)) * widthMultiplier * 0.5f;
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3(std::abs(half))};
}

void TrailRenderer::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("time", time);
    v("startWidth", startWidth);
    v("endWidth", endWidth);
    v("widthMultiplier", widthMultiplier);
    v("startColor", startColor);
    v("endColor", endColor);
    v("minVertexDistance", minVertexDistance);
    v("emitting", emitting);
    v("autodestruct", autodestruct);
}

}  // namespace wm
