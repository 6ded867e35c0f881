// Sphere overlaps and ray casts.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/world_internal.h"

namespace wm {
namespace {
using detail::ColliderState;
using detail::Proxy;
using detail::ProxyKind;

// The `& 31` keeps the shift in range for an int. With layer 3 and mask 8, `8 >> 3` is 1, so the
// layer is wanted; with mask 4 the result is 0.
bool LayerIn(int mask, const ColliderState* c) {
    return (mask >> (c->owner->gameObject().layer & 31)) & 1;
}

// Collects colliders from Bullet's own pair test. OverlapGather calls `needsCollision` itself
// before it picks a test, so the closed-form path and the Bullet path filter alike, and both
// append to the same `found` list.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    int mask;
    bool hitTriggers;
    std::vector<ColliderState*>* found;

    // Works on whole bodies: `layers` can only show that some collider of the proxy is wanted. A
    // proxy that passes may still carry colliders on other layers, so each hit is checked again
    // with LayerIn.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* p = static_cast<const Proxy*>(o->getUserPointer());
        if (!p) return false;
        // None of its colliders is on a wanted layer (the sync before set `layers`): no narrow
        // test.
        if (!(p->layers & uint32_t(mask))) return false;
        return hitTriggers || p->kind != ProxyKind::Trigger;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet may report points that are still slightly apart, with a positive distance. Only
        // zero or negative distances count, which makes exact touching an overlap, as in
        // SphereTouches.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the pair in either order, so the probe is found by address. The index
        // has to come from the same side as the other object, or it would select the wrong
        // collider.
        bool probeFirst = w0->getCollisionObject() == probe;
        const btCollisionObject* other =
            probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = probeFirst ? i1 : i0;
        ColliderState* c =
            detail::ColliderOf(static_cast<const Proxy*>(other->getUserPointer()), index);
        // One pair can give several contact points for the same collider, so the list is searched
        // before adding. The search is linear.
        if (c && LayerIn(mask, c) && std::find(found->begin(), found->end(), c) == found->end())
            found->push_back(c);
        return 0;
    }
};

// Keeps the nearest accepted hit. `m_closestHitFraction` starts at 1, the far end of the ray, and
// shrinks with each accepted hit; `collider` stays null until there is one, and Raycast takes that
// as a miss.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    btVector3 from, to;
    int mask;
    bool hitTriggers;
    ColliderState* collider = nullptr;
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* p = static_cast<const Proxy*>(o->getUserPointer());
        if (!p) return false;
        // None of its colliders is on a wanted layer (the sync before set `layers`): no narrow
        // test.
        if (!(p->layers & uint32_t(mask))) return false;
        return hitTriggers || p->kind != ProxyKind::Trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        auto* p = static_cast<const Proxy*>(r.m_collisionObject->getUserPointer());
        // Bullet gives shape info only for shapes made of parts; for a plain shape it is null and
        // -1 is passed to ColliderOf.
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderState* c = detail::ColliderOf(p, index);
        // Returning the unchanged fraction leaves the ray at its present length, so a collider on
        // an unwanted layer does not hide a wanted one behind it.
        if (!c || !LayerIn(mask, c)) return m_closestHitFraction;
        // A ray that starts inside a collider does not hit it.
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
        // On equal fractions the hit reported first stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        // The normal may come in the object's own frame. Only the rotation is applied, since a
        // direction must not be moved by the object's position.
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};
// The sphere against a primitive in `at`, the way Bullet's narrow phase would see it: margins
// included (a box's rounds its corners), touching counts. None for shapes without a closed form.
std::optional<bool> SphereTouches(const btCollisionShape& shape, const btTransform& at,
                                  const btVector3& centre, btScalar radius) {
    // The test runs in the shape's own frame. This keeps distances because `at` holds only
    // rotation and translation; scale is already built into the shape's size.
    btVector3 local = at.invXform(centre);
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            btScalar reach = radius + static_cast<const btSphereShape&>(shape).getRadius();
            return local.length2() <= reach * reach;
        }
        // The nearest point on the segment between the cap centres decides. With half height 1,
        // capsule radius 0.5 and a sphere of radius 0.25 at (0.6, 1.2, 0) along Y, the nearest
        // point is (0, 1, 0); the squared distance 0.40 is below 0.75 squared, 0.5625, so they
        // touch.
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto& capsule = static_cast<const btCapsuleShape&>(shape);
            int axis = capsule.getUpAxis();
            btScalar h = capsule.getHalfHeight();
            btVector3 nearest(0, 0, 0);
            nearest[axis] = std::clamp(local[axis], -h, h);
            btScalar reach = radius + capsule.getRadius();
            return (local - nearest).length2() <= reach * reach;
        }
        case BOX_SHAPE_PROXYTYPE: {
            auto& box = static_cast<const btBoxShape&>(shape);
            // The extents without margin are the inner box; the margin is added to the reach
            // instead. An outer half size of 1 with margin 0.04 clamps to 0.96, so a sphere of
            // radius 0.5 at x = 1.4 is 0.44 away against a reach of 0.54. A centre inside the box
            // gives distance 0.
            const btVector3& half = box.getHalfExtentsWithoutMargin();
            btVector3 nearest(std::clamp(local.x(), -half.x(), half.x()),
                              std::clamp(local.y(), -half.y(), half.y()),
                              std::clamp(local.z(), -half.z(), half.z()));
            btScalar reach = radius + box.getMargin();
            return (local - nearest).length2() <= reach * reach;
        }
        default:
            return std::nullopt;
    }
}

/// Every proxy whose box meets the sphere's, with the callback's filter; spheres against
/// primitives are decided here, anything else by Bullet's own pair test.
struct OverlapGather final : btBroadphaseAabbCallback {
    btCollisionWorld* world;
    btCollisionObject* probe;
    btVector3 centre;
    btScalar radius;
    OverlapCallback* cb;
    std::vector<int>* hits;

    void Add(const btCollisionObject* other, int index) {
        ColliderState* c =
            detail::ColliderOf(static_cast<const Proxy*>(other->getUserPointer()), index);
        if (c && LayerIn(cb->mask, c) &&
            std::find(cb->found->begin(), cb->found->end(), c) == cb->found->end())
            cb->found->push_back(c);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // `contactPairTest` does not apply the callback's filter, so it has to be applied here,
        // before either kind of test.
        if (other == probe || !cb->needsCollision(other->getBroadphaseHandle())) return true;
        const btCollisionShape* shape = other->getCollisionShape();
        const btTransform& at = other->getWorldTransform();
        if (shape->isCompound()) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            // Child hits are held back until every child has been decided. If one child has no
            // closed form, Bullet tests the whole compound and the partial list is dropped, so no
            // child is handled by both methods.
            hits->clear();
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                std::optional<bool> touches =
                    SphereTouches(*compound->getChildShape(i), at * compound->getChildTransform(i),
                                  centre, radius);
                if (!touches) {
                    world->contactPairTest(probe, other, *cb);
                    return true;
                }
                if (*touches) hits->push_back(i);
            }
            for (int i : *hits) Add(other, i);
            return true;
        }
        std::optional<bool> touches = SphereTouches(*shape, at, centre, radius);
        if (!touches)
            world->contactPairTest(probe, other, *cb);
        else if (*touches)
            Add(other, -1);
        return true;
    }
};

}  // namespace

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius,
                                                   int layerMask, bool hitTriggers) {
    std::vector<Collider*> out;
    // A radius of zero is accepted and raised below to 1e-4, which makes the query almost a point
    // test.
    if (!Vec3::IsFinite(centre) || !std::isfinite(radius) || radius < 0) {
        Log::Errorf("OverlapSphere: centre ({}, {}, {}) radius {} is not usable; nothing found",
                    centre.x, centre.y, centre.z, radius);
        return out;
    }
    // Must come before the broadphase is read: the filters rely on the `layers` set by this sync.
    impl->SyncForQuery();
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::ToBt(centre)));
    OverlapCallback cb;
    cb.probe = &probe;
    cb.mask = layerMask;
    cb.hitTriggers = hitTriggers;
    // The result and child lists belong to the world and are reused between calls, so two overlap
    // queries on one world must not run at the same time.
    cb.found = &impl->overlapFound;
    cb.found->clear();
    // Bullet's contact test would run the general convex solver (GJK, then EPA for every deep
    // overlap) on each pair; the probes meet mostly capsules and boxes, which have closed forms.
    OverlapGather gather;
    gather.world = &impl->world;
    gather.probe = &probe;
    gather.centre = probe.getWorldTransform().getOrigin();
    // Read back from the shape, so that the closed forms and Bullet's pair test use the same
    // raised radius.
    gather.radius = sphere.getRadius();
    gather.cb = &cb;
    gather.hits = &impl->overlapChildren;
    btVector3 lo, hi;
    sphere.getAabb(probe.getWorldTransform(), lo, hi);
    impl->world.getBroadphase()->aabbTest(lo, hi, gather);
    // Hits arrive in the order the broadphase visits them. Sorting by `serial` makes the result
    // independent of that order.
    std::sort(cb.found->begin(), cb.found->end(),
              [](const ColliderState* a, const ColliderState* b) { return a->serial < b->serial; });
    out.reserve(cb.found->size());
    for (ColliderState* c : *cb.found) out.push_back(c->owner);
    return out;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, int layerMask, bool hitTriggers) {
    // Cleared before the checks, so every return of false leaves a default hit rather than an old
    // one.
    hit = RaycastHit{};
    // Only NaN is refused for the distance. Infinity is a valid request for the longest ray and is
    // cut to `kMaxRayDistance` below.
    if (!Vec3::IsFinite(origin) || !Vec3::IsFinite(direction) || std::isnan(maxDistance)) {
        Log::Error("Raycast: origin, direction or distance is not finite; no hit");
        return false;
    }
    Vector3 dir = Vec3::Normalized(direction);
    // The negated comparison turns away zero and negative distances; a direction that normalizes
    // to zero has nowhere to go.
    if (dir == Vector3(0) || !(maxDistance > 0)) return false;
    float length = std::min(maxDistance, detail::kMaxRayDistance);
    impl->SyncForQuery();
    RayCallback cb;
    cb.from = detail::ToBt(origin);
    cb.to = detail::ToBt(origin + dir * length);
    cb.mask = layerMask;
    cb.hitTriggers = hitTriggers;
    impl->world.rayTest(cb.from, cb.to, cb);
    if (!cb.collider) return false;
    // `dir` has unit length, so the fraction times the ray's length is a world distance whatever
    // the length of `direction`. A fraction of 0.25 on a ray of 40 gives 10.
    hit.distance = float(cb.m_closestHitFraction) * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = Vec3::Normalized(detail::FromBt(cb.normal));
    hit.collider = cb.collider->owner;
    hit.rigidbody = cb.collider->owner->attachedRigidbody();
    hit.transform = &cb.collider->owner->transform();
    return true;
}

}  // namespace wm
