#pragma once
// Joints between the body on the joint's object and `connectedBody` (none: a fixed point in the
// world). Settings are plain fields read at every fixed step, so the connected body, motions and
// limits may change at any time. Anchors are in the local space of each body's object.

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

/// Twist about `axis` within [lowTwistLimit, highTwistLimit]; swing about `swingAxis` within
/// +-swing1Limit and about the third axis within +-swing2Limit. Degrees.
class CharacterJoint final : public Joint {
public:
    Vector3 axis{1, 0, 0};
    Vector3 swingAxis{0, 1, 0};
    float lowTwistLimit = -20;
    float highTwistLimit = 70;
    float swing1Limit = 40;
    float swing2Limit = 40;
    void VisitFields(FieldVisitor& v) override;
};

enum class ConfigurableJointMotion { Locked = 0, Limited = 1, Free = 2 };

/// Each linear and angular motion locked, limited or free, in the joint frame spanned by `axis`
/// (x) and `secondaryAxis` (y). Linear limits are +-linearLimit per axis; angular limits in
/// degrees.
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
    float lowAngularXLimit = 0;
    float highAngularXLimit = 0;
    float angularYLimit = 0;
    float angularZLimit = 0;
    void VisitFields(FieldVisitor& v) override;
};

}  // namespace wm
