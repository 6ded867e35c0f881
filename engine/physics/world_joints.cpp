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
std::vector<float> ReadFrameSettings(const JointState& s) {
    const Joint& j = *s.owner;
    std::vector<float> v = {j.anchor.x, j.anchor.y, j.anchor.z,
                            j.autoConfigureConnectedAnchor ? 1.f : 0.f};
    if (!j.autoConfigureConnectedAnchor)
        v.insert(v.end(), {j.connectedAnchor.x, j.connectedAnchor.y, j.connectedAnchor.z});
    auto add = [&](const Vector3& a) { v.insert(v.end(), {a.x, a.y, a.z}); };
    if (s.kind == JointKind::Character) {
        auto& c = static_cast<const CharacterJoint&>(j);
        add(c.axis), add(c.swingAxis);
    } else if (s.kind == JointKind::Configurable) {
        auto& c = static_cast<const ConfigurableJoint&>(j);
        add(c.axis), add(c.secondaryAxis);
    }
    return v;
}

// The rest of the settings the constraint is built from.
std::vector<float> ReadJoint(const JointState& s) {
    const Joint& j = *s.owner;
    std::vector<float> v = {j.enableCollision ? 1.f : 0.f};
    if (s.kind == JointKind::Character) {
        auto& c = static_cast<const CharacterJoint&>(j);
        v.insert(v.end(), {c.lowTwistLimit, c.highTwistLimit, c.swing1Limit, c.swing2Limit});
    } else if (s.kind == JointKind::Configurable) {
        auto& c = static_cast<const ConfigurableJoint&>(j);
        v.insert(v.end(),
                 {float(c.xMotion), float(c.yMotion), float(c.zMotion), float(c.angularXMotion),
                  float(c.angularYMotion), float(c.angularZMotion), c.linearLimit,
                  c.lowAngularXLimit, c.highAngularXLimit, c.angularYLimit, c.angularZLimit});
    }
    return v;
}

bool SameBits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

btMatrix3x3 JointBasis(Vector3 axis, Vector3 secondary) {
    Vector3 x = Vec3::Normalized(axis);
    if (x == Vector3(0)) x = Vec3::right;
    Vector3 y = Vec3::ProjectOnPlane(secondary, x);
    y = Vec3::Normalized(y);
    if (y == Vector3(0))
        y = std::fabs(x.y) < 0.9f ? Vec3::Normalized(Vec3::ProjectOnPlane(Vec3::up, x))
                                  : Vec3::Normalized(Vec3::ProjectOnPlane(Vec3::forward, x));
    Vector3 z = Vec3::Cross(x, y);
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

float Radians(float degrees) {
    return std::isfinite(degrees) ? degrees * Mathf::Deg2Rad : 0;
}
}  // namespace

void WorldImpl::DropConstraint(JointState& j) {
    if (j.constraint) {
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

void WorldImpl::PollJoint(JointState& j) {
    Joint& o = *j.owner;
    Rigidbody* own = o.GetComponent<Rigidbody>();
    BodyState* a = own ? own->state.get() : nullptr;
    if (!own) {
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
    std::vector<float> frame = ReadFrameSettings(j);
    bool reframe = !j.framed || j.framedOwn != own || !(o.connectedBody == j.framedConnected) ||
                   !SameBits(frame, j.frameSettings);
    std::vector<float> now = ReadJoint(j);
    bool same = !reframe && j.built && j.a == a && j.b == b && SameBits(now, j.applied);
    if (same) {
        if (j.generationA != a->generation || (b && j.generationB != b->generation)) PlaceFrames(j);
        return;
    }
    DropConstraint(j);
    j.applied = std::move(now);
    if (reframe) {
        j.frameSettings = std::move(frame);
        j.framedOwn = own;
        j.framedConnected = o.connectedBody;
        CaptureFrames(j, a, b);
    }
    BuildConstraint(j, a, b);
}

void WorldImpl::CaptureFrames(JointState& j, BodyState* a, BodyState* b) {
    Joint& o = *j.owner;
    j.framed = true;
    Vector3 anchor = Vec3::IsFinite(o.anchor) ? o.anchor : Vector3(0);
    const Transform& ta = a->owner->transform();
    Vector3 worldAnchor = ta.TransformPoint(anchor);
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
    j.frameInOwn = a->ObjectPose().inverse() * btTransform(basis, ToBt(worldAnchor));
    btTransform atConnected(basis, ToBt(worldConnected));
    j.frameInConnected = b ? b->ObjectPose().inverse() * atConnected : atConnected;
}

void WorldImpl::PlaceFrames(JointState& j) {
    BodyState* a = j.a;
    BodyState* b = j.b;
    j.generationA = a->generation;
    j.generationB = b ? b->generation : 0;
    btTransform own = a->comLocal.inverse() * j.frameInOwn;
    btTransform connected = b ? b->comLocal.inverse() * j.frameInConnected : j.frameInConnected;
    j.anchorA = own.getOrigin();
    j.anchorB = connected.getOrigin();
    if (auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint.get()))
        c->setFrames(own, connected);
}

void WorldImpl::BuildConstraint(JointState& j, BodyState* a, BodyState* b) {
    Joint& o = *j.owner;
    j.a = a;
    j.b = b;
    j.built = true;
    if (!o.enableCollision && b) {
        a->noCollide.push_back(b);
        b->noCollide.push_back(a);
        Flush(a->body.get());
    }
    if (j.kind != JointKind::Spring) {
        btRigidBody& other = b ? *b->body : btTypedConstraint::getFixedBody();
        j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(
            *a->body, other, btTransform::getIdentity(), btTransform::getIdentity(), RO_XYZ);
    }
    PlaceFrames(j);
    if (j.kind == JointKind::Spring) return;  // applied by ApplySprings
    auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint.get());
    auto motion = [](ConfigurableJointMotion m, float lo, float hi, btScalar& outLo,
                     btScalar& outHi) {
        if (m == ConfigurableJointMotion::Locked)
            outLo = outHi = 0;
        else if (m == ConfigurableJointMotion::Free)
            outLo = 1, outHi = -1;
        else
            outLo = std::min(lo, hi), outHi = std::max(lo, hi);
    };
    btVector3 linLo, linHi, angLo, angHi;
    // Euler order xyz cannot hold the middle angle beyond 90 degrees.
    const float maxY = 85 * Mathf::Deg2Rad;
    if (j.kind == JointKind::Character) {
        auto& cj = static_cast<CharacterJoint&>(o);
        linLo = linHi = btVector3(0, 0, 0);
        float s1 = std::min(std::fabs(Radians(cj.swing1Limit)), maxY);
        float s2 = std::fabs(Radians(cj.swing2Limit));
        angLo =
            btVector3(std::min(Radians(cj.lowTwistLimit), Radians(cj.highTwistLimit)), -s1, -s2);
        angHi = btVector3(std::max(Radians(cj.lowTwistLimit), Radians(cj.highTwistLimit)), s1, s2);
    } else {
        auto& cj = static_cast<ConfigurableJoint&>(o);
        float l = std::isfinite(cj.linearLimit) ? std::fabs(cj.linearLimit) : 0;
        ConfigurableJointMotion lm[3] = {cj.xMotion, cj.yMotion, cj.zMotion};
        for (int i = 0; i < 3; ++i) motion(lm[i], -l, l, linLo[i], linHi[i]);
        motion(cj.angularXMotion, Radians(cj.lowAngularXLimit), Radians(cj.highAngularXLimit),
               angLo[0], angHi[0]);
        float ly = std::min(std::fabs(Radians(cj.angularYLimit)), maxY);
        float lz = std::fabs(Radians(cj.angularZLimit));
        motion(cj.angularYMotion, -ly, ly, angLo[1], angHi[1]);
        motion(cj.angularZMotion, -lz, lz, angLo[2], angHi[2]);
    }
    c->setLinearLowerLimit(linLo);
    c->setLinearUpperLimit(linHi);
    c->setAngularLowerLimit(angLo);
    c->setAngularUpperLimit(angHi);
    c->setUserConstraintPtr(&j);
    world.addConstraint(c, !o.enableCollision);
    a->body->activate(true);
    if (b) b->body->activate(true);
}

void WorldImpl::ApplySprings(float dt) {
    for (JointState* j : joints) {
        if (j->kind != JointKind::Spring || !j->built || !j->a) continue;
        auto& s = static_cast<SpringJoint&>(*j->owner);
        btRigidBody& ra = *j->a->body;
        btVector3 pa = ra.getWorldTransform() * j->anchorA;
        btVector3 pb = j->b ? j->b->body->getWorldTransform() * j->anchorB : j->anchorB;
        btVector3 d = pb - pa;
        btScalar dist = d.length();
        if (!(dist > 1e-6f)) continue;
        btVector3 n = d / dist;
        float lo = std::isfinite(s.minDistance) ? std::max(0.0f, s.minDistance) : 0;
        float hi = std::isfinite(s.maxDistance) ? std::max(lo, s.maxDistance) : lo;
        btScalar stretch = dist - std::clamp(dist, btScalar(lo), btScalar(hi));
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
        ra.applyImpulse(n * impulse, rA);
        if (j->b) {
            j->b->body->activate(true);
            j->b->body->applyImpulse(-n * impulse, rB);
        }
    }
}

}  // namespace wm::detail
