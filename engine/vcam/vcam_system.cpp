/*
 * Keeps the scene's active cameras, brains and shakes, and settles them once per frame. OnRender
 * first drops what has ended or been destroyed, then settles the listed cameras, then runs the
 * brains, which call back into ChooseCamera and SettleOnce.
 */
#include "engine/vcam/vcam_system.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/render/screen.h"
#include "engine/vcam/camera_brain.h"
#include "engine/vcam/virtual_camera.h"

namespace wm {

VirtualCamera* VirtualCameraSystem::ChooseCamera() const {
    VirtualCamera* best = nullptr;
    for (const Ref<VirtualCamera>& ref : activeCameras) {
        VirtualCamera* c = ref.Get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // On equal priority the larger serial wins, so the result does not depend on list order.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->serial > best->serial))
            best = c;
    }
    return best;
}

void VirtualCameraSystem::AddImpulse(const CameraImpulse& impulse) {
    impulses.push_back(impulse);
}

Vector3 VirtualCameraSystem::ImpulseDisplacement(double time) const {
    Vector3 sum(0);
    for (const CameraImpulse& i : impulses) sum += i.DisplacementAt(time);
    return sum;
}

void VirtualCameraSystem::SettleOnce(VirtualCamera& camera, float deltaTime, float aspect) {
    // UpdateState stamps the frame. A brain blending away from a disabled camera, which is no
    // longer listed, still settles it through here, while a listed one is not damped twice.
    if (camera.settledFrame == Time::frameCount) return;
    camera.UpdateState(deltaTime, aspect);
}

void VirtualCameraSystem::AddCamera(VirtualCamera& camera) {
    // A new serial on every activation makes a re-enabled camera the most recent among equals; the
    // erase keeps it listed once.
    camera.serial = nextSerial++;
    std::erase(activeCameras, Ref<VirtualCamera>(&camera));
    activeCameras.push_back(&camera);
}

void VirtualCameraSystem::RemoveCamera(VirtualCamera& camera) {
    std::erase(activeCameras, Ref<VirtualCamera>(&camera));
}

void VirtualCameraSystem::AddBrain(CameraBrain& brain) {
    std::erase(brains, Ref<CameraBrain>(&brain));
    brains.push_back(&brain);
}

void VirtualCameraSystem::RemoveBrain(CameraBrain& brain) {
    std::erase(brains, Ref<CameraBrain>(&brain));
}

void VirtualCameraSystem::OnRender() {
    double now = Time::timeAsDouble;
    // An impulse started at 10 s with a duration of 0.5 s goes once now reaches 10.5.
    std::erase_if(impulses,
                  [now](const CameraImpulse& i) { return !(now - i.startTime < i.duration); });
    std::erase_if(activeCameras, [](const Ref<VirtualCamera>& r) { return !r; });
    std::erase_if(brains, [](const Ref<CameraBrain>& r) { return !r; });

    float dt = Time::deltaTime;
    float aspect = float(Screen::width()) / float(std::max(1, Screen::height()));
    // Cameras that no brain shows settle too, so their damping is up to date when one is chosen.
    for (size_t i = 0; i < activeCameras.size(); ++i)
        if (VirtualCamera* c = activeCameras[i].Get()) SettleOnce(*c, dt, aspect);
    for (size_t i = 0; i < brains.size(); ++i)
        if (CameraBrain* b = brains[i].Get()) b->Settle(*this, dt, aspect);
}

}  // namespace wm
