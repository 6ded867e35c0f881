#pragma once
// The scene's registry of virtual cameras, brains and running impulses, and the point in the frame
// where cameras settle: after every LateUpdate (game code has moved the targets), before the
// renderer draws.

#include <vector>

#include "engine/core/scene.h"
#include "engine/vcam/camera_impulse.h"

namespace wm {

class VirtualCamera;
class CameraBrain;

class VirtualCameraSystem final : public Subsystem {
public:
    explicit VirtualCameraSystem(Scene& scene) {}

    /// The active camera of highest priority, the most recently activated among equals; or null.
    VirtualCamera* ChooseCamera() const;
    const std::vector<Ref<VirtualCamera>>& cameras() const { return activeCameras; }

    void AddImpulse(const CameraImpulse& impulse);
    /// Sum of the running impulses at game time `time`.
    Vector3 ImpulseDisplacement(double time) const;
    size_t runningImpulseCount() const { return impulses.size(); }

    /// Settles `camera` unless it already did this frame.
    void SettleOnce(VirtualCamera& camera, float deltaTime, float aspect);

    // Plumbing for the components.
    void AddCamera(VirtualCamera& camera);
    void RemoveCamera(VirtualCamera& camera);
    void AddBrain(CameraBrain& brain);
    void RemoveBrain(CameraBrain& brain);

    void OnRender() override;
    /// Before the renderer (100), which draws what the brains placed.
    int Order() const override { return 50; }

private:
    std::vector<Ref<VirtualCamera>> activeCameras;  // in activation order
    std::vector<Ref<CameraBrain>> brains;
    std::vector<CameraImpulse> impulses;
    uint64_t nextSerial = 1;
};

}  // namespace wm
