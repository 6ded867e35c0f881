// Contact materials, the contact and trigger pairs of a step, and their callbacks.

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/log.h"
#include "engine/physics/world_internal.h"

namespace wm::detail {

namespace {

// Friction and bounce of every contact point from the two colliders' materials, refreshed each
// step (cached points would keep stale values). Bullet has one friction coefficient, so static
// friction applies while the surfaces do not slip.
void ApplyMaterials(btPersistentManifold& m) {
    const btCollisionObject* o0 = m.getBody0();
    const btCollisionObject* o1 = m.getBody1();
    const auto* p0 = static_cast<const Proxy*>(o0->getUserPointer());
    const auto* p1 = static_cast<const Proxy*>(o1->getUserPointer());
    if (!p0 || !p1) return;
    const btRigidBody* b0 = btRigidBody::upcast(o0);
    const btRigidBody* b1 = btRigidBody::upcast(o1);
    for (int i = 0; i < m.getNumContacts(); ++i) {
        btManifoldPoint& cp = m.getContactPoint(i);
        const PhysicMaterial& m0 = MaterialOf(ColliderOf(p0, cp.m_index0));
        const PhysicMaterial& m1 = MaterialOf(ColliderOf(p1, cp.m_index1));
        btVector3 v(0, 0, 0);
        if (b0)
            v += b0->getVelocityInLocalPoint(cp.getPositionWorldOnA() -
                                             b0->getCenterOfMassPosition());
        if (b1)
            v -= b1->getVelocityInLocalPoint(cp.getPositionWorldOnB() -
                                             b1->getCenterOfMassPosition());
        const btVector3& n = cp.m_normalWorldOnB;
        btVector3 slip = v - n * v.dot(n);
        bool sticking = slip.length2() < kStickSpeed * kStickSpeed;
        auto friction = [&](const PhysicMaterial& mat) {
            return Sane(sticking ? mat.staticFriction : mat.dynamicFriction, 0, 1e3f, 0.6f);
        };
        cp.m_combinedFriction =
            CombinePhysicValues(friction(m0), m0.frictionCombine, friction(m1), m1.frictionCombine);
        cp.m_combinedRestitution =
            CombinePhysicValues(Sane(m0.bounciness, 0, 1, 0), m0.bounceCombine,
                                Sane(m1.bounciness, 0, 1, 0), m1.bounceCombine);
    }
}

}  // namespace

btScalar Solver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                              btPersistentManifold** manifolds, int numManifolds,
                                              btTypedConstraint** constraints, int numConstraints,
                                              const btContactSolverInfo& info,
                                              btIDebugDraw* debug) {
    for (int i = 0; i < numManifolds; ++i) ApplyMaterials(*manifolds[i]);
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
}

btScalar Solver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                               const btContactSolverInfo& info) {
    for (int i = 0; i < m_tmpSolverBodyPool.size(); ++i) {
        btSolverBody& sb = m_tmpSolverBodyPool[i];
        if (!sb.m_originalBody) continue;
        auto* p = static_cast<const Proxy*>(sb.m_originalBody->getUserPointer());
        if (!p || !p->body) continue;
        float cap = p->body->owner->maxDepenetrationVelocity;
        if (!(cap >= 0)) cap = 10;
        btScalar len = sb.m_pushVelocity.length();
        if (len > cap) sb.m_pushVelocity *= cap / len;
    }
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies,
                                                                              info);
}

namespace {
uint64_t PairKey(const ColliderState* a, const ColliderState* b) {
    uint64_t x = a->serial, y = b->serial;
    return x < y ? (x << 32 | y) : (y << 32 | x);
}
}  // namespace

void WorldImpl::AddContactPoint(btPersistentManifold& m, const btManifoldPoint& pt,
                                bool predictive) {
    auto* p0 = static_cast<const Proxy*>(m.getBody0()->getUserPointer());
    auto* p1 = static_cast<const Proxy*>(m.getBody1()->getUserPointer());
    if (!p0 || !p1) return;
    bool trigger = p0->kind == ProxyKind::Trigger || p1->kind == ProxyKind::Trigger;
    if (!rules.Allowed(p0, p1)) return;
    if (predictive) {
        // A look-ahead contact counts once the solver braked a body with it: the bodies meet
        // within this step.
        if (trigger || !(pt.getAppliedImpulse() > 0)) return;
    } else if (pt.getDistance() > (trigger ? btScalar(0) : kTouchDistance)) {
        return;
    }
    ColliderState* c0 = ColliderOf(p0, pt.m_index0);
    ColliderState* c1 = ColliderOf(p1, pt.m_index1);
    if (!c0 || !c1 || c0 == c1) return;
    if (!rules.LayersMeet(c0->proxy.layer, c1->proxy.layer)) return;
    uint64_t key = PairKey(c0, c1);
    auto [it, inserted] = pairs.try_emplace(key);
    PairState& pair = it->second;
    if (inserted) {
        pair.a = Ref<Collider>(c0->owner);
        pair.b = Ref<Collider>(c1->owner);
        pair.sa = c0;
        pair.sb = c1;
        pair.trigger = trigger;
        pair.isNew = true;
        pairOrder.push_back(key);
    }
    bool flipped = pair.sa != c0;
    if (pair.seenStep != stepIndex) {
        pair.seenStep = stepIndex;
        pair.points.clear();
        pair.bodyA = flipped ? p1->body : p0->body;
        pair.bodyB = flipped ? p0->body : p1->body;
        pair.deepest = -BT_LARGE_FLOAT;
        pair.predictive = predictive;
    } else if (predictive && !pair.predictive) {
        return;  // the pair touches already; the look-ahead point adds nothing
    }
    btVector3 normal = flipped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
    // A look-ahead point's distance is the gap at the start of the step.
    btScalar depth = -pt.getDistance();
    if (depth > pair.deepest) {
        pair.deepest = depth;
        pair.deepestNormal = normal;
    }
    if (trigger) return;
    ContactPoint cp;
    if (predictive) {
        // Its point on A is the body's origin; the point on B is where they meet.
        cp.point = FromBt(pt.getPositionWorldOnB());
        cp.separation = 0;
    } else {
        cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        cp.separation = float(pt.getDistance());
    }
    cp.normal = FromBt(normal);
    pair.points.push_back(cp);
}

Vector3 WorldImpl::ImpactVelocity(const BodyState* b, const PairState& pair) const {
    if (!b) return Vector3(0);
    // Velocity at the moment of impact: the start of the step that brought the two together plus
    // the part of that step's change (gravity, forces) gained before they met, the fraction
    // taken from how far along the normal they had to close. A look-ahead contact meets within
    // this step; a touching or overlapping point found at the start of this step was reached
    // during the step before.
    bool thisStep = pair.predictive || !b->steppedBefore;
    const btVector3& start = thisStep ? b->startVelocity : b->lastStartVelocity;
    const btVector3& moved = thisStep ? b->preStepVelocity : b->lastMovedVelocity;
    auto movedOf = [&](const BodyState* s) {
        if (!s) return btVector3(0, 0, 0);
        return pair.predictive || !s->steppedBefore ? s->preStepVelocity : s->lastMovedVelocity;
    };
    btScalar closing = -(movedOf(pair.bodyA) - movedOf(pair.bodyB)).dot(pair.deepestNormal);
    btScalar travel = closing * (pair.predictive ? stepDt : lastStepDt);
    btScalar f = 1;
    if (travel > SIMD_EPSILON) {
        // Predictive: the gap closed over `travel`; found overlapping: sunk `depth` past the
        // point of touching by the end of the step.
        f = pair.predictive ? -pair.deepest / travel : 1 - pair.deepest / travel;
        f = std::clamp(f, btScalar(0), btScalar(1));
    }
    return FromBt(start + (moved - start) * f);
}

void WorldImpl::CollectContacts() {
    ++stepIndex;
    const auto& predictive = world.PredictiveManifolds();
    auto isPredictive = [&](const btPersistentManifold* m) {
        for (int i = 0; i < predictive.size(); ++i)
            if (predictive[i] == m) return true;
        return false;
    };
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0 || isPredictive(m)) continue;
        for (int k = 0; k < m->getNumContacts(); ++k)
            AddContactPoint(*m, m->getContactPoint(k), false);
    }
    for (int i = 0; i < predictive.size(); ++i) {
        btPersistentManifold* m = predictive[i];
        for (int k = 0; k < m->getNumContacts(); ++k)
            AddContactPoint(*m, m->getContactPoint(k), true);
    }
    for (uint64_t key : pairOrder) {
        PairState& pair = pairs.find(key)->second;
        if (pair.seenStep != stepIndex) continue;
        if (pair.isNew) {
            pair.velocityA = ImpactVelocity(pair.bodyA, pair);
            pair.velocityB = ImpactVelocity(pair.bodyB, pair);
        } else {
            pair.velocityA = pair.bodyA ? FromBt(pair.bodyA->preStepVelocity) : Vector3(0);
            pair.velocityB = pair.bodyB ? FromBt(pair.bodyB->preStepVelocity) : Vector3(0);
        }
    }
    // Events in first-seen order; ended pairs leave the table.
    events.clear();
    eventContacts.clear();
    size_t keep = 0;
    for (size_t i = 0; i < pairOrder.size(); ++i) {
        uint64_t key = pairOrder[i];
        auto it = pairs.find(key);
        PairState& pair = it->second;
        Event e{};
        e.trigger = pair.trigger;
        e.a = pair.a;
        e.b = pair.b;
        e.velocityA = pair.velocityA;
        e.velocityB = pair.velocityB;
        bool gone = !pair.sa || !pair.sb;
        if (pair.seenStep == stepIndex && !gone) {
            e.kind = pair.isNew ? Event::Enter : Event::Stay;
            pair.isNew = false;
            e.first = uint32_t(eventContacts.size());
            e.count = uint32_t(pair.points.size());
            eventContacts.insert(eventContacts.end(), pair.points.begin(), pair.points.end());
            events.push_back(e);
            pairOrder[keep++] = key;
        } else {
            if (!pair.isNew) {
                e.kind = Event::Exit;
                events.push_back(e);
            }
            pairs.erase(it);
        }
    }
    pairOrder.resize(keep);
}

void WorldImpl::Send(Collider& self, Collider& other, Event::Kind kind, bool trigger,
                     const Event& e, bool sideA) {
    GameObject* receivers[2] = {&self.gameObject(), nullptr};
    Rigidbody* body = self.attachedRigidbody();
    if (body && &body->gameObject() != receivers[0]) receivers[1] = &body->gameObject();
    // Most contacts (debris on the ground) have nobody listening: no record for them.
    auto listens = [](const GameObject* g) {
        if (!g || !g->activeInHierarchy()) return false;
        for (auto& c : g->components())
            if (c->HandlesContacts()) return true;
        return false;
    };
    if (!listens(receivers[0]) && !listens(receivers[1])) return;

    if (!trigger) {
        record.collider = &other;
        record.rigidbody = other.attachedRigidbody();
        record.gameObject = &other.gameObject();
        record.transform = &other.transform();
        record.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
        record.contacts.assign(eventContacts.begin() + e.first,
                               eventContacts.begin() + e.first + e.count);
        for (ContactPoint& cp : record.contacts) {
            if (!sideA) cp.normal = -cp.normal;
            cp.thisCollider = &self;
            cp.otherCollider = &other;
        }
    }
    static const char* const names[2][3] = {
        {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
        {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}};
    const char* where = names[trigger][kind];
    struct Call {
        Component* target;
        Collider* other;
        const Collision* record;
        Event::Kind kind;
        bool trigger;
    } call{nullptr, &other, &record, kind, trigger};
    // One pointer: fits std::function's inline storage, no allocation per call.
    auto run = [p = &call] {
        Component& c = *p->target;
        if (p->trigger) {
            if (p->kind == Event::Enter)
                c.OnTriggerEnter(*p->other);
            else if (p->kind == Event::Stay)
                c.OnTriggerStay(*p->other);
            else
                c.OnTriggerExit(*p->other);
        } else {
            if (p->kind == Event::Enter)
                c.OnCollisionEnter(*p->record);
            else if (p->kind == Event::Stay)
                c.OnCollisionStay(*p->record);
            else
                c.OnCollisionExit(*p->record);
        }
    };
    std::function<void()> guarded = run;
    Ref<Collider> selfRef(&self), otherRef(&other);
    static thread_local std::vector<Ref<Component>> targets;
    for (GameObject* g : receivers) {
        if (!g || !g->activeInHierarchy()) continue;
        size_t base = targets.size();
        for (auto& c : g->components())
            if (c->HandlesContacts()) targets.emplace_back(c.get());
        for (size_t i = base; i < targets.size(); ++i) {
            Component* c = targets[i].Get();
            if (!c) continue;
            // Handlers run on disabled components too, as long as the object is active.
            if (!selfRef || !otherRef || !g->activeInHierarchy()) break;
            call.target = c;
            Scene::Guard(where, c, guarded);
        }
        targets.resize(base);
    }
}

void WorldImpl::Dispatch() {
    // Handlers may add and remove components and bodies, which never touches this step's list.
    std::vector<Event> list;
    list.swap(events);
    for (const Event& e : list) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        Send(*a, *b, e.kind, e.trigger, e, true);
        a = e.a.Get();
        b = e.b.Get();
        if (!a || !b) continue;
        Send(*b, *a, e.kind, e.trigger, e, false);
    }
    eventContacts.clear();
    list.clear();
    events.swap(list);  // keeps the capacity
}

}  // namespace wm::detail
