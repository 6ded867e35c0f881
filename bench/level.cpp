// The shipped game scene played headless by the bot, first level of the default table on:
//
//   ratio level_realtime <simulated seconds / wall seconds> of the levels themselves, from each
//       level's start to its completion or failure (the whole frame: physics, game, services, no
//       render), against the wall clock itself;
//   ratio course_realtime: the same up to the moment the character breaks into the goal's wall,
//       whose pieces then fly on for the rest of the level and through the results;
//   ratio loop_realtime: the same over the whole loop, with the results, the ads and the loading
//       between levels (the shattered goal keeps flying through the results);
//   ratio raw_bullet_realtime: simulated seconds per second of raw Bullet stepping the game's
//       bodies (below), the most the physics allows;
//   ratio game_fixed_step <game fixed step / raw Bullet step>: the full fixed step (every
//       FixedUpdate, our physics layer, contacts) beside a plain Bullet world of the same bodies,
//       shapes, masses and joints, stepped in the same run. Before each step the raw world takes
//       the game's placements and velocities, so that both see the same contacts while the
//       character moves;
//   ratio course_fixed_step: the same for the steps on the course alone (the character, the
//       obstacles, without the goal's pieces).

#include "game/flow/level.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/setup.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "game/flow/main.h"
#include "game/objects/goal_block.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 0.02;  // one fixed step per frame
// Simulated length of each run: 120 s at 0.02 s a frame makes 6000 frames.
constexpr double kSeconds = 120;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The shipped program's set-up, headless, with the bot, over a fresh data folder.
class Game {
public:
    // The hook runs on the empty scene before the session starts, so what it creates comes ahead
    // of the game's own components. Paths, random seed and clock are set before Start, which opens
    // the player's store and loads the scene from them.
    explicit Game(const std::function<void(wm::Scene&)>& beforeScene = {}) {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/wm_bench_level_XXXXXX";
        dir = mkdtemp(pattern);
        wm::Application::isBatchMode = true;
        wm::Application::dataPath = WM_ASSET_DIR;
        wm::Application::persistentDataPath = dir.string();
        wm::Random::InitState(1);
        wm::Time::Reset();
        options.headless = true;
        options.autoplay = true;
        options.fixedDt = kDt;
        scene = std::make_unique<wm::Scene>();
        if (beforeScene) beforeScene(*scene);
        started = session.Start(*scene, options);
    }
    // The scene goes first, while its data folder still exists. The session is destroyed after
    // this body, as a member.
    ~Game() {
        scene.reset();
        std::filesystem::remove_all(dir);
    }
    bool started = false;
    // Start keeps a pointer to these options, so they are declared before the session and outlive
    // it.
    wm::app::Options options;
    wm::app::Session session;
    std::unique_ptr<wm::Scene> scene;
    std::filesystem::path dir;
};

// ------------------------------------------------------------------------------------------------
// Clocks around the game's fixed step: the first component made runs the first FixedUpdate, and
// the last subsystem ends the step after physics and contact callbacks.

struct StepClock {
    // Shared by StepBegin, which stamps the start, and StepEnd, which adds the elapsed seconds.
    // FixedStepCosts resets it before it builds a game, and takes the cost of one frame as the
    // difference of two readings of total.
    Clock::time_point begin;
    double total = 0;
    int steps = 0;
};
StepClock gClock;

struct StepBegin final : wm::Component {
    void FixedUpdate() override { gClock.begin = Clock::now(); }
};

struct StepEnd final : wm::Subsystem {
    explicit StepEnd(wm::Scene&) {}
    // The highest possible order, so that the clock stops after the other subsystems have had
    // their step.
    int Order() const override { return INT_MAX; }
    void OnFixedStep(float) override {
        gClock.total += Seconds(Clock::now() - gClock.begin);
        ++gClock.steps;
    }
};

// ------------------------------------------------------------------------------------------------
// The game's bodies on Bullet alone.

btVector3 Bt(const wm::Vector3& v) {
    return {v.x, v.y, v.z};
}
btQuaternion Bt(const wm::Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
// Rotation and position only: a Bullet transform carries no scale, so ShapeOf and AddJoint work
// the scale into sizes and anchors.
btTransform Placement(const wm::Transform& t) {
    return btTransform(Bt(t.rotation()), Bt(t.position()));
}

// A mirror of the game's bodies in a plain Bullet world. The caller runs Follow before the game's
// frame and Step after it, once for each fixed step the game took. The mirror owns its shapes,
// objects and constraints; the game's objects are only referred to.
class RawWorld {
public:
    RawWorld() {
        world.setGravity(btVector3(0, 0, 0));
        world.setForceUpdateAllAabbs(false);
        btContactSolverInfo& info = world.getSolverInfo();
        info.m_splitImpulse = 1;
        // Bullet splits the position correction from the velocity when a contact's distance is
        // below this threshold. A huge value lets that hold at whatever depth, so pushing
        // overlapping bodies apart adds no speed.
        info.m_splitImpulsePenetrationThreshold = 1e30f;
        info.m_restitutionVelocityThreshold = 2;
        info.m_numIterations = 10;
    }
    // The shapes, objects and constraints are declared after the world and so are destroyed before
    // it. They have to leave it first, or it would be left with pointers to freed memory.
    ~RawWorld() { Clear(); }

    /// Rebuilds the mirror when the game's set of bodies, colliders or joints changed, then gives
    /// every raw body the game's placement and velocity.
    void Follow(wm::Scene& scene) {
        auto& pw = scene.GetSubsystem<wm::PhysicsWorld>();
        int signature[3] = {pw.bodyCount(), pw.colliderCount(), pw.jointCount()};
        bool stale = !std::equal(signature, signature + 3, lastSignature);
        // Equal counts do not prove an equal set: one body gone and another added leaves bodyCount
        // as it was. An emptied reference forces the rebuild too, and keeps the loop below from
        // dereferencing it.
        for (auto& b : bodies) stale = stale || !b.game;
        if (stale) {
            Build(scene);
            std::copy(signature, signature + 3, lastSignature);
            ++rebuilds;
        }
        world.setGravity(Bt(wm::Physics::gravity));
        for (Body& b : bodies) {
            wm::Rigidbody& rb = *b.game;
            btTransform t(Bt(rb.rotation()), Bt(rb.position()));
            b.raw->setWorldTransform(t);
            // Both transforms get the same pose, so that Bullet does not take the jump to the new
            // placement for motion when it works out a kinematic body's velocity.
            b.raw->setInterpolationWorldTransform(t);
            if (!b.kinematic) {
                b.raw->setLinearVelocity(Bt(rb.velocity()));
                b.raw->setAngularVelocity(Bt(rb.angularVelocity()));
            }
            // The same sleeping rules: what sleeps in the game sleeps here.
            if (!b.kinematic && rb.IsSleeping())
                b.raw->forceActivationState(ISLAND_SLEEPING);
            else
                b.raw->activate(true);
        }
        for (Loose& l : loose) {
            if (!l.follow) continue;
            // The offset was taken relative to the followed object in Build, so one product gives
            // the world pose. Without rotation, an object at (5, 0, 0) with offset (0, 1, 0) puts
            // the collider at (5, 1, 0).
            btTransform t = Placement(l.follow->transform()) * l.offset;
            l.object->setWorldTransform(t);
        }
    }

    void Step(float dt) {
        // Springs act as impulses on the velocities, so they have to come before the step that
        // integrates those velocities.
        ApplySprings(dt);
        // With zero as the sub-step limit Bullet takes one step of exactly dt and carries no
        // remainder over, which keeps its steps one to one with the game's.
        world.stepSimulation(dt, 0, dt);
    }
    int rebuilds = 0;

private:
    struct Body {
        wm::Ref<wm::Rigidbody> game;
        // Owned by the objects list; this pointer is good until the next Clear.
        btRigidBody* raw;
        bool kinematic;
    };
    // Static colliders and triggers: they follow their object (or body) every step.
    struct Loose {
        btCollisionObject* object;
        wm::Ref<wm::GameObject> follow;  // none: never moves
        btTransform offset;
    };
    // One spring joint, applied by hand in ApplySprings and not known to Bullet as a constraint.
    // The pointers are borrowed from the objects list.
    struct Spring {
        btRigidBody* a;
        btRigidBody* b;  // null: a fixed point in the world
        // The first anchor is in the frame of a; the second is in the frame of b, or a world point
        // when b is null.
        btVector3 anchorA, anchorB;
        float k, c, minDistance, maxDistance;
    };

    // Takes the mirror apart from the users to the used: constraints leave the world before the
    // bodies they join, and are freed before them. Shapes go after the objects that carry them,
    // and mesh data after the shapes that read it.
    void Clear() {
        for (auto& c : constraints) world.removeConstraint(c.get());
        // Counts down because each removal shortens the world's array.
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* o = world.getCollisionObjectArray()[i];
            if (auto* rb = btRigidBody::upcast(o))
                world.removeRigidBody(rb);
            else
                world.removeCollisionObject(o);
        }
        constraints.clear();
        objects.clear();
        shapes.clear();
        meshes.clear();
        bodies.clear();
        loose.clear();
        springs.clear();
        byGame.clear();
        fixedAnchor.reset();
    }

    // Takes ownership and returns a plain pointer. The pointer stays good when the vector grows,
    // since only the owning handles move and not the shapes.
    btCollisionShape* Keep(std::unique_ptr<btCollisionShape> s) {
        shapes.push_back(std::move(s));
        return shapes.back().get();
    }

    // The collider's shape in its own object's frame (centre offset included), or none.
    btCollisionShape* ShapeOf(wm::Collider& c, btTransform& local) {
        // Absolute values, so that a mirrored object does not give negative extents. The scale is
        // built into the shape: a box of size 2 at scale 1.5 gets half-extents of 1.5.
        wm::Vector3 s = glm::abs(c.transform().lossyScale());
        local.setIdentity();
        if (auto* box = dynamic_cast<wm::BoxCollider*>(&c)) {
            local.setOrigin(Bt(box->center * s));
            return Keep(std::make_unique<btBoxShape>(Bt(glm::abs(box->size * s) * 0.5f)));
        }
        // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 at scale (1,
        // 2, 3) becomes 1.5.
        if (auto* sphere = dynamic_cast<wm::SphereCollider*>(&c)) {
            local.setOrigin(Bt(sphere->center * s));
            return Keep(
                std::make_unique<btSphereShape>(sphere->radius * std::max({s.x, s.y, s.z})));
        }
        if (auto* cap = dynamic_cast<wm::CapsuleCollider*>(&c)) {
            local.setOrigin(Bt(cap->center * s));
            // The direction is used as an index into the scale, so it is held to 0, 1 or 2. The
            // radius then takes the larger scale of the two other axes; for direction 2 these are
            // axes 0 and 1.
            int d = std::clamp(cap->direction, 0, 2);
            float along = s[d], across = std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
            float r = cap->radius * across;
            // Bullet's capsule height leaves out the round caps. At scale 1, height 2 and radius
            // 0.5 give a cylinder of 1; height 0.8 would give -0.2 and is held at zero, which
            // leaves a sphere.
            float cylinder = std::max(0.0f, cap->height * along - 2 * r);
            if (d == 0) return Keep(std::make_unique<btCapsuleShapeX>(r, cylinder));
            if (d == 2) return Keep(std::make_unique<btCapsuleShapeZ>(r, cylinder));
            return Keep(std::make_unique<btCapsuleShape>(r, cylinder));
        }
        if (auto* mc = dynamic_cast<wm::MeshCollider*>(&c)) {
            std::shared_ptr<const wm::CollisionMesh> mesh = mc->sharedMesh;
            // A collider without a mesh of its own asks the registered source for one. If that
            // yields nothing, or no vertices, the caller gets no shape and must cope with null.
            if (!mesh && wm::MeshCollider::GetMeshSource())
                mesh = wm::MeshCollider::GetMeshSource()(c.gameObject());
            if (!mesh || mesh->vertices.empty()) return nullptr;
            Mesh m;
            for (const wm::Vector3& v : mesh->vertices)
                m.vertices.insert(m.vertices.end(), {v.x * s.x, v.y * s.y, v.z * s.z});
            m.indices.assign(mesh->indices.begin(), mesh->indices.end());
            bool moving = c.attachedRigidbody() && !c.attachedRigidbody()->isKinematic;
            // Bullet's triangle-mesh shape is for things that do not move, so a moving body gets a
            // convex hull even if its collider is not marked convex. Fewer than three indices make
            // no triangle and take this path as well.
            if (mc->convex || moving || m.indices.size() < 3) {
                // The hull shape copies its points, so the local mesh may be dropped on return;
                // optimizing then discards points that are not on the hull.
                auto hull = std::make_unique<btConvexHullShape>(
                    m.vertices.data(), int(m.vertices.size() / 3), int(3 * sizeof(btScalar)));
                hull->optimizeConvexHull();
                return Keep(std::move(hull));
            }
            // The mesh is moved into its lasting place before the array is built, because the
            // array stores pointers to the vectors' buffers. Those buffers keep their addresses
            // when the list of meshes grows later.
            meshes.push_back(std::move(m));
            Mesh& kept = meshes.back();
            kept.array = std::make_unique<btTriangleIndexVertexArray>(
                int(kept.indices.size() / 3), kept.indices.data(), int(3 * sizeof(int)),
                int(kept.vertices.size() / 3), kept.vertices.data(), int(3 * sizeof(btScalar)));
            return Keep(std::make_unique<btBvhTriangleMeshShape>(kept.array.get(), true));
        }
        return nullptr;
    }

    void Build(wm::Scene& scene) {
        Clear();
        std::vector<wm::Collider*> colliders;
        std::vector<wm::Joint*> joints;
        for (wm::GameObject* root : scene.GetRootGameObjects()) {
            for (wm::Collider* c : root->GetComponentsInChildren<wm::Collider>())
                if (c->isActiveAndEnabled()) colliders.push_back(c);
            for (wm::Joint* j : root->GetComponentsInChildren<wm::Joint>())
                if (j->isActiveAndEnabled()) joints.push_back(j);
        }
        // Colliders by body; statics and triggers stand alone.
        std::unordered_map<wm::Rigidbody*, std::vector<wm::Collider*>> byBody;
        // Bodies in the order they were first met. Walking the map would give an order that hangs
        // on pointer hashes, and the order in which bodies enter the world can change the solver's
        // result.
        std::vector<wm::Rigidbody*> order;
        for (wm::Collider* c : colliders) {
            wm::Rigidbody* rb = c->attachedRigidbody();
            // A trigger on a body falls through to the loose objects, since as part of the body's
            // shape it would collide like the rest.
            if (rb && !c->isTrigger) {
                if (!byBody.count(rb)) order.push_back(rb);
                byBody[rb].push_back(c);
                continue;
            }
            btTransform local;
            btCollisionShape* shape = ShapeOf(*c, local);
            if (!shape) continue;
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape);
            wm::GameObject* follow = rb ? &rb->gameObject() : &c->gameObject();
            // The collider's pose as seen from the followed object, with the shape's own centre
            // offset applied last. Follow multiplies it by the object's current placement.
            btTransform offset =
                Placement(follow->transform()).inverse() * Placement(c->transform()) * local;
            o->setWorldTransform(Placement(follow->transform()) * offset);
            int flags = btCollisionObject::CF_STATIC_OBJECT;
            // Without a contact response overlaps are still detected, so their cost is kept, but
            // nothing is pushed.
            if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            o->setCollisionFlags(flags);
            int layer = c->gameObject().layer;
            // The group is the layer's single bit, so layer 5 gives 32; the mask comes from the
            // game's own layer table.
            world.addCollisionObject(o.get(), int(1u << layer),
                                     wm::Physics::GetLayerCollisionMask(layer));
            // Only triggers and colliders on a body are followed. A plain static collider keeps
            // the pose it was given here until the next rebuild.
            loose.push_back({o.get(), c->isTrigger || rb ? follow : nullptr, offset});
            objects.push_back(std::move(o));
        }
        for (wm::Rigidbody* rb : order) {
            std::vector<wm::Collider*>& own = byBody[rb];
            btTransform bodyAt = Placement(rb->transform());
            btCollisionShape* shape = nullptr;
            btTransform local;
            if (own.size() == 1 && &own[0]->gameObject() == &rb->gameObject()) {
                shape = ShapeOf(*own[0], local);
                // Bullet centres a body's shape on the body's origin, so a collider with a shifted
                // centre has to be wrapped in a compound that holds the shift. A centred one is
                // used directly, without that extra layer.
                if (shape && local.getOrigin().length2() > 0) {
                    auto compound = std::make_unique<btCompoundShape>();
                    compound->addChildShape(local, shape);
                    shape = Keep(std::move(compound));
                }
            } else {
                // Several colliders, or one on a child object, become children of a single
                // compound, each placed relative to the body. Colliders without a shape are left
                // out.
                auto compound = std::make_unique<btCompoundShape>();
                for (wm::Collider* c : own)
                    if (btCollisionShape* s = ShapeOf(*c, local))
                        compound->addChildShape(
                            bodyAt.inverse() * Placement(c->transform()) * local, s);
                shape = Keep(std::move(compound));
            }
            if (!shape) continue;
            bool kinematic = rb->isKinematic;
            // Bullet treats zero mass as immovable, which a kinematic body needs; its inertia
            // stays zero as well.
            float mass = kinematic ? 0 : rb->mass;
            btVector3 inertia(0, 0, 0);
            if (!kinematic) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform = bodyAt;
            auto body = std::make_unique<btRigidBody>(info);
            if (kinematic) {
                body->setCollisionFlags(body->getCollisionFlags() |
                                        btCollisionObject::CF_KINEMATIC_OBJECT);
                // This state also withstands the activate call in Follow, so a kinematic body
                // stays awake.
                body->setActivationState(DISABLE_DEACTIVATION);
            } else {
                btVector3 lo, hi;
                shape->getAabb(btTransform::getIdentity(), lo, hi);
                // Swept like our layer does it: past half the smallest half-extent per step.
                btVector3 half = (hi - lo) * 0.5f;
                // For a box of 1 by 0.4 by 2 the smallest half-extent is 0.2: the sweep starts
                // above 0.1 of motion in a step and uses a sphere of radius 0.16, which fits
                // inside the box.
                float extent = half[half.minAxis()];
                body->setCcdMotionThreshold(extent * 0.5f);
                body->setCcdSweptSphereRadius(extent * 0.8f);
            }
            int layer = rb->gameObject().layer;
            world.addRigidBody(body.get(), int(1u << layer),
                               wm::Physics::GetLayerCollisionMask(layer));
            bodies.push_back({rb, body.get(), kinematic});
            byGame[rb] = body.get();
            objects.push_back(std::move(body));
        }
        // Joints come last because AddJoint looks both bodies up in byGame and reads their present
        // poses.
        for (wm::Joint* j : joints) AddJoint(*j);
    }

    // Mirrors one joint, as a hand-made spring or as a six-axis constraint. A joint whose own body
    // has no mirror is skipped.
    void AddJoint(wm::Joint& j) {
        wm::Rigidbody* own = j.GetComponent<wm::Rigidbody>();
        if (!own || !byGame.count(own)) return;
        btRigidBody* a = byGame[own];
        wm::Rigidbody* other = j.connectedBody.Get();
        btRigidBody* b = other && byGame.count(other) ? byGame[other] : nullptr;
        // The other body exists but has no mirror. Going on would treat the null as a fixed point
        // and pin this body to the world.
        if (other && !b) return;
        wm::Vector3 s = own->transform().lossyScale();
        btVector3 anchorA = Bt(j.anchor * s);
        btVector3 at = a->getWorldTransform() * anchorA;
        // The same world point seen from b. Without rotation, a at (1, 0, 0) with anchor (0, 1, 0)
        // gives the point (1, 1, 0); with b at (0, 1, 0) its anchor is (1, 0, 0).
        btVector3 anchorB = b ? b->getWorldTransform().inverse() * at : at;
        if (auto* spring = dynamic_cast<wm::SpringJoint*>(&j)) {
            springs.push_back({a, b, anchorA, anchorB, spring->spring, spring->damper,
                               spring->minDistance, spring->maxDistance});
            // For real constraints addConstraint switches off collisions between the pair. A
            // spring does not pass through there, so both bodies are told here.
            if (b && !j.enableCollision) {
                a->setIgnoreCollisionCheck(b, true);
                b->setIgnoreCollisionCheck(a, true);
            }
            return;
        }
        // Frames that coincide now: the joint's zero is the present pose.
        btTransform fa(a->getWorldTransform().getRotation().inverse(), anchorA);
        btTransform fb = b ? btTransform(b->getWorldTransform().getRotation().inverse(), anchorB)
                           : btTransform(btQuaternion::getIdentity(), at);
        if (!b) {
            // One massless body at the origin serves as the far end of the joints that have no
            // second body. Its frame is the world's, so the world anchor can be used unchanged. It
            // is not added to the world.
            if (!fixedAnchor) {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
                fixedAnchor = std::make_unique<btRigidBody>(info);
            }
        }
        auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*a, b ? *b : *fixedAnchor, fa, fb,
                                                                  RO_XYZ);
        const float d = SIMD_PI / 180;
        auto range = [](wm::ConfigurableJointMotion m, float lo, float hi, btScalar& l,
                        btScalar& h) {
            if (m == wm::ConfigurableJointMotion::Locked)
                l = h = 0;
            else if (m == wm::ConfigurableJointMotion::Limited)
                l = lo, h = hi;
            else
                l = 1, h = -1;  // free
        };
        if (auto* cj = dynamic_cast<wm::CharacterJoint*>(&j)) {
            c->setLinearLowerLimit(btVector3(0, 0, 0));
            c->setLinearUpperLimit(btVector3(0, 0, 0));
            // Limits are turned from degrees into radians: 90 becomes about 1.571. The twist has
            // separate low and high ends; the swings are symmetric about zero.
            c->setAngularLowerLimit(
                btVector3(cj->lowTwistLimit * d, -cj->swing1Limit * d, -cj->swing2Limit * d));
            c->setAngularUpperLimit(
                btVector3(cj->highTwistLimit * d, cj->swing1Limit * d, cj->swing2Limit * d));
        } else if (auto* conf = dynamic_cast<wm::ConfigurableJoint*>(&j)) {
            btVector3 lo, hi;
            wm::Vector3 lim = conf->linearLimits;
            wm::ConfigurableJointMotion lm[3] = {conf->xMotion, conf->yMotion, conf->zMotion};
            for (int i = 0; i < 3; ++i) {
                // A negative per-axis limit means that the shared one applies. With a shared limit
                // of 0.5, an axis value of -1 gives the range -0.5 to 0.5, and a value of 0.2
                // gives -0.2 to 0.2.
                float l = lim[i] < 0 ? conf->linearLimit : lim[i];
                range(lm[i], -l, l, lo[i], hi[i]);
            }
            c->setLinearLowerLimit(lo);
            c->setLinearUpperLimit(hi);
            // From here lo and hi are reused for the angles; the linear values have already been
            // handed over.
            range(conf->angularXMotion, conf->lowAngularXLimit * d, conf->highAngularXLimit * d,
                  lo[0], hi[0]);
            range(conf->angularYMotion, -conf->angularYLimit * d, conf->angularYLimit * d, lo[1],
                  hi[1]);
            range(conf->angularZMotion, -conf->angularZLimit * d, conf->angularZLimit * d, lo[2],
                  hi[2]);
            c->setAngularLowerLimit(lo);
            c->setAngularUpperLimit(hi);
        } else {
            // Any other joint holds its anchors together, turning freely.
            c->setLinearLowerLimit(btVector3(0, 0, 0));
            c->setLinearUpperLimit(btVector3(0, 0, 0));
            c->setAngularLowerLimit(btVector3(1, 1, 1));
            c->setAngularUpperLimit(btVector3(-1, -1, -1));
        }
        // Bullet's flag asks whether to disable collisions, hence the negation. The world stores
        // only the pointer, and the constraints list owns the object.
        world.addConstraint(c.get(), !j.enableCollision);
        constraints.push_back(std::move(c));
    }

    // The backward-Euler spring along the anchor line, slack within [min, max].
    void ApplySprings(float dt) {
        for (const Spring& s : springs) {
            btVector3 pa = s.a->getWorldTransform() * s.anchorA;
            btVector3 pb = s.b ? s.b->getWorldTransform() * s.anchorB : s.anchorB;
            btVector3 delta = pb - pa;
            btScalar dist = delta.length();
            // The direction is divided by this distance, so coinciding anchors are skipped.
            // Written as a negation, the test also skips a distance that is not a number.
            if (!(dist > 1e-6f)) continue;
            // Signed: with limits 1 and 2, a distance of 3 gives 1 and pulls the ends together,
            // 0.5 gives -0.5 and pushes them apart, and 1.5 gives zero.
            btScalar stretch = dist > s.maxDistance   ? dist - s.maxDistance
                               : dist < s.minDistance ? dist - s.minDistance
                                                      : 0;
            if (stretch == 0) continue;
            btVector3 n = delta / dist;
            btVector3 ra = pa - s.a->getCenterOfMassPosition();
            // How readily a body yields at the anchor along n: its inverse mass plus what turning
            // about the centre of mass adds. An immovable body gives zero.
            auto w = [&](const btRigidBody& body, const btVector3& r) {
                btVector3 rn = r.cross(n);
                return body.getInvMass() + rn.dot(body.getInvInertiaTensorWorld() * rn);
            };
            btScalar inv = w(*s.a, ra);
            // Speed at which the anchors separate, positive when they move apart. Impulses change
            // velocities at once, so a later spring already sees the effect of an earlier one.
            btScalar rate = -s.a->getVelocityInLocalPoint(ra).dot(n);
            btVector3 rb(0, 0, 0);
            if (s.b) {
                rb = pb - s.b->getCenterOfMassPosition();
                inv += w(*s.b, rb);
                rate += s.b->getVelocityInLocalPoint(rb).dot(n);
            }
            // The divisor accounts for the spring's weakening during the step, which keeps stiff
            // springs from overshooting. With dt 0.02, k 100, c 0, stretch 0.1, rate 0 and inv 1
            // the impulse is 0.2 / 1.04, about 0.192.
            btScalar j =
                dt * (s.k * stretch + (s.k * dt + s.c) * rate) / (1 + dt * (s.k * dt + s.c) * inv);
            // The direction runs from a to b, so a positive impulse draws a towards b, and b takes
            // the opposite one.
            s.a->applyImpulse(n * j, ra);
            if (s.b) s.b->applyImpulse(-n * j, rb);
        }
    }

    struct Mesh {
        std::vector<btScalar> vertices;
        std::vector<int> indices;
        std::unique_ptr<btTriangleIndexVertexArray> array;
    };

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the four parts it points to, so that it is built after them and destroyed
    // before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<Mesh> meshes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    std::unique_ptr<btRigidBody> fixedAnchor;
    std::vector<Body> bodies;
    std::vector<Loose> loose;
    std::vector<Spring> springs;
    std::unordered_map<wm::Rigidbody*, btRigidBody*> byGame;
    // No count is negative, so the first Follow is certain to build.
    int lastSignature[3] = {-1, -1, -1};
};

// ------------------------------------------------------------------------------------------------

struct RealTime {
    double level = 0, course = 0, loop = 0;  // simulated seconds per wall second
    int levels = 0;                          // completed or failed
};

/// Where the loop is, frame by frame: in a level, and on its course (before the goal's wall
/// breaks).
class Phase {
public:
    // To be called before each frame. The whole blocks are counted once, when a different level
    // appears, and OnCourse compares later counts with that number.
    void Look() {
        level = Main::Instance() ? Main::Instance()->CurrentLevel() : nullptr;
        if (level && level != counted) {
            counted = level;
            blocks = WholeBlocks(*level);
        }
    }
    bool Playing() const { return level && !level->Completed() && !level->Dead(); }
    bool OnCourse() const { return Playing() && WholeBlocks(*level) == blocks; }
    /// After the frame: the level ended in it (once per level).
    bool JustEnded() {
        // Uses the level seen by the last Look and remembers it, so a level that stays completed
        // or dead is reported once.
        if (!level || !(level->Completed() || level->Dead()) || level == ended) return false;
        ended = level;
        return true;
    }

private:
    // Blocks of the goal still whole (a broken one is switched off, then sliced away).
    static int WholeBlocks(const ::Level& l) {
        const wm::GameObject* goal = l.goal.Get();
        // Without a goal both counts are zero, so the whole level passes as course.
        if (!goal) return 0;
        int n = 0;
        // The argument brings in inactive objects as well; a switched-off block then adds zero to
        // the sum.
        for (const GoalBlock* b : goal->GetComponentsInChildren<GoalBlock>(true))
            n += b->gameObject().activeSelf();
        return n;
    }
    const ::Level* level = nullptr;
    const ::Level* counted = nullptr;
    const ::Level* ended = nullptr;
    int blocks = 0;
};

/// Simulated seconds per wall second of the whole headless frame, in levels and overall.
RealTime RealTimeFactors() {
    Game game;
    RealTime out;
    // The zeros returned here cannot beat the best round in main.
    if (!game.started) return out;
    const auto frames = int64_t(kSeconds / kDt);
    double inLevel = 0, onCourse = 0, all = 0;
    int64_t levelFrames = 0, courseFrames = 0;
    Phase phase;
    for (int64_t i = 0; i < frames; ++i) {
        phase.Look();
        // The state is read before the frame, so the frame in which the wall breaks or the level
        // ends still counts towards the course or level.
        bool playing = phase.Playing(), course = phase.OnCourse();
        auto t0 = Clock::now();
        game.scene->Frame(kDt);
        double wall = Seconds(Clock::now() - t0);
        all += wall;
        if (course) {
            onCourse += wall;
            ++courseFrames;
        }
        if (playing) {
            inLevel += wall;
            ++levelFrames;
            if (phase.JustEnded()) ++out.levels;
        }
    }
    // Frames times step over wall time: 1000 frames are 20 s simulated, and if they took 0.5 s the
    // factor is 40.
    out.level = double(levelFrames) * kDt / inLevel;
    out.course = double(courseFrames) * kDt / onCourse;
    out.loop = double(frames) * kDt / all;
    return out;
}

struct StepCosts {
    double game = 0, raw = 0;
    int steps = 0, rebuilds = 0;
    double courseGame = 0, courseRaw = 0;  // the steps on the course alone
    int courseSteps = 0;
};

StepCosts FixedStepCosts() {
    gClock = {};
    // The clock's component and subsystem are made before the session starts, which puts the
    // component ahead of the game's.
    Game game([](wm::Scene& s) {
        s.CreateGameObject("StepClock")->AddComponent<StepBegin>();
        s.GetSubsystem<StepEnd>();
    });
    StepCosts out;
    if (!game.started) return out;
    RawWorld raw;
    const auto frames = int64_t(kSeconds / kDt);
    Phase phase;
    for (int64_t i = 0; i < frames; ++i) {
        // Copied before the frame, so that the raw world sets out from the state the game's step
        // sets out from. Copying and rebuilding lie outside both timings.
        raw.Follow(*game.scene);
        phase.Look();
        bool course = phase.OnCourse();
        int before = gClock.steps;
        double gameBefore = gClock.total, rawBefore = out.raw;
        game.scene->Frame(kDt);
        // The same number of steps, each of the game's length.
        for (int s = before; s < gClock.steps; ++s) {
            auto t0 = Clock::now();
            raw.Step(wm::Time::fixedDeltaTime);
            out.raw += Seconds(Clock::now() - t0);
        }
        if (course) {
            out.courseGame += gClock.total - gameBefore;
            out.courseRaw += out.raw - rawBefore;
            out.courseSteps += gClock.steps - before;
        }
    }
    out.game = gClock.total;
    out.steps = gClock.steps;
    out.rebuilds = raw.rebuilds;
    return out;
}

}  // namespace

int main() {
    wm::Log::SetEcho(false);
    // The program's level lines would bury the figures.
    std::fflush(stdout);
    // Keeps a second handle on the real output, so that it can be put back after the rounds.
    int console = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // Best of three, both sides in each round.
    RealTime factor;
    StepCosts best;
    // Starts above any real ratio, so the first valid round is taken.
    double bestRatio = 1e30;
    for (int round = 0; round < 3; ++round) {
        RealTime r = RealTimeFactors();
        // The result is taken whole, so its level, course and loop figures come from one round.
        // The step costs below are likewise kept together, chosen by the lowest ratio.
        if (r.level > factor.level) factor = r;
        StepCosts c = FixedStepCosts();
        // The test for raw time comes first: it guards the division and drops a round whose game
        // did not start.
        if (c.raw > 0 && c.game / c.raw < bestRatio) {
            bestRatio = c.game / c.raw;
            best = c;
        }
    }
    // Text still buffered from the rounds has to go to the null device before the real output
    // returns, or it would appear among the figures.
    std::fflush(stdout);
    dup2(console, 1);
    std::printf(
        "levels: %.0f s simulated, %d levels ended; %.1f x real time in them (%.1f x up "
        "to the goal's wall), %.1f x over the loop\n",
        kSeconds, factor.levels, factor.level, factor.course, factor.loop);
    std::printf(
        "fixed step: game %.1f us, raw Bullet %.1f us over %d steps (%d rebuilds); on the "
        "course game %.1f us, raw %.1f us over %d steps\n",
        1e6 * best.game / std::max(1, best.steps), 1e6 * best.raw / std::max(1, best.steps),
        best.steps, best.rebuilds, 1e6 * best.courseGame / std::max(1, best.courseSteps),
        1e6 * best.courseRaw / std::max(1, best.courseSteps), best.courseSteps);
    std::printf("ratio level_realtime %.1f\n", factor.level);
    std::printf("ratio course_realtime %.1f\n", factor.course);
    std::printf("ratio loop_realtime %.1f\n", factor.loop);
    if (best.raw > 0) {
        // Simulated time over raw stepping time: 6000 steps of 0.02 s done in 0.6 s give 200.
        std::printf("ratio raw_bullet_realtime %.1f\n", best.steps * kDt / best.raw);
        std::printf("ratio game_fixed_step %.2f\n", bestRatio);
        if (best.courseRaw > 0)
            std::printf("ratio course_fixed_step %.2f\n", best.courseGame / best.courseRaw);
    }
    return 0;
}
