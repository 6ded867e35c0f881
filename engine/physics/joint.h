#pragma once
// Joints between the body on the joint's object and `connectedBody` (none: a fixed point in the
// world). Settings are plain fields read at every fixed step, so the connected body, motions and
// limits may change at any time. Anchors are in the local space of each body's object; the joint
// frame is fixed when the joint is made or its anchors, axes or connected body change, and keeps
// through shape rebuilds and scale changes.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace wm {

class Rigidbody;

namespace detail {
struct JointState;
struct WorldImpl;
}  // namespace detail

class Joint : public Component {
public:
    ~Joint() override;

    Ref<Rigidbody> connectedBody;
    Vector3 anchor{0};
    /// In the connected body's local space, or world space without one.
    Vector3 connectedAnchor{0};
    /// When set, `connectedAnchor` is computed whenever the joint is (re)built so that the two
    /// anchors start at the same point.
    bool autoConfigureConnectedAnchor = true;
    /// Collisions between the two bodies.
    bool enableCollision = false;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void VisitFields(FieldVisitor& v) override;

protected:
    Joint();

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    std::unique_ptr<detail::JointState> state;
};

/// Pulls the anchors together while their distance is outside [minDistance, maxDistance], with
/// force spring * stretch, damped by damper * stretching speed; solved implicitly, so stiff
/// springs stay stable.
class SpringJoint final : public Joint {
public:
    float spring = 10;
    float damper = 0.2f;
    float minDistance = 0;
    float maxDistance = 0;
    void VisitFields(FieldVisitor& v) override;
};

/// Pulls a joint coordinate towards its target: force (or torque) = positionSpring * (target -
/// value) + positionDamper * (target velocity - velocity), at most maximumForce. Solved implicitly
/// like the springs. Zero spring and damper: no drive.
struct JointDrive {
    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = 3.402823e38f;
    void VisitFields(FieldVisitor& v);
};

/// Makes a limit soft: past it a spring and damper pull back (force = spring * overshoot + damper *
/// overshooting speed) instead of a hard stop. A zero spring keeps the limit hard.
struct SoftJointLimitSpring {
    float spring = 0;
    float damper = 0;
    void VisitFields(FieldVisitor& v);
};

enum class JointProjectionMode { None = 0, PositionAndRotation = 1 };

/// Twist about `axis` within [lowTwistLimit, highTwistLimit]; swing about `swingAxis` within
/// +-swing1Limit and about the third axis within +-swing2Limit. Degrees; swings up to 177. Angles
/// are the own body's rotation relative to the connected one (or the world).
class CharacterJoint final : public Joint {
public:
    Vector3 axis{1, 0, 0};
    Vector3 swingAxis{0, 1, 0};
    float lowTwistLimit = -20;
    float highTwistLimit = 70;
    float swing1Limit = 40;
    float swing2Limit = 40;
    SoftJointLimitSpring twistLimitSpring;
    SoftJointLimitSpring swingLimitSpring;
    /// After each step, a body whose anchor drifted more than projectionDistance from the connected
    /// anchor is moved back to that distance (the solver cannot always hold heavy chains).
    bool enableProjection = false;
    float projectionDistance = 0.1f;
    void VisitFields(FieldVisitor& v) override;
};

enum class ConfigurableJointMotion { Locked = 0, Limited = 1, Free = 2 };

/// Each linear and angular motion locked, limited or free, in the joint frame spanned by `axis`
/// (x) and `secondaryAxis` (y), z their cross product. Positions are the own anchor's offset from
/// the connected anchor in that frame; rotations the own frame's relative to the connected one.
/// Linear limits are +-linearLimit per axis unless `linearLimits` gives that axis its own;
/// angular limits in degrees.
class ConfigurableJoint final : public Joint {
public:
    Vector3 axis{1, 0, 0};
    Vector3 secondaryAxis{0, 1, 0};
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    float linearLimit = 0;
    /// Per-axis half ranges; a negative component takes `linearLimit`.
    Vector3 linearLimits{-1, -1, -1};
    float lowAngularXLimit = 0;
    float highAngularXLimit = 0;
    float angularYLimit = 0;
    float angularZLimit = 0;
    SoftJointLimitSpring linearLimitSpring;
    SoftJointLimitSpring angularXLimitSpring;
    SoftJointLimitSpring angularYZLimitSpring;

    /// Drives on the free and limited motions, towards the targets below.
    JointDrive xDrive, yDrive, zDrive;
    JointDrive angularXDrive;   // twist about x
    JointDrive angularYZDrive;  // swing about y and z
    Vector3 targetPosition{0};
    Vector3 targetVelocity{0};
    Quaternion targetRotation{1, 0, 0, 0};
    /// Radians per second about the joint axes.
    Vector3 targetAngularVelocity{0};

    /// After each step, the own body is moved back to within projectionDistance of what the locked
    /// linear motions allow, and (all angular motions locked) within projectionAngle degrees of the
    /// locked rotation.
    JointProjectionMode projectionMode = JointProjectionMode::None;
    float projectionDistance = 0.1f;
    float projectionAngle = 180;
    void VisitFields(FieldVisitor& v) override;
};

}  // namespace wm
