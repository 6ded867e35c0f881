/*
 * Turns the level's virtual cameras on and off by role, a role being an index into `vCams_`.
 * LookUp and LookDown switch on one camera of a slope pair and store the angle and flag that the
 * controller reads for its tilts; the matching calls switch the whole pair off again. Both
 * directions share `groundAngle_`, so the last call that sets it wins. Empty references in the
 * list are passed over.
 */
#include "game/player/camera_director.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/vcam/camera_brain.h"
#include "engine/vcam/virtual_camera.h"

using namespace wm;

GameObject* CameraDirector::Camera(CameraRole role) const {
    // A role past the end of a short list gives null, just like an empty reference, so SetActive
    // can do nothing for both.
    const size_t index = static_cast<size_t>(role);
    return index < vCams_.size() ? vCams_[index].Get() : nullptr;
}

void CameraDirector::FollowAndLookAt(Transform* target) const {
    for (const Ref<GameObject>& cam : vCams_) {
        if (!cam.Get()) continue;
        if (auto* v = cam->GetComponent<VirtualCamera>()) {
            v->follow = target;
            v->lookAt = target;
        }
    }
}

void CameraDirector::SetBlendTime(float seconds) {
    if (wm::Camera* c = wm::Camera::main())
        if (auto* brain = c->GetComponent<CameraBrain>()) brain->defaultBlendTime = seconds;
}

void CameraDirector::SetActive(CameraRole role, bool on) const {
    if (GameObject* cam = Camera(role)) cam->SetActive(on);
}

void CameraDirector::LookUp(float angle, float hipSpeed, float blendTime,
                            const CameraTuning& tuning) {
    // At or above the limit nothing changes: `hasLookUp_` stays off, so the controller keeps
    // probing for the slope.
    if (hipSpeed >= tuning.lookUpMaxHipSpeed) return;
    SetBlendTime(blendTime);
    SetActive(angle < tuning.lookUpSteepAngle ? CameraRole::LookUpGentle : CameraRole::LookUpSteep,
              true);
    groundAngle_ = angle;
    hasLookUp_ = true;
}

void CameraDirector::DropLookUpCameras(float blendTime, bool handsOnGround) {
    SetBlendTime(blendTime);
    SetActive(CameraRole::LookUpGentle, false);
    SetActive(CameraRole::LookUpSteep, false);
    // While a hand holds the ground the angle outlives the switch; in the air it returns to 0.
    if (!handsOnGround) groundAngle_ = 0;
}

void CameraDirector::LookDown(float angle, float blendTime, const CameraTuning& tuning) {
    SetBlendTime(blendTime);
    SetActive(
        angle < tuning.lookDownSteepAngle ? CameraRole::LookDownGentle : CameraRole::LookDownSteep,
        true);
    groundAngle_ = angle;
    hasLookDown_ = true;
}

void CameraDirector::StopLookingDown(float blendTime, bool handsOnGround) {
    SetBlendTime(blendTime);
    SetActive(CameraRole::LookDownGentle, false);
    SetActive(CameraRole::LookDownSteep, false);
    if (!handsOnGround) groundAngle_ = 0;
    hasLookDown_ = false;
}

void CameraDirector::HoldDepth(const CameraTuning& tuning) const {
    for (const Ref<GameObject>& cam : vCams_)
        if (cam.Get())
            if (auto* body = cam->GetComponent<FollowBody>())
                body->zDamping = tuning.holdDepthDamping;
}

Routine CameraDirector::Chase(std::vector<Ref<GameObject>> cameras, float seconds) {
    // The list is the routine's own: the level may hand out a new one while this runs.
    for (const Ref<GameObject>& cam : cameras) {
        FollowBody* body = cam.Get() ? cam->GetComponent<FollowBody>() : nullptr;
        if (!body) continue;
        // Held as a reference and asked again after each wait, since the body may be gone by then.
        Ref<FollowBody> follow = body;
        const float start = body->zDamping;
        const float duration = seconds;
        float elapsed = 0;
        do {
            elapsed += Time::fixedDeltaTime;
            // Quadratic ease towards 0: with a start of 2, a duration of 0.1 and steps of 0.02,
            // the first pass has t = 0.2, q = 0.64 and a damping of 1.28.
            float t = elapsed / duration;
            float q = (1 - t) * (1 - t);
            if (FollowBody* b = follow.Get()) b->zDamping = start * ((q - 1) + 1);
            co_await NextFrame();
        } while (elapsed < duration);
        // Ends on exactly 0, even if the last step ran past the duration.
        if (FollowBody* b = follow.Get()) b->zDamping = 0;
    }
}
