#include "engine/vcam/camera_brain.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/vcam/vcam_system.h"

namespace wm {

float BlendWeight(CameraBlendCurve curve, float t) {
    t = Mathf::Clamp01(t);
    switch (curve) {
        case CameraBlendCurve::Cut:
            return 1;
        case CameraBlendCurve::EaseInOut:
            return t * t * (3 - 2 * t);
        case CameraBlendCurve::EaseIn:
            return t * t;
        case CameraBlendCurve::EaseOut:
            return 1 - (1 - t) * (1 - t);
        case CameraBlendCurve::Linear:
            return t;
    }
    return 1;
}

VirtualCamera* CameraBrain::ActiveVirtualCamera() const {
    return stages.empty() ? nullptr : stages.back().camera.Get();
}

void CameraBrain::Settle(VirtualCameraSystem& system, float deltaTime, float aspect) {
    // A blend that starts this frame shows its first weight at elapsed 0, so that its timing does
    // not depend on the frame length.
    for (size_t i = 1; i < stages.size(); ++i) stages[i].elapsed += deltaTime;

    VirtualCamera* wanted = system.ChooseCamera();
    if (!wanted) {
        stages.clear();  // nothing drives the view: the rendering camera stays put
        return;
    }
    VirtualCamera* shown = ActiveVirtualCamera();
    if (wanted != shown) {
        Stage next{wanted, wanted->State(), 0, defaultBlendTime, defaultBlendCurve};
        if (!shown || !(defaultBlendTime > 0) || defaultBlendCurve == CameraBlendCurve::Cut) {
            stages.clear();
        } else if (stages.size() >= kMaxStages) {
            // Freeze the oldest blend into one still state rather than grow without bound.
            Stage& s = stages[1];
            CameraState frozen =
                Lerp(stages[0].last, s.last, BlendWeight(s.curve, s.elapsed / s.duration));
            stages.erase(stages.begin());
            stages[0] = Stage{nullptr, frozen};
        }
        stages.push_back(next);
    }

    for (Stage& s : stages)
        if (VirtualCamera* c = s.camera.Get()) {
            system.SettleOnce(*c, deltaTime, aspect);
            s.last = c->State();
        }
    // A completed blend hides everything before it.
    for (size_t i = stages.size(); i-- > 1;)
        // The tolerance absorbs the rounding of summed frame times.
        if (stages[i].elapsed >= stages[i].duration - 1e-5f * std::max(1.0f, stages[i].duration)) {
            stages.erase(stages.begin(), stages.begin() + ptrdiff_t(i));
            break;
        }

    output = stages[0].last;
    for (size_t i = 1; i < stages.size(); ++i) {
        const Stage& s = stages[i];
        output = Lerp(output, s.last, BlendWeight(s.curve, s.elapsed / s.duration));
    }
    transform().SetPositionAndRotation(output.position, output.rotation);
    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = output.fieldOfView;
}

void CameraBrain::OnEnable() {
    scene().GetSubsystem<VirtualCameraSystem>().AddBrain(*this);
}

void CameraBrain::OnDisable() {
    if (auto* system = scene().FindSubsystem<VirtualCameraSystem>()) system->RemoveBrain(*this);
}

void CameraBrain::VisitFields(FieldVisitor& v) {
    v("defaultBlendTime", defaultBlendTime);
    v("defaultBlendCurve", defaultBlendCurve);
}

}  // namespace wm
