/*
 * Shapes a camera shake over time and emits it. A source copies its settings and the current game
 * time into an impulse and hands that to the scene's camera system, so later changes to the source
 * leave running shakes alone.
 */
#include "engine/vcam/camera_impulse.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/vcam/vcam_system.h"

namespace wm {

Vector3 CameraImpulse::DisplacementAt(double time) const {
    double age = time - startTime;
    // Written as negations so that NaN also gives no shake; a duration of 0 ends here, before the
    // division below.
    if (!(age >= 0) || !(age < duration)) return Vector3(0);
    double fade = 1 - age / duration;
    // With the defaults, at age 0.05 s fade is 0.875 and the sine is -1, giving about -0.77 of the
    // peak.
    return peak * float(fade * fade * std::sin(2 * M_PI * frequency * age));
}

void CameraImpulseSource::GenerateImpulse() {
    GenerateImpulse(impulse);
}

void CameraImpulseSource::GenerateImpulse(const Vector3& peak) {
    scene().GetSubsystem<VirtualCameraSystem>().AddImpulse(
        {peak, frequency, duration, Time::timeAsDouble});
}

void CameraImpulseSource::VisitFields(FieldVisitor& v) {
    v("impulse", impulse);
    v("frequency", frequency);
    v("duration", duration);
}

void CameraImpulseListener::VisitFields(FieldVisitor& v) {
    v("gain", gain);
}

}  // namespace wm
