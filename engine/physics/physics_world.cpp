/*
 * Keeps a Bullet world matched to the scene's bodies, colliders and joints, and writes the
 * simulated placements back to their transforms. A registered component owns its state record,
 * while the lists here hold raw pointers to it, so removal has to clear those pointers before the
 * record dies. Field and transform changes are found by polling: `Sync` goes through the layer
 * matrix, colliders, attachments, bodies, attached triggers and joints in that order, and earlier
 * stages leave dirty flags for later ones. `Step` syncs, adds forces itself, runs one Bullet step,
 * reads the poses back and then handles contacts. Transform versions tell moves made by game code
 * from those written by the simulation.
 */
#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/world_internal.h"

namespace wm {
namespace detail {

// Filters pairs of child shapes inside compounds. A body has one broadphase proxy carrying the
// union of its colliders' layers, so a pair of bodies may pass there while some of their children
// must not meet. A shape without a collider state behind it is let through.
bool ChildShapesMeet(const btCollisionShape* a, const btCollisionShape* b) {
    auto* ca = static_cast<const ColliderState*>(a ? a->getUserPointer() : nullptr);
    auto* cb = static_cast<const ColliderState*>(b ? b->getUserPointer() : nullptr);
    if (!ca || !cb) return true;
    return ca->impl->rules.LayersMeet(ca->proxy.layer, cb->proxy.layer);
}

WorldImpl::WorldImpl(Scene& s, PhysicsWorld& w) : scene(s), owner(w) {
    // Until `PollMatrix` has read the settings, each layer meets all 32.
    for (int& m : rules.layerMask) m = ~0;
    // These two callbacks are process-wide Bullet globals, so the function takes the rules from
    // the collider state it is given and not from this world.
    gCompoundChildShapePairCallback = &ChildShapesMeet;
    gCompoundCompoundChildShapePairCallback = &ChildShapesMeet;
    // Gravity is added in `Integrate`, where it can be left out per body; Bullet's own would come
    // on top of it.
    world.setGravity(btVector3(0, 0, 0));
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Bullet then refreshes the bounds of active objects only, so code that moves a resting or
    // static object has to call `updateSingleAabb` itself.
    world.setForceUpdateAllAabbs(false);
    btContactSolverInfo& info = world.getSolverInfo();
    info.m_splitImpulse = 1;
    // Every overlap is recovered by split impulses, whose speed the solver caps per body.
    info.m_splitImpulsePenetrationThreshold = 1e30f;
    // Contacts that close more slowly than this get no bounce, which lets bouncy bodies come to
    // rest.
    info.m_restitutionVelocityThreshold = 2;
    info.m_numIterations = 10;
}

// Joints go before bodies, since their constraints refer to Bullet bodies. Each Remove call erases
// its entry from the list, which is what ends these loops.
WorldImpl::~WorldImpl() {
    // Components outliving the world (not the usual order) must not point into it.
    while (!joints.empty()) RemoveJoint(*joints.back()->owner);
    while (!bodies.empty()) RemoveBody(*bodies.back()->owner);
    while (!colliders.empty()) RemoveCollider(*colliders.back()->owner);
}

// ---------------------------------------------------------------------------------------------
// Registration

void WorldImpl::AddBody(Rigidbody& rb) {
    // A second registration does nothing. The new body is not in the Bullet world yet: `inWorld`
    // is still unset, so the next `PollBody` calls `RebuildBody`, which gives it its shape and
    // adds it.
    if (rb.state) return;
    auto s = std::make_unique<BodyState>();
    s->owner = &rb;
    s->impl = this;
    s->world = &owner;
    s->proxy.kind = ProxyKind::Body;
    s->proxy.body = s.get();
    // Wraps the layer into 0 to 31 (33 becomes 1), so that shifts by it and lookups in the 32
    // masks stay in range.
    s->proxy.layer = rb.gameObject().layer & 31;
    s->proxy.layers = 0;  // set by the first poll
    // Mass 1 and the empty shape are placeholders until `ApplyKinematic` and the first
    // `RebuildBody`. No motion state is given, as poses are written and read directly on the body.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &s->emptyShape, btVector3(1, 1, 1));
    s->body = std::make_unique<btRigidBody>(info);
    s->body->setUserPointer(&s->proxy);
    // Without this flag Bullet would give the body the world's gravity whenever it is added.
    s->body->setFlags(s->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    s->body->setGravity(btVector3(0, 0, 0));
    s->body->setDamping(0, 0);
    s->body->setWorldTransform(Pose(rb.transform()));
    s->body->setInterpolationWorldTransform(s->body->getWorldTransform());
    // `RemoveBody` saved these, so a body that is taken out and registered again goes on at the
    // speed it had.
    s->body->setLinearVelocity(ToBt(rb.savedVelocity));
    s->body->setAngularVelocity(ToBt(rb.savedAngularVelocity));
    // A bad mass leaves the field and the state different, which is how `PollBody` notices it:
    // with -2 in the field the state holds 1, and the poll logs the error and writes 1 back.
    s->mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1;  // checked at the first poll
    s->kinematic = rb.isKinematic;
    // Has to follow the velocities above, because it sets them to zero for a kinematic body.
    ApplyKinematic(*s);
    // Marks the constraints as not applied yet; `PollBody` compares this with the field and calls
    // `ApplyConstraints` on a difference.
    s->constraints = -1;
    s->lastVersion = 0;
    s->currPosition = s->prevPosition = rb.transform().position();
    s->currRotation = s->prevRotation = rb.transform().rotation();
    bodies.push_back(s.get());
    rb.state = std::move(s);
    // Colliders on this object or below it may now belong to this body, and the list must be
    // sorted by depth again.
    attachmentDirty = orderDirty = true;
}

void WorldImpl::RemoveBody(Rigidbody& rb) {
    BodyState* s = rb.state.get();
    if (!s) return;
    // Joints on either end lose their Bullet constraint before the body goes, but stay registered.
    for (JointState* j : joints)
        if (j->a == s || j->b == s) DropConstraint(*j);
    for (BodyState* other : bodies) std::erase(other->noCollide, s);
    for (ColliderState* c : colliders) {
        // Both pointers to the state are cleared. `PlaceCollider` would otherwise erase the
        // collider from the lists of a freed body.
        if (c->body != s && c->proxy.body != s) continue;
        c->body = nullptr;
        c->proxy.body = nullptr;
        c->lastVersion = 0;
    }
    rb.savedVelocity = FromBt(s->body->getLinearVelocity());
    rb.savedAngularVelocity = FromBt(s->body->getAngularVelocity());
    if (s->inWorld) {
        // Comes before the removal, which frees the contact manifolds that `WakeTouching`
        // searches.
        WakeTouching(s->body.get());
        world.removeRigidBody(s->body.get());
    }
    if (s->compound)
        while (s->compound->getNumChildShapes() > 0) s->compound->removeChildShapeByIndex(0);
    std::erase(bodies, s);
    attachmentDirty = true;
    // Destroys the state, so `s` must not be used after this.
    rb.state.reset();
}

void WorldImpl::AddCollider(Collider& c) {
    // Makes a record without a shape. `PollCollider` builds the shape and `ResolveAttachments`
    // then finds its place, so a new collider takes no part in collisions before the next `Sync`.
    if (c.state) return;
    auto s = std::make_unique<ColliderState>();
    s->owner = &c;
    s->impl = this;
    s->world = &owner;
    s->serial = nextSerial++;
    // A collider type that is none of the three tested here is treated as a mesh.
    if (dynamic_cast<BoxCollider*>(&c))
        s->kind = ShapeKind::Box;
    else if (dynamic_cast<SphereCollider*>(&c))
        s->kind = ShapeKind::Sphere;
    else if (dynamic_cast<CapsuleCollider*>(&c))
        s->kind = ShapeKind::Capsule;
    else
        s->kind = ShapeKind::Mesh;
    s->proxy.collider = s.get();
    s->proxy.layer = c.gameObject().layer & 31;
    // `layers` is a mask of what the proxy is, `meets` a mask of what it collides with. Layer 9
    // gives `layers` 512, that is bit 9.
    s->proxy.layers = 1u << s->proxy.layer;
    s->proxy.meets = uint32_t(rules.layerMask[s->proxy.layer]);
    s->params.v[0] = NAN;  // never equal: the first poll builds the shape
    s->trigger = c.isTrigger;
    colliders.push_back(s.get());
    c.state = std::move(s);
    attachmentDirty = true;
}

void WorldImpl::RemoveCollider(Collider& c) {
    ColliderState* s = c.state.get();
    if (!s) return;
    // Only the lists change here; the Bullet body keeps its old shape until the next poll rebuilds
    // it.
    if (BodyState* b = s->body) {
        std::erase(b->colliders, s);
        std::erase(b->triggers, s);
        b->shapeDirty = true;
    }
    RemoveObject(*s);
    // Hands over the state's shape before the state is destroyed, as the Bullet body may still be
    // using it.
    Retire(*s);
    // The pair entries stay in the map with this side null, so no later look at them reaches the
    // freed state.
    for (auto& [key, pair] : pairs) {
        if (pair.sa == s) pair.sa = nullptr;
        if (pair.sb == s) pair.sb = nullptr;
    }
    std::erase(colliders, s);
    c.state.reset();
}

void WorldImpl::AddJoint(Joint& j) {
    // Records the joint and its kind. The rest is left to `PollJoint`, which `Sync` calls once the
    // bodies have been placed.
    if (j.state) return;
    auto s = std::make_unique<JointState>();
    s->owner = &j;
    s->impl = this;
    s->world = &owner;
    if (dynamic_cast<SpringJoint*>(&j))
        s->kind = JointKind::Spring;
    else if (dynamic_cast<CharacterJoint*>(&j))
        s->kind = JointKind::Character;
    else
        s->kind = JointKind::Configurable;
    joints.push_back(s.get());
    j.state = std::move(s);
}

void WorldImpl::RemoveJoint(Joint& j) {
    JointState* s = j.state.get();
    if (!s) return;
    // The constraint must leave the Bullet world before the state goes.
    DropConstraint(*s);
    std::erase(joints, s);
    j.state.reset();
}

// ---------------------------------------------------------------------------------------------
// Sync

void WorldImpl::WakeTouching(const btCollisionObject* o) {
    // Bullet leaves resting bodies asleep when what they rest on goes away or moves.
    for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
        // Manifolds are Bullet's contact records of nearby pairs, and `o` can be on either side of
        // one. Since the neighbours are found through them, this has to run before anything that
        // frees the manifolds of `o`.
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getBody0() != o && m->getBody1() != o) continue;
        const btCollisionObject* other = m->getBody0() == o ? m->getBody1() : m->getBody0();
        if (!other->isActive()) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

// Drops the cached contacts of the object's pairs but keeps the pairs, so contacts are worked out
// afresh at the next collision pass. The overlap filter is not asked again; `Rejoin` is for that.
void WorldImpl::Flush(btCollisionObject* o) {
    if (!o) return;
    WakeTouching(o);
    if (o->getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                  &dispatcher);
}

void WorldImpl::Rejoin(btCollisionObject* o) {
    // The broadphase pairs proxies when they are made or move: one whose layers changed is made
    // again, so that it meets what it now may even at rest.
    if (!o || !o->getBroadphaseHandle()) return;
    WakeTouching(o);
    world.refreshBroadphaseProxy(o);
}

// Recomputes what the body is and what it meets, and returns whether either changed. Colliders on
// layers 8 and 9 give the mask 768. A body without solid colliders counts as being on its own
// object's layer. Attached triggers are left out because they have proxies of their own.
bool WorldImpl::UpdateBodyLayers(BodyState& b) {
    b.proxy.layer = b.owner->gameObject().layer & 31;
    uint32_t layers = 0;
    for (const ColliderState* c : b.colliders) layers |= 1u << c->proxy.layer;
    if (!layers) layers = 1u << b.proxy.layer;
    uint32_t meets = rules.Meets(layers);
    bool changed = layers != b.proxy.layers || meets != b.proxy.meets;
    b.proxy.layers = layers;
    b.proxy.meets = meets;
    return changed;
}

void WorldImpl::PollMatrix() {
    uint64_t v = Physics::layerCollisionVersion();
    // The version makes this free when nothing changed, though it runs at each `Sync`.
    if (v == matrixVersion) return;
    bool first = matrixVersion == ~uint64_t(0);
    matrixVersion = v;
    for (int i = 0; i < 32; ++i) rules.layerMask[i] = Physics::GetLayerCollisionMask(i);
    for (ColliderState* c : colliders) c->proxy.meets = uint32_t(rules.layerMask[c->proxy.layer]);
    for (BodyState* b : bodies) UpdateBodyLayers(*b);
    // On the first read nothing needs to be paired again, as `Sync` reads the matrix before it
    // puts objects into the world.
    if (first) return;
    // Pairs that no longer collide lose their contact points now; new ones are found at once.
    for (BodyState* b : bodies)
        if (b->inWorld) Rejoin(b->body.get());
    for (ColliderState* c : colliders)
        if (c->objectInWorld) Rejoin(c->object.get());
}

void WorldImpl::RemoveObject(ColliderState& c) {
    // Wakes neighbours first, while the manifolds still exist. It may also be called for a
    // collider without an object of its own.
    if (c.objectInWorld) {
        WakeTouching(c.object.get());
        world.removeCollisionObject(c.object.get());
    }
    c.objectInWorld = false;
    c.object.reset();
}

void WorldImpl::UpdateStaticObject(ColliderState& c) {
    // Also places triggers that ride on a body, not just static colliders.
    if (!c.object) return;
    const Transform& t = c.owner->transform();
    btTransform pose = Pose(t);
    // The offset is turned with the object before it is added. An object at (5, 0, 0) turned by 90
    // degrees about z, with offset (1, 0, 0), puts the shape at (5, 1, 0).
    pose.setOrigin(pose.getOrigin() + pose.getBasis() * c.offset);
    c.object->setWorldTransform(pose);
    if (c.objectInWorld && c.object->getBroadphaseHandle()) world.updateSingleAabb(c.object.get());
}

void WorldImpl::PlaceCollider(ColliderState& c, BodyState* body) {
    // Out of wherever it was.
    if (c.body) {
        std::erase(c.body->colliders, &c);
        std::erase(c.body->triggers, &c);
        c.body->shapeDirty = true;
    }
    RemoveObject(c);
    c.body = body;
    c.trigger = c.owner->isTrigger;
    c.lastVersion = 0;
    // Without a shape the collider remembers its body but stays out of the world. `PollCollider`
    // has it placed once a build succeeds.
    if (!c.shape) return;
    // A solid collider on a body becomes part of that body's shape at the next `RebuildBody`.
    // Triggers and static colliders get a collision object of their own.
    if (body && !c.trigger) {
        body->colliders.push_back(&c);
        body->shapeDirty = true;
        return;
    }
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.proxy.kind = c.trigger ? ProxyKind::Trigger : ProxyKind::Static;
    c.proxy.body = body;
    c.proxy.collider = &c;
    c.object->setUserPointer(&c.proxy);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object->setCollisionFlags(flags);
    // Bullet skips a pair when both objects are inactive. A trigger on a body is therefore kept
    // active, so that it goes on reporting overlaps with sleeping bodies.
    if (body) {
        body->triggers.push_back(&c);
        c.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
        // Statics never move on their own; their bounds are refreshed when game code moves them.
        c.object->setActivationState(ISLAND_SLEEPING);
    }
    // The pose is set before the object is added, so the broadphase gets the right bounds from the
    // start.
    UpdateStaticObject(c);
    // Bullet's group and mask let everything pass here; layers are decided by the overlap filter
    // set in the constructor.
    world.addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter,
                             btBroadphaseProxy::AllFilter);
    c.objectInWorld = true;
}

void WorldImpl::ResolveAttachments() {
    attachmentDirty = false;
    for (ColliderState* c : colliders) {
        // The search starts at the collider's own object and goes up. A `Rigidbody` without a
        // state is not registered and is passed over, so the collider may attach to a body further
        // up.
        BodyState* found = nullptr;
        for (const Transform* t = &c->owner->transform(); t && !found; t = t->parent())
            if (Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>(); rb && rb->state)
                found = rb->state.get();
        // A collider is left alone if its body and trigger flag are unchanged and it sits in the
        // right form: an object of the matching kind, or a place in the body's list. Otherwise it
        // would be taken out and put back for nothing, losing its contacts.
        bool placedAsTrigger = c->object && c->proxy.kind == ProxyKind::Trigger;
        bool placedOnBody = c->body == found && (c->trigger == c->owner->isTrigger);
        bool placed = c->shape && (c->object || (found && !c->trigger)) &&
                      (!c->object || placedAsTrigger == c->trigger);
        if (placedOnBody && placed) continue;
        // The form of a mesh depends on what it is attached to: a moving body needs the hull,
        // while on a kinematic body or none a mesh not marked convex goes back to its triangles.
        // The shape is rebuilt before `PlaceCollider` uses it.
        bool wasConcave = c->concave;
        if (c->kind == ShapeKind::Mesh && c->shape && (found && !found->owner->isKinematic) &&
            wasConcave)
            BuildShape(*c, true);
        else if (c->kind == ShapeKind::Mesh && c->shape && !(found && !found->owner->isKinematic) &&
                 !wasConcave && !static_cast<MeshCollider*>(c->owner)->convex)
            BuildShape(*c, false);
        PlaceCollider(*c, found);
    }
}

void WorldImpl::PollCollider(ColliderState& c) {
    Collider& o = *c.owner;
    // The shape's settings are read afresh and compared with those it was built from, so plain
    // field writes by game code are enough to trigger a rebuild.
    ShapeParams p = ReadParams(c);
    bool rebuild = !(p == c.params);
    uint64_t version = o.transform().version();
    bool moved = version != c.lastVersion;
    // The scale is compared only if the transform's version changed, which spares resting
    // colliders the work.
    if (moved && !rebuild && o.transform().lossyScale() != c.scale) rebuild = true;
    if (o.isTrigger != c.trigger) attachmentDirty = true;
    if (rebuild) {
        // This is the body as of the last sync, since attachments are resolved later. If the
        // collider changes body in this sync, `ResolveAttachments` corrects the form of a mesh.
        bool dynamicBody = c.body && !c.body->owner->isKinematic && !c.trigger;
        bool ok = BuildShape(c, dynamicBody);
        if (c.body && !c.trigger) {
            c.body->shapeDirty = true;
            // A collider whose shape could not be built must leave the list, because `RebuildBody`
            // uses the shape of each entry without checking it.
            if (!ok) std::erase(c.body->colliders, &c);
        } else if (c.object) {
            if (!ok) {
                RemoveObject(c);
            } else {
                // Taken out and added again because Bullet caches a collision algorithm per pair,
                // chosen for the shape types it had before.
                if (c.objectInWorld) world.removeCollisionObject(c.object.get());
                c.objectInWorld = false;
                c.object->setCollisionShape(c.shape.get());
                UpdateStaticObject(c);
                world.addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter,
                                         btBroadphaseProxy::AllFilter);
                c.objectInWorld = true;
            }
        }
        // The shape exists but is in no place yet, as after the first successful build.
        if (ok && !c.object && !(c.body && !c.trigger)) attachmentDirty = true;  // place it
        if (ok && c.body && !c.trigger &&
            std::find(c.body->colliders.begin(), c.body->colliders.end(), &c) ==
                c.body->colliders.end())
            c.body->colliders.push_back(&c);
    }
    int layer = o.gameObject().layer & 31;
    // The proxy's masks follow the object's layer. For a solid collider, `PollBody` pairs the body
    // again if its union changed. The union can also stay the same: with colliders on 8, 8 and 9,
    // moving one from 8 to 9 still gives 768, and then the flush below is what drops the old
    // contacts.
    if (layer != c.proxy.layer) {
        c.proxy.layer = layer;
        c.proxy.layers = 1u << layer;
        c.proxy.meets = uint32_t(rules.layerMask[layer]);
        if (c.objectInWorld) Rejoin(c.object.get());
        // A compound's child manifolds would keep the points of a pair that no longer meets.
        if (c.body && c.body->inWorld) Flush(c.body->body.get());
    }
    if (!moved) return;
    c.lastVersion = version;
    // Triggers on a body are skipped here because `Sync` places them after the bodies have been
    // polled.
    if (c.object && (!c.body || c.proxy.kind == ProxyKind::Trigger)) {
        if (!c.body) {
            UpdateStaticObject(c);
            if (c.objectInWorld) WakeTouching(c.object.get());
        }
        return;
    }
    // A collider on the body's own object cannot move relative to it.
    if (c.body && &o.gameObject() != &c.body->owner->gameObject()) {
        // A child collider moved relative to its body, or left it.
        if (!o.transform().IsChildOf(&c.body->owner->transform())) {
            attachmentDirty = true;
            return;
        }
        // If the child was only carried along by its body, this relative pose equals the stored
        // one and no rebuild is needed. The comparison has a tolerance because rounding in the
        // world poses would otherwise cause rebuilds all the time.
        btTransform rel = Pose(c.body->owner->transform()).inverse() * Pose(o.transform());
        rel.setOrigin(rel.getOrigin() + rel.getBasis() * c.offset);
        if (!(rel.getOrigin() - c.inBodyObject.getOrigin()).fuzzyZero() ||
            rel.getRotation().angleShortestPath(c.inBodyObject.getRotation()) > 1e-5f)
            c.body->shapeDirty = true;
    }
}

void WorldImpl::ApplyMassProps(BodyState& b) {
    btRigidBody& rb = *b.body;
    if (b.kinematic) {
        // Zero mass is Bullet's way of saying that forces and impulses do not move a body.
        rb.setMassProps(0, btVector3(0, 0, 0));
    } else {
        btVector3 inertia(1, 1, 1);
        btCollisionShape* shape = rb.getCollisionShape();
        if (b.compound) {
            // `unitInertia` was computed for a total mass of 1, so it scales directly: (0.2, 0.2,
            // 0.1) at mass 10 gives (2, 2, 1).
            inertia = b.unitInertia * b.mass;
        } else if (shape && shape != &b.emptyShape) {
            shape->calculateLocalInertia(b.mass, inertia);
        } else {
            // With no collider there is no shape to measure; mass 3 gives an inertia of 3 about
            // each axis.
            inertia *= b.mass;
        }
        rb.setMassProps(b.mass, inertia);
    }
    // Refreshes the world-space inverse inertia, which `Integrate` reads before Bullet's own step.
    rb.updateInertiaTensor();
}

void WorldImpl::ApplyKinematic(BodyState& b) {
    btRigidBody& rb = *b.body;
    int flags = rb.getCollisionFlags();
    if (b.kinematic) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.forceActivationState(DISABLE_DEACTIVATION);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        rb.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Forced, because Bullet's ordinary setter does not leave `DISABLE_DEACTIVATION`, the
        // state a kinematic body was in.
        rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    // Bullet derives a kinematic body's velocity from the difference between these two poses.
    // Making them equal keeps a leftover difference from turning into speed.
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    ApplyMassProps(b);
}

void WorldImpl::ApplyConstraints(BodyState& b) {
    RigidbodyConstraints c = b.owner->constraints;
    // The factors are 0 or 1 per world axis. Bullet applies them to solver impulses, and
    // `Integrate` to the velocities it computes.
    btVector3 lin(HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                  HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                  HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
    btVector3 ang(HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                  HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                  HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
    b.body->setLinearFactor(lin);
    b.body->setAngularFactor(ang);
    // Removes motion already present on the frozen axes: (3, -5, 0) with Y frozen becomes (3, 0,
    // 0).
    b.body->setLinearVelocity(b.body->getLinearVelocity() * lin);
    b.body->setAngularVelocity(b.body->getAngularVelocity() * ang);
    b.constraints = int(c);
}

void WorldImpl::RebuildBody(BodyState& b) {
    b.shapeDirty = false;
    ++b.generation;
    btRigidBody& rb = *b.body;
    // Read before `comLocal` changes, since the Bullet body's frame is the object's pose times
    // `comLocal`. A body in the world keeps its simulated pose; a new one starts from its
    // transform.
    btTransform objectPose = b.inWorld ? b.ObjectPose() : Pose(b.owner->transform());
    // Shape, mass and layers change while the body is out of the world, so no cached pair sees a
    // mix of old and new.
    if (b.inWorld) world.removeRigidBody(&rb);
    if (b.compound)
        while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(0);

    const Transform& bodyTransform = b.owner->transform();
    btTransform bodyInv = Pose(bodyTransform).inverse();
    for (ColliderState* c : b.colliders) {
        // A collider on the body's own object gets an exact identity rather than the rounded
        // product of a pose and its inverse.
        btTransform rel = &c->owner->gameObject() == &b.owner->gameObject()
                              ? btTransform::getIdentity()
                              : bodyInv * Pose(c->owner->transform());
        rel.setOrigin(rel.getOrigin() + rel.getBasis() * c->offset);
        c->inBodyObject = rel;
    }

    float minExtent = 0.5f;
    if (b.colliders.empty()) {
        rb.setCollisionShape(&b.emptyShape);
        b.comLocal = btTransform::getIdentity();
        b.shapeValid = false;
    } else if (b.colliders.size() == 1 && !(b.colliders[0]->concave && !b.owner->isKinematic)) {
        // One collider is the body's shape itself: keeps continuous collision detection, which
        // Bullet offers for convex shapes only.
        ColliderState* c = b.colliders[0];
        rb.setCollisionShape(c->shape.get());
        // The body's frame, and with it the centre of mass, is put at the shape's own origin.
        b.comLocal = c->inBodyObject;
        minExtent = c->minExtent;
        b.shapeValid = true;
    } else {
        if (!b.compound) b.compound = std::make_unique<btCompoundShape>();
        std::vector<btScalar> masses;
        float totalVolume = 0;
        for (ColliderState* c : b.colliders) totalVolume += c->volume;
        minExtent = 1e9f;
        for (ColliderState* c : b.colliders) {
            b.compound->addChildShape(c->inBodyObject, c->shape.get());
            // Mass is shared out by volume: volumes 3 and 1 give 0.75 and 0.25. The lower bound
            // avoids a division by zero when no collider has volume.
            masses.push_back(c->volume / std::max(totalVolume, 1e-9f));
            minExtent = std::min(minExtent, c->minExtent);
        }
        btTransform principal;
        btVector3 inertia;
        // Bullet wants the body frame at the centre of mass, with axes for which the inertia is
        // diagonal. `principal` is that frame in object space, so the children are moved by its
        // inverse, and `comLocal` keeps it for converting poses both ways.
        b.compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
        if (!Finite(principal.getOrigin()) || !Finite(inertia)) {
            principal.setIdentity();
            inertia = btVector3(1, 1, 1);
        }
        btTransform inv = principal.inverse();
        for (int i = 0; i < b.compound->getNumChildShapes(); ++i)
            b.compound->updateChildTransform(i, inv * b.compound->getChildTransform(i), false);
        // Done once here, as the updates above were told not to do it for each child.
        b.compound->recalculateLocalAabb();
        b.unitInertia = inertia;
        b.comLocal = principal;
        rb.setCollisionShape(b.compound.get());
        b.shapeValid = true;
    }
    // Needs the new shape, from which the inertia may be computed; the sleep speed below needs its
    // radius too.
    ApplyMassProps(b);
    b.ccdExtent = minExtent;
    ApplySleepSpeed(b);
    ApplyDetectionMode(b);
    UpdateBodyLayers(b);  // before it joins the broadphase, which pairs by them
    // With the object at (2, 0, 0) and `comLocal` at (0, 1, 0), both unrotated, the Bullet body
    // sits at (2, 1, 0).
    btTransform pose = objectPose * b.comLocal;
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);
    world.addRigidBody(&rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    b.lastGood = pose;
    // Bullet resets the gravity of a body it adds unless told not to; ours is applied by us.
    rb.setGravity(btVector3(0, 0, 0));
}

void WorldImpl::ApplySleepSpeed(BodyState& b) {
    btRigidBody& rb = *b.body;
    b.sleepSpeed = b.owner->sleepSpeed;
    // The negated test also catches NaN. A negative or non-finite speed selects Bullet's default
    // thresholds.
    if (!(b.sleepSpeed >= 0) || !std::isfinite(b.sleepSpeed)) {
        rb.setSleepingThresholds(0.8f, 1.0f);
        return;
    }
    btVector3 centre;
    btScalar radius = 0;
    if (btCollisionShape* shape = rb.getCollisionShape()) shape->getBoundingSphere(centre, radius);
    // The angular limit is the spin at which the surface moves at the sleep speed: 0.2 at radius
    // 0.5 gives 0.4 radians per second. A shape with almost no radius takes 1 instead of a huge
    // quotient.
    rb.setSleepingThresholds(b.sleepSpeed, radius > 1e-4f ? b.sleepSpeed / radius : 1.0f);
}

void WorldImpl::ApplyDetectionMode(BodyState& b) {
    b.detectionMode = int(b.owner->collisionDetectionMode);
    bool sweep =
        !b.compound && b.owner->collisionDetectionMode == CollisionDetectionMode::Continuous;
    // A threshold of 0 turns Bullet's sweep off. With an extent of 0.4, moves of more than 0.2 in
    // a step are swept, using a sphere of radius 0.32.
    b.body->setCcdMotionThreshold(sweep ? b.ccdExtent * 0.5f : 0);
    b.body->setCcdSweptSphereRadius(b.ccdExtent * 0.8f);
}

void WorldImpl::PollBody(BodyState& b, bool forStep) {
    Rigidbody& o = *b.owner;
    btRigidBody& rb = *b.body;
    // Comes first, because the checks below work on a body that is already in the world with its
    // current shape.
    if (b.shapeDirty || !b.inWorld) RebuildBody(b);
    if (int(o.collisionDetectionMode) != b.detectionMode) ApplyDetectionMode(b);
    // NaN differs from itself, so without the second test a NaN in the field would be applied
    // again at each poll.
    if (o.sleepSpeed != b.sleepSpeed && !(std::isnan(o.sleepSpeed) && std::isnan(b.sleepSpeed)))
        ApplySleepSpeed(b);

    if (o.mass != b.mass) {
        if (!(o.mass > 0) || !std::isfinite(o.mass)) {
            float keep = b.mass > 0 ? b.mass : 1;
            Log::Errorf("Rigidbody on '{}': mass {} must be positive and finite; keeping {}",
                        NameOf(o), o.mass, keep);
            // Written back to the field, so one bad assignment is logged once and not at each
            // poll.
            o.mass = keep;
        }
        // Asked again because the correction above may have made the two equal, leaving nothing to
        // apply.
        if (o.mass != b.mass) {
            b.mass = o.mass;
            ApplyMassProps(b);
        }
    }
    if (o.isKinematic != b.kinematic) {
        b.kinematic = o.isKinematic;
        // Bullet sorts bodies into moving and fixed ones when they are added.
        world.removeRigidBody(&rb);
        ApplyKinematic(b);
        world.addRigidBody(&rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        rb.setGravity(btVector3(0, 0, 0));
        // A concave mesh may ride on a kinematic body only.
        for (ColliderState* c : b.colliders)
            if (c->kind == ShapeKind::Mesh && !static_cast<MeshCollider*>(c->owner)->convex)
                c->params.v[0] = NAN;
        Flush(&rb);
    }
    if (int(o.constraints) != b.constraints) ApplyConstraints(b);
    // Picks up layer changes made by `PollCollider` earlier in the same sync.
    if (UpdateBodyLayers(b)) Rejoin(&rb);

    const Transform& t = o.transform();
    // `ReadBack` stores the version after its own writes, so a different one means that something
    // else moved the object. The transform then overrides the simulated pose.
    bool moved = t.version() != b.lastVersion;
    if (moved) {
        btTransform pose = Pose(t);
        if (!Finite(pose.getOrigin()) || !Finite(pose.getRotation().getAxis())) {
            Log::Errorf("Rigidbody on '{}': placement is not finite; keeping the body where it was",
                        NameOf(o));
        } else {
            btTransform bodyPose = pose * b.comLocal;
            rb.setWorldTransform(bodyPose);
            rb.setInterpolationWorldTransform(bodyPose);
            if (rb.isInWorld()) world.updateSingleAabb(&rb);
            rb.activate(true);
            b.lastGood = bodyPose;
            // Both ends of the interpolation get the new placement, so a teleported body is not
            // drawn sliding there from the old one.
            b.currPosition = b.prevPosition = t.position();
            b.currRotation = b.prevRotation = t.rotation();
        }
        // Stored for a refused placement too, so the error does not come back until the transform
        // changes again.
        b.lastVersion = t.version();
    }
    // Move requests wait for a real step. A sync for queries leaves them pending, and `ReadBack`
    // clears them afterwards. A part that was not requested keeps its present value.
    if (forStep && (b.hasMovePosition || b.hasMoveRotation)) {
        btTransform pose = b.ObjectPose();
        if (b.hasMovePosition) pose.setOrigin(b.movePosition);
        if (b.hasMoveRotation) pose.setRotation(b.moveRotation);
        btTransform bodyPose = pose * b.comLocal;
        if (b.kinematic) {
            // Bullet derives the kinematic velocity from the old and new placement.
            rb.setWorldTransform(bodyPose);
        } else {
            rb.setWorldTransform(bodyPose);
            rb.setInterpolationWorldTransform(bodyPose);
        }
        rb.activate(true);
    }
}

void WorldImpl::Sync(bool forStep) {
    PollMatrix();
    for (ColliderState* c : colliders) PollCollider(*c);
    // After the collider polls, which build shapes and set this flag, and before the body polls,
    // which use the lists it fills.
    if (attachmentDirty) ResolveAttachments();
    if (orderDirty) {
        for (BodyState* b : bodies) {
            b->depth = 0;
            for (const Transform* t = b->owner->transform().parent(); t; t = t->parent())
                ++b->depth;
        }
        // Parents come before their children, because `ReadBack` writes transforms in this order:
        // writing a parent carries its children along, and a child's own write must come after
        // that to hold. Bodies of equal depth keep their order.
        std::stable_sort(bodies.begin(), bodies.end(), [](const BodyState* x, const BodyState* y) {
            return x->depth < y->depth;
        });
        orderDirty = false;
    }
    for (BodyState* b : bodies) PollBody(*b, forStep);
    // Attached triggers follow their bodies.
    for (BodyState* b : bodies)
        for (ColliderState* c : b->triggers) UpdateStaticObject(*c);
    for (JointState* j : joints) PollJoint(*j);
    // Old shapes are let go only now that the bodies using them have been rebuilt.
    retired.clear();
    batchSynced = batchDepth > 0;
    // Notes which registrations this sync has covered; adding or removing a component raises the
    // counter past it.
    batchRegistrations = registrations;
}

// ---------------------------------------------------------------------------------------------
// The step

void WorldImpl::Integrate(float dt) {
    // A non-finite gravity leaves the last good one in force and is reported once, until a finite
    // value re-arms the message.
    if (Vec3::IsFinite(Physics::gravity)) {
        gravity = Physics::gravity;
        reportedGravity = false;
    } else if (!reportedGravity) {
        Log::Errorf("Physics::gravity is not finite; keeping ({}, {}, {})", gravity.x, gravity.y,
                    gravity.z);
        reportedGravity = true;
    }
    btVector3 g = ToBt(gravity);
    for (BodyState* b : bodies) {
        btRigidBody& rb = *b->body;
        Rigidbody& o = *b->owner;
        // The velocities of the previous step are moved along before this step's overwrite them.
        b->lastStartVelocity = b->startVelocity;
        b->lastMovedVelocity = b->preStepVelocity;
        b->steppedBefore = b->stepped;
        b->stepped = true;
        b->startVelocity = rb.getLinearVelocity();
        // Sleeping bodies gain no speed here, so gravity does not build up in them while they
        // rest.
        bool live = !b->kinematic && rb.isActive();
        if (live) {
            btVector3 v = rb.getLinearVelocity();
            btVector3 w = rb.getAngularVelocity();
            // Forces are divided by the mass and accelerations are not. Mass 2 with force (10, 0,
            // 0) gives 5, which over 0.02 s adds 0.1 to the speed.
            btVector3 a = b->accel + b->force * (1 / b->mass);
            if (o.useGravity) a += g;
            v += a * dt;
            w += (rb.getInvInertiaTensorWorld() * b->torque + b->angularAccel) * dt;
            float drag = std::isfinite(o.drag) ? std::max(0.0f, o.drag) : 0;
            float angularDrag = std::isfinite(o.angularDrag) ? std::max(0.0f, o.angularDrag) : 0;
            // Drag 2 at a step of 0.02 keeps 0.96 of the speed. Drag 60 would give -0.2, so the
            // factor stops at 0 and the body does not reverse.
            v *= std::max(0.0f, 1 - drag * dt);
            w *= std::max(0.0f, 1 - angularDrag * dt);
            v *= rb.getLinearFactor();
            w *= rb.getAngularFactor();
            float maxW =
                std::isfinite(o.maxAngularVelocity) ? std::max(0.0f, o.maxAngularVelocity) : 7;
            // Scales the spin and keeps its axis: 14 with a limit of 7 is halved. A non-finite
            // limit counts as 7.
            if (w.length2() > maxW * maxW) w *= maxW / w.length();
            rb.setLinearVelocity(v);
            rb.setAngularVelocity(w);
        }
        // Cleared for sleeping and kinematic bodies as well, so what was gathered for one step
        // never acts in a later one.
        b->force = b->torque = b->accel = b->angularAccel = btVector3(0, 0, 0);
        rb.clearForces();
    }
    ApplySprings(dt);
    for (BodyState* b : bodies) {
        // Taken after forces and springs but before Bullet's solver changes the velocity.
        b->preStepVelocity = b->body->getLinearVelocity();
        b->prevPosition = b->currPosition;
        b->prevRotation = b->currRotation;
    }
}

void WorldImpl::ReadBack() {
    for (BodyState* b : bodies) {
        btRigidBody& rb = *b->body;
        Rigidbody& o = *b->owner;
        bool moveTarget = b->hasMovePosition || b->hasMoveRotation;
        b->hasMovePosition = b->hasMoveRotation = false;
        // A kinematic body is written back only when a move was requested; otherwise its transform
        // leads and the Bullet body follows it.
        b->readBack = !b->kinematic || moveTarget;
        if (!b->readBack) continue;
        btTransform t = rb.getWorldTransform();
        if (!Finite(t.getOrigin()) || !Finite(t.getBasis().getRow(0)) ||
            !Finite(t.getBasis().getRow(1)) || !Finite(t.getBasis().getRow(2)) ||
            !Finite(rb.getLinearVelocity()) || !Finite(rb.getAngularVelocity())) {
            Log::Errorf(
                "Rigidbody on '{}': the simulation gave a non-finite state; put back to "
                "its last good placement at rest",
                NameOf(o));
            // `lastGood` is replaced only by poses that passed the finite checks, so it can be
            // restored here.
            t = b->lastGood;
            rb.setWorldTransform(t);
            rb.setInterpolationWorldTransform(t);
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        }
        if (!b->kinematic) {
            btVector3 w = rb.getAngularVelocity();
            float maxW =
                std::isfinite(o.maxAngularVelocity) ? std::max(0.0f, o.maxAngularVelocity) : 7;
            // Capped again, since contacts and joints may have added spin during the solve.
            if (w.length2() > maxW * maxW) rb.setAngularVelocity(w * (maxW / w.length()));
        }
        b->lastGood = t;
        // Undoes the shift to the centre of mass: a body at (2, 1, 0) with `comLocal` at (0, 1,
        // 0), both unrotated, gives the object (2, 0, 0).
        btTransform pose = t * b->comLocal.inverse();
        Vector3 p = FromBt(pose.getOrigin());
        Quaternion q = glm::normalize(FromBt(pose.getRotation()));
        o.transform().SetPositionAndRotation(p, q);
        b->currPosition = p;
        b->currRotation = q;
    }
    // Versions after every write: a parent's write moves its children's versions too.
    // A kinematic body that was not written keeps its old version, so that it follows a parent
    // that moved.
    for (BodyState* b : bodies) {
        if (!b->readBack) continue;
        b->lastVersion = b->owner->transform().version();
        // Keeps the next `PollCollider` from taking the simulation's own move for one by game
        // code.
        for (ColliderState* c : b->colliders) c->lastVersion = c->owner->transform().version();
    }
    for (BodyState* b : bodies)
        for (ColliderState* c : b->triggers) UpdateStaticObject(*c);
}

void WorldImpl::Step(float dt) {
    // The negated comparison refuses NaN along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Sync(true);
    lastStepDt = stepDt;
    stepDt = dt;
    Integrate(dt);
    // With 0 substeps Bullet advances exactly once by `dt`, with no splitting and no time carried
    // over.
    world.stepSimulation(dt, 0, dt);
    // Bullet's time to sleep is one for all: a body with its own has its rest timer brought to
    // Bullet's once it has rested that long, so that its island may sleep at the next step.
    for (BodyState* b : bodies) {
        // With a `sleepTime` of 0.5 and Bullet's limit at 2 seconds, a rest timer that has reached
        // 0.5 is set just past 2. This can shorten the wait but not lengthen it.
        float sleepTime = b->owner->sleepTime;
        btRigidBody& rb = *b->body;
        if (sleepTime >= 0 && std::isfinite(sleepTime) && rb.getActivationState() == ACTIVE_TAG &&
            rb.getDeactivationTime() > 0 && rb.getDeactivationTime() >= sleepTime &&
            rb.getDeactivationTime() <= gDeactivationTime)
            rb.setDeactivationTime(gDeactivationTime + dt);
    }
    // Before `ReadBack`, so that the transforms receive the corrected poses.
    ProjectJoints();
    // Bullet gives a kinematic body the velocity of this step's move only now.
    for (BodyState* b : bodies)
        if (b->kinematic) b->startVelocity = b->preStepVelocity = b->body->getLinearVelocity();
    ReadBack();
    lastStepTime = Time::fixedTime;
    hasStepped = true;
    CollectContacts();
    // Bullet would drop them at the next step; until then they point at bodies that game code
    // may remove, and they have served the solver already.
    world.ReleasePredictiveContacts();
    // Comes last, when transforms and contacts are settled for this step.
    Dispatch();
}

}  // namespace detail

// -------------------------------------------------------------------------------------------------

using detail::WorldImpl;

PhysicsWorld::PhysicsWorld(Scene& scene) : impl(std::make_unique<WorldImpl>(scene, *this)) {}
// Defined here, where `WorldImpl` is a complete type, as its `unique_ptr` needs for deletion.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::OnFixedStep(float dt) {
    impl->Step(dt);
}
void PhysicsWorld::SyncTransforms() {
    // Passing false leaves pending move requests for the next real step.
    impl->Sync(false);
}
// Batches may nest, and a null world makes the batch do nothing.
PhysicsWorld::QueryBatch::QueryBatch(PhysicsWorld* w) : world(w) {
    if (world) ++world->impl->batchDepth;
}
PhysicsWorld::QueryBatch::~QueryBatch() {
    // Only the end of the outermost batch clears the mark, so inner ones keep the sync already
    // done.
    if (!world || --world->impl->batchDepth > 0) return;
    world->impl->batchSynced = false;
}
std::vector<Rigidbody*> PhysicsWorld::interpolatedBodies() const {
    std::vector<Rigidbody*> out;
    GetInterpolatedBodies(out);
    return out;
}

void PhysicsWorld::GetInterpolatedBodies(std::vector<Rigidbody*>& out) const {
    // Replaces the contents of `out` but keeps its storage, so a caller can reuse one vector from
    // frame to frame.
    out.clear();
    for (detail::BodyState* b : impl->bodies)
        if (b->owner && b->owner->interpolation == RigidbodyInterpolation::Interpolate)
            out.push_back(b->owner);
}

int PhysicsWorld::bodyCount() const {
    return int(impl->bodies.size());
}
int PhysicsWorld::colliderCount() const {
    return int(impl->colliders.size());
}
int PhysicsWorld::jointCount() const {
    return int(impl->joints.size());
}

float PhysicsWorld::interpolationAlpha() const {
    // 1 stands for the latest pose. It is used before the first step, inside a fixed step, and
    // when the step length is not positive and could not be divided by.
    if (!impl->hasStepped || !(Time::fixedDeltaTime > 0)) return 1;
    if (Time::inFixedTimeStep) return 1;
    // Last step at 1.00, step length 0.02 and time 1.015 give 0.75. The clamp covers frames that
    // run past the next step's time.
    return Mathf::Clamp01((Time::time - impl->lastStepTime) / Time::fixedDeltaTime);
}

void PhysicsWorld::Add(Rigidbody& b) {
    // Counted even if the call below finds nothing to do, so an unchanged count means that no
    // registration came through these methods.
    ++impl->registrations;
    impl->AddBody(b);
}
void PhysicsWorld::Remove(Rigidbody& b) {
    ++impl->registrations;
    impl->RemoveBody(b);
}
void PhysicsWorld::Add(Collider& c) {
    ++impl->registrations;
    impl->AddCollider(c);
}
void PhysicsWorld::Remove(Collider& c) {
    ++impl->registrations;
    impl->RemoveCollider(c);
}
void PhysicsWorld::Add(Joint& j) {
    ++impl->registrations;
    impl->AddJoint(j);
}
void PhysicsWorld::Remove(Joint& j) {
    ++impl->registrations;
    impl->RemoveJoint(j);
}

}  // namespace wm
