#pragma once
// Virtual cameras: each says where the view would be; a CameraBrain on the rendering camera shows
// one of them, or a blend. A camera takes part while its component is enabled on an active object.
//
// The parts of a camera are optional components on its object: FollowBody places it behind its
// `follow` target, AimComposer turns it towards its `lookAt` target, CameraImpulseListener adds
// the scene's shakes. Without a body the camera stays where its transform is; without a composer it
// keeps its transform's rotation. Every active camera settles once per frame, after every
// LateUpdate and before the frame is drawn, and writes its placement (without shake) to its
// transform.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

class Transform;
class VirtualCameraSystem;

/// What a camera shows: placement and vertical field of view in degrees.
struct CameraState {
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
    float fieldOfView = 60;
};

/// Linear in position and field of view, spherical in rotation; `t` is clamped to [0, 1].
CameraState Lerp(const CameraState& a, const CameraState& b, float t);

/// The vertical field of view (degrees) for a screen of `aspect` (width / height) of a lens of
/// vertical `fov` made for screens of `referenceAspect`: a narrower screen keeps the lens's
/// horizontal field of view and sees more above and below, a wider one keeps its vertical field
/// and sees more at the sides, so that the whole reference view is always shown. A reference of 0
/// or less keeps `fov` at every shape.
float FitFieldOfView(float fov, float referenceAspect, float aspect);

/// Keeps the camera at `followOffset` (world axes) from its follow target. Each axis lags on its
/// own: a damping of d seconds leaves 1 % of a sudden move after d seconds; 0 is rigid.
class FollowBody final : public Component {
public:
    Vector3 followOffset{0, 2, -8};
    float xDamping = 1;
    float yDamping = 1;
    float zDamping = 1;  // depth, along the course

    void VisitFields(FieldVisitor& v) override;
};

/// Turns the camera so that its look-at target sits at `screenPosition` (viewport units, (0.5, 0.5)
/// the centre, y up). Turning lags as the follow body's damping does (degrees of yaw and pitch,
/// seconds for 99 %); however slow, the target is never let further from the screen position than
/// half the `softZone` (viewport units; 2 or more sets no limit).
class AimComposer final : public Component {
public:
    float horizontalDamping = 0.5f;
    float verticalDamping = 0.5f;
    Vector2 screenPosition{0.5f, 0.5f};
    Vector2 softZone{0.8f, 0.8f};

    void VisitFields(FieldVisitor& v) override;
};

class VirtualCamera final : public Component {
public:
    /// Among the active cameras the highest priority is shown, the most recently activated
    /// among equals.
    int priority = 10;
    Ref<Transform> follow;
    Ref<Transform> lookAt;
    float fieldOfView = 60;
    /// The screen shape (width / height) the lens is made for; see `FitFieldOfView`.
    float referenceAspect = 0;

    /// What the camera shows, shake included; its transform's placement before the first settle.
    const CameraState& State() const { return state; }
    /// Forgets the damping history: the next settle places the camera where it wants to be.
    void ResetDamping();
    /// Order of activation in the scene (larger is more recent); 0 before the first.
    uint64_t activationSerial() const { return serial; }

    /// One settle of `deltaTime` seconds for a screen of this width / height. The camera system
    /// calls it once per frame; game code need not.
    void UpdateState(float deltaTime, float aspect);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;

private:
    friend class VirtualCameraSystem;
    CameraState state;
    uint64_t serial = 0;
    int64_t settledFrame = -1;  // frame of the last settle, so that it happens once a frame
    bool bodyHistory = false;
    bool aimHistory = false;
    Vector3 position{0};
    Vector3 lastGoalPosition{0};
    float yaw = 0, pitch = 0;  // pitch as the Euler x angle: positive looks down
    float lastGoalYaw = 0, lastGoalPitch = 0;
};

}  // namespace wm
