#include "engine/render/trail_renderer.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace wm {

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    points.clear();
}

void TrailRenderer::LateUpdate() {
    float now = Time::time;
    while (!points.empty() && now - points.front().time > time) points.pop_front();
    if (emitting) {
        Vector3 p = transform().position();
        if (points.empty() || Vec3::Distance(points.back().position, p) >= minVertexDistance)
            points.push_back({p, now});
        else
            points.back().time = now;  // the head follows the object without adding points
    }
    if (autodestruct && !emitting && points.empty()) scene().Destroy(&gameObject());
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
