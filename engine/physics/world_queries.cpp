// Sphere overlaps and ray casts.

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/world_internal.h"

namespace wm {
namespace {
using detail::ColliderState;
using detail::Proxy;
using detail::ProxyKind;

bool LayerIn(int mask, const ColliderState* c) {
    return (mask >> (c->owner->gameObject().layer & 31)) & 1;
}

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    int mask;
    bool hitTriggers;
    std::vector<ColliderState*> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* p = static_cast<const Proxy*>(o->getUserPointer());
        if (!p) return false;
        return hitTriggers || p->kind != ProxyKind::Trigger;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        bool probeFirst = w0->getCollisionObject() == probe;
        const btCollisionObject* other =
            probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = probeFirst ? i1 : i0;
        ColliderState* c =
            detail::ColliderOf(static_cast<const Proxy*>(other->getUserPointer()), index);
        if (c && LayerIn(mask, c) && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
        return 0;
    }
};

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
        return hitTriggers || p->kind != ProxyKind::Trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        auto* p = static_cast<const Proxy*>(r.m_collisionObject->getUserPointer());
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderState* c = detail::ColliderOf(p, index);
        if (!c || !LayerIn(mask, c)) return m_closestHitFraction;
        // A ray that starts inside a collider does not hit it.
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};
}  // namespace

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius,
                                                   int layerMask, bool hitTriggers) {
    std::vector<Collider*> out;
    if (!Vec3::IsFinite(centre) || !std::isfinite(radius) || radius < 0) {
        Log::Errorf("OverlapSphere: centre ({}, {}, {}) radius {} is not usable; nothing found",
                    centre.x, centre.y, centre.z, radius);
        return out;
    }
    impl->Sync(false);
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::ToBt(centre)));
    OverlapCallback cb;
    cb.probe = &probe;
    cb.mask = layerMask;
    cb.hitTriggers = hitTriggers;
    impl->world.contactTest(&probe, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColliderState* a, const ColliderState* b) { return a->serial < b->serial; });
    out.reserve(cb.found.size());
    for (ColliderState* c : cb.found) out.push_back(c->owner);
    return out;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, int layerMask, bool hitTriggers) {
    hit = RaycastHit{};
    if (!Vec3::IsFinite(origin) || !Vec3::IsFinite(direction) || std::isnan(maxDistance)) {
        Log::Error("Raycast: origin, direction or distance is not finite; no hit");
        return false;
    }
    Vector3 dir = Vec3::Normalized(direction);
    if (dir == Vector3(0) || !(maxDistance > 0)) return false;
    float length = std::min(maxDistance, detail::kMaxRayDistance);
    impl->Sync(false);
    RayCallback cb;
    cb.from = detail::ToBt(origin);
    cb.to = detail::ToBt(origin + dir * length);
    cb.mask = layerMask;
    cb.hitTriggers = hitTriggers;
    impl->world.rayTest(cb.from, cb.to, cb);
    if (!cb.collider) return false;
    hit.distance = float(cb.m_closestHitFraction) * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = Vec3::Normalized(detail::FromBt(cb.normal));
    hit.collider = cb.collider->owner;
    hit.rigidbody = cb.collider->owner->attachedRigidbody();
    hit.transform = &cb.collider->owner->transform();
    return true;
}

}  // namespace wm
