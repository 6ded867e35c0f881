/*
 * Links joints to the scene's physics world and lists their settings for field visitors. Enabling
 * a joint hands it to the world; disabling, destroying or deleting it takes it out through
 * `state`, if that is set. No forces are computed here: the code only exposes plain fields, with
 * the shared ones listed by the base class and the small drive and spring structs listing their
 * own.
 */
#include "engine/physics/joint.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_internal.h"

namespace wm {

Joint::Joint() = default;

// The last way out for a joint that still has `state`. The world it points to must still exist
// here, and only the Joint part of the object is left, so removal cannot rely on fields of the
// derived joints.
Joint::~Joint() {
    if (state) state->world->Remove(*this);
}

void Joint::OnEnable() {
    scene().GetSubsystem<PhysicsWorld>().Add(*this);
}
void Joint::OnDisable() {
    if (state) state->world->Remove(*this);
}
// Takes the same guarded path as disabling, so a joint that was never added passes through without
// effect.
void Joint::OnDestroy() {
    OnDisable();
}

// A visitor gets each field as a name and a reference, so a new setting stays invisible to it
// until it is listed here. Derived joints call this first, which puts the shared fields ahead of
// their own.
void Joint::VisitFields(FieldVisitor& v) {
    v("connectedBody", connectedBody);
    v("anchor", anchor);
    v("connectedAnchor", connectedAnchor);
    v("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor);
    v("enableCollision", enableCollision);
}

void SpringJoint::VisitFields(FieldVisitor& v) {
    Joint::VisitFields(v);
    v("spring", spring);
    v("damper", damper);
    v("minDistance", minDistance);
    v("maxDistance", maxDistance);
}

// Not a component and without a base to call: a joint passes the whole drive as one named value,
// such as `xDrive`, and these names are nested below it.
void JointDrive::VisitFields(FieldVisitor& v) {
    v("positionSpring", positionSpring);
    v("positionDamper", positionDamper);
    v("maximumForce", maximumForce);
}

void SoftJointLimitSpring::VisitFields(FieldVisitor& v) {
    v("spring", spring);
    v("damper", damper);
}

void CharacterJoint::VisitFields(FieldVisitor& v) {
    Joint::VisitFields(v);
    v("axis", axis);
    v("swingAxis", swingAxis);
    v("lowTwistLimit", lowTwistLimit);
    v("highTwistLimit", highTwistLimit);
    v("swing1Limit", swing1Limit);
    v("swing2Limit", swing2Limit);
    v("twistLimitSpring", twistLimitSpring);
    v("swingLimitSpring", swingLimitSpring);
    v("enableProjection", enableProjection);
    v("projectionDistance", projectionDistance);
}

void ConfigurableJoint::VisitFields(FieldVisitor& v) {
    Joint::VisitFields(v);
    v("axis", axis);
    v("secondaryAxis", secondaryAxis);
    v("xMotion", xMotion);
    v("yMotion", yMotion);
    v("zMotion", zMotion);
    v("angularXMotion", angularXMotion);
    v("angularYMotion", angularYMotion);
    v("angularZMotion", angularZMotion);
    v("linearLimit", linearLimit);
    // Works together with `linearLimit`: with linearLimit 0.5 and linearLimits (-1, 2, -1), x and
    // z take 0.5 and y takes 2.
    v("linearLimits", linearLimits);
    v("lowAngularXLimit", lowAngularXLimit);
    v("highAngularXLimit", highAngularXLimit);
    v("angularYLimit", angularYLimit);
    v("angularZLimit", angularZLimit);
    v("linearLimitSpring", linearLimitSpring);
    v("angularXLimitSpring", angularXLimitSpring);
    v("angularYZLimitSpring", angularYZLimitSpring);
    v("xDrive", xDrive);
    v("yDrive", yDrive);
    v("zDrive", zDrive);
    v("angularXDrive", angularXDrive);
    v("angularYZDrive", angularYZDrive);
    v("targetPosition", targetPosition);
    v("targetVelocity", targetVelocity);
    v("targetRotation", targetRotation);
    v("targetAngularVelocity", targetAngularVelocity);
    v("projectionMode", projectionMode);
    v("projectionDistance", projectionDistance);
    v("projectionAngle", projectionAngle);
}

}  // namespace wm
