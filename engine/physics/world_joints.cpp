// Joints: Bullet 6-dof constraints and our implicit springs.

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/physics/world_internal.h"

namespace wm::detail {

namespace {
// What the joint frame is made from; a change re-captures the frame from the current poses.
JointSettings ReadFrameSettings(const JointState& s) {
    const Joint& j = *s.owner;
    JointSettings v;
    v.Add({j.anchor.x, j.anchor.y, j.anchor.z, j.autoConfigureConnectedAnchor ? 1.f : 0.f});
    // The connected anchor counts as a setting only while the game supplies it. With
    // auto-configure on, `CaptureFrames` writes that field itself, and comparing it here would
    // make a later poll take that write for a change and capture the frame again.
    if (!j.autoConfigureConnectedAnchor)
        v.Add({j.connectedAnchor.x, j.connectedAnchor.y, j.connectedAnchor.z});
    auto add = [&](const Vector3& a) { v.Add({a.x, a.y, a.z}); };
    if (s.kind == JointKind::Character) {
        auto& c = static_cast<const CharacterJoint&>(j);
        add(c.axis), add(c.swingAxis);
    } else if (s.kind == JointKind::Configurable) {
        auto& c = static_cast<const ConfigurableJoint&>(j);
        add(c.axis), add(c.secondaryAxis);
    }
    return v;
}

// The rest of the settings the constraint is built from (drives and targets are read each step).
JointSettings ReadJoint(const JointState& s) {
    const Joint& j = *s.owner;
    JointSettings v;
    // At most 18 values are added here, below the 24 that `JointSettings` can hold. `Add` silently
    // drops any beyond that, so growing this list past 24 would make later settings invisible to
    // the comparison.
    v.Add({j.enableCollision ? 1.f : 0.f});
    // Whether a limit is soft decides how the constraint is built, while its stiffness is read as
    // the spring is applied. Going from 10 to 20 therefore rebuilds nothing, and going from 0 to
    // 10 does.
    auto on = [](const SoftJointLimitSpring& l) { return l.spring > 0 ? 1.f : 0.f; };
    if (s.kind == JointKind::Character) {
        auto& c = static_cast<const CharacterJoint&>(j);
        v.Add({c.lowTwistLimit, c.highTwistLimit, c.swing1Limit, c.swing2Limit,
               on(c.twistLimitSpring), on(c.swingLimitSpring)});
    } else if (s.kind == JointKind::Configurable) {
        auto& c = static_cast<const ConfigurableJoint&>(j);
        v.Add({float(c.xMotion), float(c.yMotion), float(c.zMotion), float(c.angularXMotion),
               float(c.angularYMotion), float(c.angularZMotion), c.linearLimit, c.linearLimits.x,
               c.linearLimits.y, c.linearLimits.z, c.lowAngularXLimit, c.highAngularXLimit,
               c.angularYLimit, c.angularZLimit, on(c.linearLimitSpring), on(c.angularXLimitSpring),
               on(c.angularYZLimitSpring)});
    }
    return v;
}

/// The six motions of a 6-dof joint (linear x y z, angular x y z; radians), as the settings say.
struct Axes {
    // Has no default, so `ReadAxes` must fill all six. The bounds in `lo` and `hi` mean something
    // only where the motion is Limited.
    ConfigurableJointMotion motion[6];
    float lo[6] = {}, hi[6] = {};
    // Points into the joint component itself, so an `Axes` is meant for use within one call and
    // must not outlive the joint.
    const SoftJointLimitSpring* soft[6] = {};
};

float Radians(float degrees);

// A NaN or infinite setting becomes 0, so it cannot spread into limits, targets or velocities.
float Finite0(float v) {
    return std::isfinite(v) ? v : 0;
}

// Reduces both joint kinds to one per-axis form, which building, driving and projecting then
// share. Degrees become radians here, and broken numbers become 0.
Axes ReadAxes(const JointState& s) {
    Axes x;
    using M = ConfigurableJointMotion;
    // Sorts the two bounds, because a lower bound above the upper one tells Bullet the axis is
    // free. A low limit of 30 with a high limit of -20 becomes -20 to 30.
    auto limited = [&](int i, float lo, float hi) {
        x.motion[i] = M::Limited;
        x.lo[i] = std::min(lo, hi);
        x.hi[i] = std::max(lo, hi);
    };
    if (s.kind == JointKind::Character) {
        auto& c = static_cast<const CharacterJoint&>(*s.owner);
        // A character joint holds its anchors together on all three linear axes; only the twist
        // and the two swings have play.
        for (int i = 0; i < 3; ++i) x.motion[i] = M::Locked;
        limited(3, Radians(c.lowTwistLimit), Radians(c.highTwistLimit));
        float s1 = std::fabs(Radians(c.swing1Limit)), s2 = std::fabs(Radians(c.swing2Limit));
        limited(4, -s1, s1);
        limited(5, -s2, s2);
        x.soft[3] = &c.twistLimitSpring;
        x.soft[4] = x.soft[5] = &c.swingLimitSpring;
    } else {
        auto& c = static_cast<const ConfigurableJoint&>(*s.owner);
        M m[6] = {c.xMotion,        c.yMotion,        c.zMotion,
                  c.angularXMotion, c.angularYMotion, c.angularZMotion};
        for (int i = 0; i < 6; ++i) x.motion[i] = m[i];
        for (int i = 0; i < 3; ++i) {
            // A negative per-axis limit means "use the shared one". With `linearLimits` (-1, 0.5,
            // -1) and `linearLimit` 2, the axes get ±2, ±0.5 and ±2.
            float own = Finite0(c.linearLimits[i]);
            float l = std::fabs(own >= 0 ? own : Finite0(c.linearLimit));
            if (m[i] == M::Limited) limited(i, -l, l);
            x.soft[i] = &c.linearLimitSpring;
        }
        if (m[3] == M::Limited)
            limited(3, Radians(c.lowAngularXLimit), Radians(c.highAngularXLimit));
        float ly = std::fabs(Radians(c.angularYLimit)), lz = std::fabs(Radians(c.angularZLimit));
        if (m[4] == M::Limited) limited(4, -ly, ly);
        if (m[5] == M::Limited) limited(5, -lz, lz);
        x.soft[3] = &c.angularXLimitSpring;
        x.soft[4] = x.soft[5] = &c.angularYZLimitSpring;
    }
    // Angular limits beyond a half turn mean no limit.
    for (int i = 3; i < 6; ++i)
        if (x.motion[i] == M::Limited && x.hi[i] - x.lo[i] >= 2 * SIMD_PI) x.motion[i] = M::Free;
    return x;
}

// Builds a right-handed frame with the joint axis as x and the part of `secondary` perpendicular
// to it as y. A zero axis falls back to right. If `secondary` is zero or parallel to the axis, up
// is used, or forward when the axis is itself nearly vertical: axis (0, 1, 0) with secondary (0,
// 1, 0) takes forward as y.
btMatrix3x3 JointBasis(Vector3 axis, Vector3 secondary) {
    Vector3 x = Vec3::Normalized(axis);
    if (x == Vector3(0)) x = Vec3::right;
    Vector3 y = Vec3::ProjectOnPlane(secondary, x);
    y = Vec3::Normalized(y);
    if (y == Vector3(0))
        y = std::fabs(x.y) < 0.9f ? Vec3::Normalized(Vec3::ProjectOnPlane(Vec3::up, x))
                                  : Vec3::Normalized(Vec3::ProjectOnPlane(Vec3::forward, x));
    Vector3 z = Vec3::Cross(x, y);
    // The constructor takes its values row by row, so this order puts x, y and z in the columns,
    // where `getColumn` later finds them as directions.
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

float Radians(float degrees) {
    return std::isfinite(degrees) ? degrees * Mathf::Deg2Rad : 0;
}
}  // namespace

// Undoes the build but leaves the captured frame alone, so a joint that is built again later, say
// after its connected body was disabled for a while, keeps its old rest pose.
void WorldImpl::DropConstraint(JointState& j) {
    if (j.constraint) {
        // Bullet's world holds a plain pointer to the constraint, so it has to be taken out before
        // it is destroyed.
        world.removeConstraint(j.constraint.get());
        j.constraint.reset();
    }
    if (j.a && j.b && !j.owner->enableCollision) {
        auto& list = j.a->noCollide;
        if (auto it = std::find(list.begin(), list.end(), j.b); it != list.end()) list.erase(it);
        auto& back = j.b->noCollide;
        if (auto it = std::find(back.begin(), back.end(), j.a); it != back.end()) back.erase(it);
    }
    j.a = j.b = nullptr;
    j.built = false;
}

// Brings one joint in line with its component. An unusable joint is dropped, an unchanged one at
// most has its frames placed again, and any other is torn down and rebuilt. The frame is captured
// anew only when something it is made from has changed.
void WorldImpl::PollJoint(JointState& j) {
    Joint& o = *j.owner;
    Rigidbody* own = o.GetComponent<Rigidbody>();
    BodyState* a = own ? own->state.get() : nullptr;
    if (!own) {
        // Logged once, not on each poll; the flag is cleared when a Rigidbody is found, so losing
        // it again is reported again.
        if (!j.reportedMissingBody)
            Log::Errorf("{} on '{}' needs a Rigidbody on its object; it does nothing", o.TypeName(),
                        NameOf(o));
        j.reportedMissingBody = true;
        if (j.built) DropConstraint(j);
        return;
    }
    j.reportedMissingBody = false;
    BodyState* b = nullptr;
    bool usable = a != nullptr;
    // An empty reference means the joint is tied to the world. One that was set but no longer
    // resolves means the body was destroyed, and the joint must not quietly fall back to holding
    // on to the world.
    if (!(o.connectedBody == Ref<Rigidbody>())) {
        Rigidbody* target = o.connectedBody.Get();
        if (!target) {
            if (!j.reportedDeadTarget)
                Log::Errorf(
                    "{} on '{}': its connected body was destroyed; the joint holds nothing "
                    "until it is given another",
                    o.TypeName(), NameOf(o));
            j.reportedDeadTarget = true;
            usable = false;
        } else if (target == own) {
            if (!j.reportedDeadTarget)
                Log::Errorf("{} on '{}' is connected to its own body; it does nothing",
                            o.TypeName(), NameOf(o));
            j.reportedDeadTarget = true;
            usable = false;
        } else {
            j.reportedDeadTarget = false;
            b = target->state.get();
            if (!b) usable = false;  // disabled for now
        }
    } else {
        j.reportedDeadTarget = false;
    }
    if (!usable) {
        if (j.built) DropConstraint(j);
        return;
    }
    // Read before `CaptureFrames` can run, so what is stored below describes the settings as the
    // game left them.
    JointSettings frame = ReadFrameSettings(j);
    bool reframe = !j.framed || j.framedOwn != own || !(o.connectedBody == j.framedConnected) ||
                   !(frame == j.frameSettings);
    JointSettings now = ReadJoint(j);
    bool same = !reframe && j.built && j.a == a && j.b == b && now == j.applied;
    if (same) {
        // A rebuilt body may have a new centre of mass, and Bullet's frames are relative to that.
        // The frames kept in object space still hold, so they only need converting again and the
        // constraint itself can stay.
        if (j.generationA != a->generation || (b && j.generationB != b->generation)) PlaceFrames(j);
        return;
    }
    // Must come before the build, which overwrites the body pointers and the constraint pointer;
    // the old constraint would otherwise be freed while still registered with the world.
    DropConstraint(j);
    j.applied = now;
    // When only limits change, the old frame stays. A joint bent by 20 degrees whose limit goes
    // from 30 to 45 still measures 20, where a new capture would call the present pose zero.
    if (reframe) {
        j.frameSettings = frame;
        j.framedOwn = own;
        j.framedConnected = o.connectedBody;
        CaptureFrames(j, a, b);
    }
    BuildConstraint(j, a, b);
}

// Works out both frames in world space from the current poses, then stores each relative to its
// object. `a` must have a Bullet body; a null `b` means the world, whose frame is kept in world
// coordinates.
void WorldImpl::CaptureFrames(JointState& j, BodyState* a, BodyState* b) {
    Joint& o = *j.owner;
    j.framed = true;
    Vector3 anchor = Vec3::IsFinite(o.anchor) ? o.anchor : Vector3(0);
    const Transform& ta = a->owner->transform();
    Vector3 worldAnchor = ta.TransformPoint(anchor);
    // The result is written back to the component, in the connected object's local space or in
    // world space without one. Both anchors then mark the same world point, so the linear offset
    // starts at zero.
    if (o.autoConfigureConnectedAnchor)
        o.connectedAnchor =
            b ? b->owner->transform().InverseTransformPoint(worldAnchor) : worldAnchor;
    Vector3 connected = Vec3::IsFinite(o.connectedAnchor) ? o.connectedAnchor : Vector3(0);
    Vector3 worldConnected = b ? b->owner->transform().TransformPoint(connected) : connected;

    Vector3 axis = Vec3::right, secondary = Vec3::up;
    if (j.kind == JointKind::Character) {
        auto& c = static_cast<CharacterJoint&>(o);
        axis = c.axis, secondary = c.swingAxis;
    } else if (j.kind == JointKind::Configurable) {
        auto& c = static_cast<ConfigurableJoint&>(o);
        axis = c.axis, secondary = c.secondaryAxis;
    }
    if (!Vec3::IsFinite(axis)) axis = Vec3::right;
    if (!Vec3::IsFinite(secondary)) secondary = Vec3::up;
    // Axes from the own object's rotation; at the connected anchor the same axes, so the joint
    // starts at rest.
    btMatrix3x3 basis = btMatrix3x3(ToBt(ta.rotation())) * JointBasis(axis, secondary);
    // Taken relative to the body's Bullet pose, which has no scale, so multiplying `ObjectPose()`
    // by this frame gives the joint frame in the world again.
    j.frameInOwn = a->ObjectPose().inverse() * btTransform(basis, ToBt(worldAnchor));
    btTransform atConnected(basis, ToBt(worldConnected));
    j.frameInConnected = b ? b->ObjectPose().inverse() * atConnected : atConnected;
}

// Converts the kept object-space frames to centre-of-mass space, where Bullet's body poses live.
// With the centre of mass at (0, 1, 0) and the anchor at (0, 3, 0) in an unrotated object frame,
// `anchorA` becomes (0, 2, 0). It reads `j.a` and `j.b`, so these must be set first.
void WorldImpl::PlaceFrames(JointState& j) {
    BodyState* a = j.a;
    BodyState* b = j.b;
    // Remembering the generations is what lets `PollJoint` notice that a later shape rebuild has
    // made these frames stale.
    j.generationA = a->generation;
    j.generationB = b ? b->generation : 0;
    btTransform own = a->comLocal.inverse() * j.frameInOwn;
    btTransform connected = b ? b->comLocal.inverse() * j.frameInConnected : j.frameInConnected;
    j.ownInCom = own;
    j.connectedInCom = connected;
    j.anchorA = own.getOrigin();
    j.anchorB = connected.getOrigin();
    // Springs have no constraint, so the pointer is null for them and the two anchors are all they
    // need.
    if (auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint.get()))
        c->setFrames(own, connected);
}

void WorldImpl::BuildConstraint(JointState& j, BodyState* a, BodyState* b) {
    Joint& o = *j.owner;
    j.a = a;
    j.b = b;
    j.built = true;
    j.softLimit = {};
    if (!o.enableCollision && b) {
        // Listed on both sides because `PairRules::Allowed` searches only the list of whichever
        // body comes first in the pair.
        a->noCollide.push_back(b);
        b->noCollide.push_back(a);
        Flush(a->body.get());
    }
    if (j.kind == JointKind::Spring) {
        PlaceFrames(j);
        return;  // applied by ApplySprings
    }
    using M = ConfigurableJointMotion;
    Axes axes = ReadAxes(j);
    btScalar lo[6], hi[6];
    // Bullet reads each axis from its bounds alone: equal bounds lock it, a lower bound above the
    // upper one frees it, and anything else limits it.
    for (int i = 0; i < 6; ++i) {
        bool soft = axes.motion[i] == M::Limited && axes.soft[i] && axes.soft[i]->spring > 0;
        // Kept for the step: `ApplyJointDrives` turns these axes into springs, and `ProjectJoints`
        // leaves them out of its correction.
        j.softLimit[size_t(i)] = soft;
        if (axes.motion[i] == M::Locked)
            lo[i] = hi[i] = 0;
        else if (axes.motion[i] == M::Free || soft)
            lo[i] = 1, hi[i] = -1;  // free for Bullet; a soft limit is ours
        else
            lo[i] = axes.lo[i], hi[i] = axes.hi[i];
    }
    // Bullet reads the rotation as three Euler angles, the last about the own body's x (the
    // twist), and the middle one cannot pass 90 degrees: put the narrower swing there so the
    // other may reach 180; with both swings wide, the twist goes in the middle.
    auto range = [&](int i) {
        // A free axis counts as 10 radians, more than a full turn of about 6.28, so it ranks as
        // wide.
        return lo[i] > hi[i] ? btScalar(10) : std::max(std::fabs(lo[i]), std::fabs(hi[i]));
    };
    const btScalar maxMiddle = 85 * SIMD_RADS_PER_DEG;
    // With swings of 40 about y and 120 about z, y goes in the middle. With both at 120 and a
    // twist of ±30, neither swing fits under 85 degrees and the twist takes the place.
    int middle = range(4) <= range(5) ? 4 : 5;
    if (range(middle) > maxMiddle && range(3) <= maxMiddle) middle = 3;
    // A free middle axis has its lower bound above its upper one and is left free. Otherwise the
    // middle axis is a swing here, since the twist is chosen only when it fits. Swing bounds are
    // symmetric, so ±100 degrees becomes ±85 and the bounds cannot cross.
    if (lo[middle] <= hi[middle] && range(middle) > maxMiddle) {
        if (!j.reportedWideLimits)
            Log::Warningf(
                "{} on '{}': every angular limit is wider than 85 degrees; the narrowest swing is "
                "held at 85",
                o.TypeName(), NameOf(o));
        j.reportedWideLimits = true;
        lo[middle] = std::max(lo[middle], -maxMiddle);
        hi[middle] = std::min(hi[middle], maxMiddle);
    }
    // The middle letter of each order names the axis that gets the middle angle.
    RotateOrder order = middle == 3 ? RO_YXZ : middle == 4 ? RO_ZYX : RO_YZX;
    // Bullet's shared fixed body stands in for the world. It sits at the origin, so a frame in
    // world coordinates is also right relative to it.
    btRigidBody& other = b ? *b->body : btTypedConstraint::getFixedBody();
    // The identity frames are overwritten by `PlaceFrames` straight away, which keeps the
    // conversion to centre-of-mass space in one place.
    j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(
        *a->body, other, btTransform::getIdentity(), btTransform::getIdentity(), order);
    PlaceFrames(j);
    auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint.get());
    c->setLinearLowerLimit(btVector3(lo[0], lo[1], lo[2]));
    c->setLinearUpperLimit(btVector3(hi[0], hi[1], hi[2]));
    c->setAngularLowerLimit(btVector3(lo[3], lo[4], lo[5]));
    c->setAngularUpperLimit(btVector3(hi[3], hi[4], hi[5]));
    c->setUserConstraintPtr(&j);
    // The second argument turns off collisions between the linked bodies, hence the negation.
    world.addConstraint(c, !o.enableCollision);
    // A sleeping body would not react to the new constraint until something else woke it.
    a->body->activate(true);
    if (b) b->body->activate(true);
}

namespace {
// How much speed along `n` a unit impulse along `n` at offset `r` from the centre of mass gives
// that point: a linear share plus a share from the spin it causes. A 2 kg body pushed through its
// centre gives 0.5. Bodies with no inverse mass give 0, as no impulse moves them.
btScalar InverseMass(const btRigidBody& body, const btVector3& r, const btVector3& n) {
    if (body.getInvMass() == 0) return 0;
    btVector3 rn = r.cross(n);
    return body.getInvMass() + rn.dot(body.getInvInertiaTensorWorld() * rn);
}

btScalar InverseInertia(const btRigidBody& body, const btVector3& n) {
    if (body.getInvMass() == 0) return 0;
    return n.dot(body.getInvInertiaTensorWorld() * n);
}

/// Backward Euler on a spring and damper along one direction: the impulse that drives `error`
/// (growing at `rate`) back, for a pair whose inverse mass along it is `w`. Stable for any
/// stiffness.
btScalar SpringImpulse(btScalar k, btScalar c, btScalar error, btScalar rate, btScalar w,
                       btScalar dt) {
    // Comes from solving for the impulse with the error and rate as they will be at the end of the
    // step. With k 100, c 0, error 0.1, rate 0, w 1 and dt 0.02 it is -0.2 / 1.04, about -0.19. As
    // k grows it approaches -(error / dt + rate) / w, just enough to close the error in one step,
    // so it cannot blow up.
    return -dt * (k * error + (k * dt + c) * rate) / (1 + dt * (k * dt + c) * w);
}

/// `q` as twist about x followed by a swing: (twist, swing about y, swing about z), radians.
btVector3 TwistSwing(btQuaternion q) {
    // `q` and `-q` are the same rotation; a non-negative w picks the shorter way round.
    if (q.w() < 0) q = -q;
    btScalar twist = 2 * std::atan2(q.x(), q.w());
    btQuaternion t(btVector3(1, 0, 0), twist);
    // Removing the twist on the right leaves a swing with no x part, which is why only y and z are
    // returned. A quarter turn about y gives twist 0 and swing (1.571, 0).
    btQuaternion swing = q * t.inverse();
    if (swing.w() < 0) swing = -swing;
    btVector3 v(swing.x(), swing.y(), swing.z());
    btScalar sin = v.length();
    // Scales the axis part up to the full angle. Near zero the angle is about twice the sine, so
    // the short form gives the same result without dividing by almost nothing.
    btVector3 r = sin > 1e-9f ? v * (2 * std::atan2(sin, swing.w()) / sin) : v * 2;
    if (twist > SIMD_PI) twist -= 2 * SIMD_PI;
    return {twist, r.y(), r.z()};
}

bool Active(const JointDrive& d) {
    return (d.positionSpring > 0 || d.positionDamper > 0) && std::isfinite(d.positionSpring) &&
           std::isfinite(d.positionDamper);
}
}  // namespace

// Applies soft limits and drives as impulses, one axis at a time. Each axis reads the velocities
// afresh, so it sees what the axes before it have done, while the poses stay put throughout.
void WorldImpl::ApplyJointDrives(JointState& j, float dt) {
    using M = ConfigurableJointMotion;
    btRigidBody& ra = *j.a->body;
    btRigidBody* rb = j.b ? j.b->body.get() : nullptr;
    auto* cj =
        j.kind == JointKind::Configurable ? static_cast<ConfigurableJoint*>(j.owner) : nullptr;
    // Most of the work below is skipped for a joint with neither a drive nor a soft limit, and its
    // bodies are not woken.
    bool drives = cj && (Active(cj->xDrive) || Active(cj->yDrive) || Active(cj->zDrive) ||
                         Active(cj->angularXDrive) || Active(cj->angularYZDrive));
    bool soft = false;
    for (bool s : j.softLimit) soft |= s;
    if (!drives && !soft) return;
    Axes axes = ReadAxes(j);

    auto frames = [&](btTransform& own, btTransform& connected) {
        own = ra.getWorldTransform() * j.ownInCom;
        connected = rb ? rb->getWorldTransform() * j.connectedInCom : j.connectedInCom;
    };
    // One implicit spring on linear axis i (world direction e) or angular axis i.
    auto linear = [&](const btVector3& e, btScalar error, btScalar targetRate, btScalar k,
                      btScalar c, btScalar maxForce) {
        btTransform own, connected;
        frames(own, connected);
        btVector3 rA = own.getOrigin() - ra.getCenterOfMassPosition();
        btVector3 rB = rb ? connected.getOrigin() - rb->getCenterOfMassPosition() : btVector3();
        // Velocity of the own anchor as seen from the connected one. Bullet expects the offset
        // from the centre of mass in world axes, which is what `rA` and `rB` are.
        btVector3 v = ra.getVelocityInLocalPoint(rA);
        if (rb) v -= rb->getVelocityInLocalPoint(rB);
        btScalar w = InverseMass(ra, rA, e) + (rb ? InverseMass(*rb, rB, e) : 0);
        // Neither body can be moved along this axis, so there is nothing to apply.
        if (w <= 0) return;
        btScalar impulse = SpringImpulse(k, c, error, v.dot(e) - targetRate, w, dt);
        // The limit is a force, so over one step it allows force times dt: a maximum of 50 at a dt
        // of 0.02 caps the impulse at 1.
        impulse = std::clamp(impulse, -maxForce * dt, maxForce * dt);
        // Clamping lets NaN through, and one NaN impulse would ruin the body's velocity for good.
        if (!std::isfinite(impulse)) return;
        ra.activate(true);
        ra.applyImpulse(e * impulse, rA);
        if (rb) {
            rb->activate(true);
            // Equal and opposite, so the pair's total momentum does not change.
            rb->applyImpulse(-e * impulse, rB);
        }
    };
    // The same spring for rotation: errors are in radians, inertia takes the place of mass, and
    // the cap is a torque.
    auto angular = [&](const btVector3& e, btScalar error, btScalar targetRate, btScalar k,
                       btScalar c, btScalar maxForce) {
        btVector3 w3 = ra.getAngularVelocity();
        if (rb) w3 -= rb->getAngularVelocity();
        btScalar w = InverseInertia(ra, e) + (rb ? InverseInertia(*rb, e) : 0);
        if (w <= 0) return;
        btScalar impulse = SpringImpulse(k, c, error, w3.dot(e) - targetRate, w, dt);
        impulse = std::clamp(impulse, -maxForce * dt, maxForce * dt);
        if (!std::isfinite(impulse)) return;
        ra.activate(true);
        ra.applyTorqueImpulse(e * impulse);
        if (rb) {
            rb->activate(true);
            rb->applyTorqueImpulse(-e * impulse);
        }
    };
    auto value = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };

    // Soft limits: a spring on the overshoot only.
    for (int i = 0; i < 6; ++i) {
        if (!j.softLimit[size_t(i)]) continue;
        btTransform own, connected;
        frames(own, connected);
        btScalar x;
        if (i < 3) {
            // Position of the own anchor along the connected body's axis i, the same measure that
            // the limits use.
            x = connected.invXform(own.getOrigin())[i];
        } else {
            btQuaternion q = connected.getRotation().inverse() * own.getRotation();
            x = TwistSwing(q)[i - 3];
        }
        // With limits of ±0.5, a position of 0.7 gives 0.2, -0.6 gives -0.1, and anything inside
        // gives 0. Inside the range the axis is skipped whole, so the damper does not act there
        // either.
        btScalar over = x - std::clamp(x, btScalar(axes.lo[i]), btScalar(axes.hi[i]));
        if (over == 0) continue;
        // Axes 0 to 2 and 3 to 5 share the same three directions, hence the remainder.
        btVector3 e = connected.getBasis().getColumn(i % 3);
        const SoftJointLimitSpring& s = *axes.soft[i];
        if (i < 3)
            linear(e, over, 0, value(s.spring), value(s.damper), BT_LARGE_FLOAT);
        else
            angular(e, over, 0, value(s.spring), value(s.damper), BT_LARGE_FLOAT);
    }
    if (!drives) return;
    const JointDrive* linearDrives[3] = {&cj->xDrive, &cj->yDrive, &cj->zDrive};
    for (int i = 0; i < 3; ++i) {
        const JointDrive& d = *linearDrives[i];
        // A locked axis is held by the constraint, and a drive would only fight it. Limited and
        // free axes can both be driven.
        if (axes.motion[i] == M::Locked || !Active(d)) continue;
        btTransform own, connected;
        frames(own, connected);
        btScalar error = connected.invXform(own.getOrigin())[i] - Finite0(cj->targetPosition[i]);
        linear(connected.getBasis().getColumn(i), error, Finite0(cj->targetVelocity[i]),
               value(d.positionSpring), value(d.positionDamper), value(d.maximumForce));
    }
    btQuaternion target = ToBt(cj->targetRotation);
    // A quaternion too short to mean a rotation, such as all zeros, becomes no rotation before it
    // is normalized. The comparison is negated so that a NaN length is caught too.
    if (!Finite(target.getAxis()) || !(target.length2() > 0.5f))
        target = btQuaternion::getIdentity();
    target.normalize();
    for (int i = 0; i < 3; ++i) {
        const JointDrive& d = i == 0 ? cj->angularXDrive : cj->angularYZDrive;
        if (axes.motion[3 + i] == M::Locked || !Active(d)) continue;
        btTransform own, connected;
        frames(own, connected);
        btQuaternion q = connected.getRotation().inverse() * own.getRotation();
        // The rotation still left between the target and the present pose, in the connected frame,
        // so its three parts match the axes the torque is applied about.
        btScalar error = TwistSwing(q * target.inverse())[i];
        angular(connected.getBasis().getColumn(i), error, Finite0(cj->targetAngularVelocity[i]),
                value(d.positionSpring), value(d.positionDamper), value(d.maximumForce));
    }
}

// Corrects drift by moving the joint's own body directly; the connected body and all velocities
// stay as they are. Joints are handled in list order, so a later joint sees poses already
// corrected by earlier ones.
void WorldImpl::ProjectJoints() {
    using M = ConfigurableJointMotion;
    for (JointState* j : joints) {
        if (!j->built || !j->a || j->kind == JointKind::Spring || j->a->kinematic) continue;
        // Character joints set no angle. The shortest angle between two rotations is at most 180
        // degrees, so this default never triggers a turn.
        float distance = 0, angle = 180;
        bool on = false;
        if (j->kind == JointKind::Character) {
            auto& c = static_cast<CharacterJoint&>(*j->owner);
            on = c.enableProjection, distance = c.projectionDistance;
        } else {
            auto& c = static_cast<ConfigurableJoint&>(*j->owner);
            on = c.projectionMode == JointProjectionMode::PositionAndRotation;
            distance = c.projectionDistance, angle = c.projectionAngle;
        }
        if (!on || !std::isfinite(distance) || !std::isfinite(angle)) continue;
        distance = std::max(0.0f, distance);
        Axes axes = ReadAxes(*j);
        btRigidBody& ra = *j->a->body;
        btRigidBody* rb = j->b ? j->b->body.get() : nullptr;
        btTransform body = ra.getWorldTransform();
        btTransform connected =
            rb ? rb->getWorldTransform() * j->connectedInCom : j->connectedInCom;
        btTransform own = body * j->ownInCom;
        // Rotation first, about the own anchor: only a fully locked rotation has a place to go.
        if (axes.motion[3] == M::Locked && axes.motion[4] == M::Locked &&
            axes.motion[5] == M::Locked) {
            btQuaternion q = connected.getRotation().inverse() * own.getRotation();
            btScalar off = q.getAngleShortestPath();
            btScalar most = std::max(0.0f, angle) * SIMD_RADS_PER_DEG;
            if (off > most) {
                // Turns back just far enough to leave the allowed error: 30 degrees off with 10
                // allowed keeps a third of the rotation. `off` is above a non-negative `most`
                // here, so the division is sound.
                btQuaternion kept = btQuaternion::getIdentity().slerp(q, most / off);
                btQuaternion ownRotation = connected.getRotation() * kept;
                btTransform placed(ownRotation, own.getOrigin());
                // `placed` is the joint frame, so the body's own pose follows by taking its local
                // frame off again.
                body = placed * j->ownInCom.inverse();
                own = body * j->ownInCom;
            }
        }
        btVector3 p = connected.invXform(own.getOrigin());
        btVector3 excess(0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            // On a locked axis the whole offset is excess; on a hard limit only the part beyond it
            // is. Free and soft axes add none, since a soft limit is meant to give.
            if (axes.motion[i] == M::Locked)
                excess[i] = p[i];
            else if (axes.motion[i] == M::Limited && !j->softLimit[size_t(i)])
                excess[i] = p[i] - std::clamp(p[i], btScalar(axes.lo[i]), btScalar(axes.hi[i]));
        }
        btVector3 worldExcess = connected.getBasis() * excess;
        btScalar len = worldExcess.length();
        // Moves the body so that exactly `distance` of the excess remains: 0.5 off with 0.1
        // allowed moves it by 0.4.
        if (len > distance) body.setOrigin(body.getOrigin() - worldExcess * (1 - distance / len));
        if (body.getOrigin() == ra.getWorldTransform().getOrigin() &&
            body.getRotation() == ra.getWorldTransform().getRotation())
            continue;
        ra.setWorldTransform(body);
        // Bullet keeps a second pose for interpolation; left behind, it would still show the body
        // where it was before the correction.
        ra.setInterpolationWorldTransform(body);
    }
}

// Handles spring joints itself and passes the other kinds to `ApplyJointDrives`. Works on built
// joints, so `PollJoint` has to have run first.
void WorldImpl::ApplySprings(float dt) {
    for (JointState* j : joints) {
        if (!j->built || !j->a) continue;
        if (j->kind != JointKind::Spring) {
            ApplyJointDrives(*j, dt);
            continue;
        }
        auto& s = static_cast<SpringJoint&>(*j->owner);
        btRigidBody& ra = *j->a->body;
        btVector3 pa = ra.getWorldTransform() * j->anchorA;
        btVector3 pb = j->b ? j->b->body->getWorldTransform() * j->anchorB : j->anchorB;
        btVector3 d = pb - pa;
        btScalar dist = d.length();
        // With the anchors on the same point there is no direction to push along. The negated test
        // also skips a NaN distance.
        if (!(dist > 1e-6f)) continue;
        btVector3 n = d / dist;
        float lo = std::isfinite(s.minDistance) ? std::max(0.0f, s.minDistance) : 0;
        // Kept at or above the minimum, as clamping needs ordered bounds: a minimum of 2 with a
        // maximum of 1 acts as exactly 2.
        float hi = std::isfinite(s.maxDistance) ? std::max(lo, s.maxDistance) : lo;
        // Positive when too long, negative when too short. Between 1 and 2, a distance of 2.5
        // gives 0.5 and 0.8 gives -0.2.
        btScalar stretch = dist - std::clamp(dist, btScalar(lo), btScalar(hi));
        // A slack spring applies nothing, damping included, and does not wake its bodies.
        if (stretch == 0) continue;
        float k = std::isfinite(s.spring) ? std::max(0.0f, s.spring) : 0;
        float c = std::isfinite(s.damper) ? std::max(0.0f, s.damper) : 0;
        btVector3 rA = pa - ra.getCenterOfMassPosition();
        btVector3 va = ra.getVelocityInLocalPoint(rA);
        btVector3 vb(0, 0, 0), rB(0, 0, 0);
        btScalar w = 0;
        auto inverseMass = [&](const btRigidBody& body, const btVector3& r) {
            if (body.getInvMass() == 0) return btScalar(0);
            btVector3 rn = r.cross(n);
            return body.getInvMass() + rn.dot(body.getInvInertiaTensorWorld() * rn);
        };
        w += inverseMass(ra, rA);
        if (j->b) {
            btRigidBody& rbB = *j->b->body;
            rB = pb - rbB.getCenterOfMassPosition();
            vb = rbB.getVelocityInLocalPoint(rB);
            w += inverseMass(rbB, rB);
        }
        if (w <= 0) continue;
        btScalar rate = (vb - va).dot(n);  // speed at which the distance grows
        // Backward Euler on the spring and damper: stable for any stiffness.
        btScalar impulse = dt * (k * stretch + (k * dt + c) * rate) / (1 + dt * (k * dt + c) * w);
        if (!std::isfinite(impulse)) continue;
        ra.activate(true);
        // `n` points from the own anchor to the other one, so a positive impulse pulls the two
        // together and a negative one pushes them apart.
        ra.applyImpulse(n * impulse, rA);
        if (j->b) {
            j->b->body->activate(true);
            j->b->body->applyImpulse(-n * impulse, rB);
        }
    }
}

}  // namespace wm::detail
