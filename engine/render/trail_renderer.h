#pragma once

#include <deque>

#include "engine/render/renderer.h"

namespace wm {

/// A camera-facing ribbon behind the moving object. Points older than `time` fall away.
class TrailRenderer final : public Renderer {
public:
    float time = 5;
    float startWidth = 1;
    float endWidth = 0;
    float widthMultiplier = 1;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    bool emitting = true;
    bool autodestruct = false;

    struct Point {
        Vector3 position;
        float time;
    };
    void Clear() { points.clear(); }
    int positionCount() const { return int(points.size()); }
    const std::deque<Point>& GetPoints() const { return points; }
    /// Around the points, widened by the larger half width.
    Bounds bounds() const override;

    void OnEnable() override;
    void LateUpdate() override;
    void VisitFields(FieldVisitor& v) override;

private:
    std::deque<Point> points;
};

}  // namespace wm
