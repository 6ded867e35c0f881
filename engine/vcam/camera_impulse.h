#pragma once
// Camera shake. A source emits one impulse on request; every virtual camera with an enabled
// listener adds the sum of the scene's running impulses to what it shows (not to its transform,
// so a shake never moves where the camera settles).

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

/// One shake: `peak` world displacement oscillating at `frequency` Hz, fading as (1 - age /
/// duration)^2 to nothing after `duration` seconds of game time. It starts and ends at rest.
struct CameraImpulse {
    Vector3 peak{0, 0.3f, 0};
    float frequency = 15;
    float duration = 0.4f;
    double startTime = 0;

    /// Displacement at game time `time`; zero before the start and after the end.
    Vector3 DisplacementAt(double time) const;
};

class CameraImpulseSource final : public Component {
public:
    /// Direction of the shake; its length is the peak displacement in world units.
    Vector3 impulse{0, 0.3f, 0};
    float frequency = 15;
    float duration = 0.4f;

    /// Emits one shake with this source's settings, now. Works whether or not the source is
    /// enabled, so that a source can be a plain settings holder.
    void GenerateImpulse();
    /// The same with another direction and size.
    void GenerateImpulse(const Vector3& peak);

    void VisitFields(FieldVisitor& v) override;
};

/// Put beside a VirtualCamera to let it shake; `gain` scales what it receives.
class CameraImpulseListener final : public Component {
public:
    float gain = 1;

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace wm
