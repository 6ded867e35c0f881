#pragma once
// Private to the physics layer: the Bullet objects behind bodies, colliders and joints.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

namespace wm::detail {

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
inline bool Finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
inline bool Finite(float f) {
    return std::isfinite(f);
}

struct BodyState;
struct ColliderState;
struct JointState;
struct WorldImpl;

enum class ProxyKind : uint8_t { Body, Static, Trigger };

/// What a Bullet collision object stands for; its user pointer.
struct Proxy {
    ProxyKind kind = ProxyKind::Static;
    BodyState* body = nullptr;          // the body it moves with (Body, attached Trigger)
    ColliderState* collider = nullptr;  // Static and Trigger
    int layer = 0;                      // of the collider's own object (a body's: of its object)
    // Layers it stands for (a compound body: all its colliders') and the layers those may meet.
    uint32_t layers = 1;
    uint32_t meets = ~0u;
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Mesh };

/// Everything a collider's Bullet shape is built from, compared bitwise to notice changes.
struct ShapeParams {
    float v[8] = {};
    const void* mesh = nullptr;
    uint64_t meshVersion = 0;
    bool operator==(const ShapeParams& o) const {
        return std::memcmp(v, o.v, sizeof v) == 0 && mesh == o.mesh && meshVersion == o.meshVersion;
    }
};

struct ColliderState {
    Collider* owner = nullptr;
    WorldImpl* impl = nullptr;
    PhysicsWorld* world = nullptr;
    ShapeKind kind = ShapeKind::Box;
    uint64_t serial = 0;  // enable order: the order queries report in

    ShapeParams params;
    Vector3 scale{1};
    bool trigger = false;
    bool concave = false;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    /// Shape origin in the collider object's frame, scale applied (the centre).
    btVector3 offset{0, 0, 0};
    /// Smallest half extent, for continuous collision detection.
    float minExtent = 0.5f;
    float volume = 1;

    BodyState* body = nullptr;  // attached body, resolved by the world
    /// Collider frame relative to the body's object frame.
    btTransform inBodyObject = btTransform::getIdentity();
    uint64_t lastVersion = 0;

    Proxy proxy;
    std::unique_ptr<btCollisionObject> object;  // static colliders and triggers
    bool objectInWorld = false;
};

struct BodyState {
    Rigidbody* owner = nullptr;
    WorldImpl* impl = nullptr;
    PhysicsWorld* world = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape emptyShape;
    std::vector<ColliderState*> colliders;  // solid ones; compound child order
    std::vector<ColliderState*> triggers;
    /// Body (centre of mass) frame in the object's frame.
    btTransform comLocal = btTransform::getIdentity();
    Proxy proxy;
    bool inWorld = false;
    bool shapeDirty = true;
    bool readBack = false;    // written to its transform by the last step
    uint32_t generation = 0;  // bumped when the shape and centre of mass are rebuilt
    btVector3 unitInertia{1, 1, 1};
    /// Bodies joined to this one by a joint that turns their collisions off.
    std::vector<BodyState*> noCollide;
    uint64_t lastVersion = 0;
    int depth = 0;

    // Settings as last applied.
    float mass = 1;
    bool kinematic = false;
    int constraints = 0;
    bool shapeValid = false;
    int detectionMode = -1;  // the CollisionDetectionMode applied
    float sleepSpeed = -1;   // the Rigidbody::sleepSpeed applied
    float ccdExtent = 0.5f;  // smallest half extent of the body's shape

    btVector3 force{0, 0, 0}, torque{0, 0, 0}, accel{0, 0, 0}, angularAccel{0, 0, 0};
    bool hasMovePosition = false, hasMoveRotation = false;
    btVector3 movePosition{0, 0, 0};
    btQuaternion moveRotation = btQuaternion::getIdentity();

    // The velocity at the start of a step and the one the body moved with through it (after our
    // integration), for this step and the one before: contacts found at the start of a step were
    // made by the motion of the step before.
    btVector3 startVelocity{0, 0, 0}, preStepVelocity{0, 0, 0};
    btVector3 lastStartVelocity{0, 0, 0}, lastMovedVelocity{0, 0, 0};
    bool steppedBefore = false, stepped = false;
    Vector3 prevPosition{0}, currPosition{0};
    Quaternion prevRotation{1, 0, 0, 0}, currRotation{1, 0, 0, 0};
    btTransform lastGood = btTransform::getIdentity();

    btTransform ObjectPose() const { return body->getWorldTransform() * comLocal.inverse(); }
    bool Dynamic() const { return !kinematic; }
};

enum class JointKind : uint8_t { Spring, Character, Configurable };

/// A joint's settings as last applied, compared bitwise to notice changes; no allocation.
struct JointSettings {
    std::array<float, 24> v{};
    size_t n = 0;
    void Add(std::initializer_list<float> values) {
        for (float f : values)
            if (n < v.size()) v[n++] = f;
    }
    bool operator==(const JointSettings& o) const {
        // Bitwise, word by word: a few words per joint per sync, where a memcmp call costs more.
        if (n != o.n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::bit_cast<uint32_t>(v[i]) != std::bit_cast<uint32_t>(o.v[i])) return false;
        return true;
    }
};

struct JointState {
    Joint* owner = nullptr;
    WorldImpl* impl = nullptr;
    PhysicsWorld* world = nullptr;
    JointKind kind = JointKind::Spring;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyState* a = nullptr;  // the joint's own body
    BodyState* b = nullptr;  // the connected body, or none for the world
    JointSettings applied;   // settings the constraint was built from, frames aside
    uint32_t generationA = 0, generationB = 0;
    bool built = false;
    bool reportedMissingBody = false;
    bool reportedDeadTarget = false;

    // The joint frame, captured when the joint is made or game code changes its anchors, axes or
    // connected body, and kept through shape rebuilds: in the own object's frame, and in the
    // connected object's frame (world without one). Unscaled, so a scaled body keeps its rest pose.
    bool framed = false;
    const Rigidbody* framedOwn = nullptr;
    RefBase framedConnected;
    JointSettings frameSettings;
    btTransform frameInOwn = btTransform::getIdentity();
    btTransform frameInConnected = btTransform::getIdentity();
    // The frames in each body's centre-of-mass frame (world without a connected body); for
    // springs their origins are the anchors.
    btTransform ownInCom = btTransform::getIdentity();
    btTransform connectedInCom = btTransform::getIdentity();
    btVector3 anchorA{0, 0, 0}, anchorB{0, 0, 0};
    // Per axis (linear x y z, angular x y z): a soft limit handled by us, not by Bullet.
    std::array<bool, 6> softLimit{};
    bool reportedWideLimits = false;
};

struct PairState {
    Ref<Collider> a, b;
    ColliderState* sa = nullptr;
    ColliderState* sb = nullptr;
    bool trigger = false;
    uint32_t seenStep = 0;
    bool isNew = true;
    Vector3 velocityA{0}, velocityB{0};
    std::vector<ContactPoint> points;  // as seen from a; normal from b towards a
    // This step: the bodies of each side, and the deepest point (normal from b towards a).
    BodyState* bodyA = nullptr;
    BodyState* bodyB = nullptr;
    btScalar deepest = 0;
    btVector3 deepestNormal{0, 1, 0};
    bool predictive = false;  // seen only through a look-ahead contact that braked a body
};

// Closer than this, a manifold point counts as touching.
constexpr btScalar kTouchDistance = 0.01f;
// Below this slip speed a contact uses static friction.
constexpr btScalar kStickSpeed = 0.1f;
constexpr float kMinExtent = 1e-3f;
constexpr float kMaxRayDistance = 1e6f;

inline btTransform Pose(const Transform& t) {
    return btTransform(ToBt(t.rotation()), ToBt(t.position()));
}

inline Vector3 AbsScale(const Vector3& s) {
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

inline const std::string& NameOf(const Component& c) {
    return c.gameObject().name;
}

inline ColliderState* ColliderOf(const Proxy* p, int childIndex) {
    if (!p) return nullptr;
    if (p->kind != ProxyKind::Body) return p->collider;
    auto& list = p->body->colliders;
    if (list.empty()) return nullptr;
    if (p->body->compound && childIndex >= 0 && childIndex < int(list.size()))
        return list[size_t(childIndex)];
    return list[0];
}

inline const PhysicMaterial& MaterialOf(const ColliderState* c) {
    static const PhysicMaterial fallback;
    if (c && c->owner->sharedMaterial) return *c->owner->sharedMaterial;
    return fallback;
}

inline float Sane(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

/// The collider's shape settings as they are now.
ShapeParams ReadParams(const ColliderState& c);

/// Layer matrix and the pairing rules of bodies, statics and triggers.
struct PairRules {
    int layerMask[32];

    uint32_t Meets(uint32_t layers) const {
        uint32_t m = 0;
        for (; layers; layers &= layers - 1) m |= uint32_t(layerMask[std::countr_zero(layers)]);
        return m;
    }
    bool LayersMeet(int a, int b) const { return (layerMask[a & 31] >> (b & 31)) & 1; }

    /// Whole objects: a compound body passes when any of its colliders may meet the other; its
    /// colliders are then sorted out one by one (`ChildShapesMeet`).
    bool Allowed(const Proxy* a, const Proxy* b) const {
        if (!a || !b) return true;
        if (!(a->meets & b->layers)) return false;
        BodyState* ba = a->body;
        BodyState* bb = b->body;
        if (ba && ba == bb) return false;
        bool trigger = a->kind == ProxyKind::Trigger || b->kind == ProxyKind::Trigger;
        bool dynamicA = ba && !ba->kinematic, dynamicB = bb && !bb->kinematic;
        if (!dynamicA && !dynamicB) {
            // Without a moving body only a trigger on a kinematic body can report.
            if (!trigger || (!ba && !bb)) return false;
        }
        if (ba && bb) {
            for (BodyState* other : ba->noCollide)
                if (other == bb) return false;
        }
        return true;
    }
};

/// Bullet's per-child test inside compound shapes (shape user pointers are ColliderStates): each
/// collider of a compound body meets others by its own object's layer.
bool ChildShapesMeet(const btCollisionShape* a, const btCollisionShape* b);

class Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* c, const PairRules& r)
        : btCollisionDispatcher(c), rules(r) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        return btCollisionDispatcher::needsCollision(a, b) && Allowed(a, b);
    }
    // Also consulted by continuous collision detection, which must not stop at ignored layers.
    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override {
        return btCollisionDispatcher::needsResponse(a, b) && Allowed(a, b);
    }

private:
    bool Allowed(const btCollisionObject* a, const btCollisionObject* b) const {
        return rules.Allowed(static_cast<const Proxy*>(a->getUserPointer()),
                             static_cast<const Proxy*>(b->getUserPointer()));
    }
    const PairRules& rules;
};

/// Statics with statics and layers that never meet are not paired at all: a shattered wall is a
/// thousand bodies on one self-ignoring layer. A proxy whose layers change rejoins the broadphase
/// (`WorldImpl::Rejoin`); the rest is decided per step by the dispatcher, so that kinematic
/// changes take effect without that.
class BroadphaseFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        auto* pa = static_cast<const Proxy*>(a->getUserPointer());
        auto* pb = static_cast<const Proxy*>(b->getUserPointer());
        if (!pa || !pb) return true;
        return (pa->body || pb->body) && (pa->meets & pb->layers);
    }
};

/// Applies the colliders' materials and caps each body's overlap recovery speed at its
/// `maxDepenetrationVelocity`.
class Solver final : public btSequentialImpulseConstraintSolver {
protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debug) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override;
};

struct Event {
    enum Kind : uint8_t { Enter, Stay, Exit } kind;
    bool trigger;
    Ref<Collider> a, b;
    Vector3 velocityA, velocityB;
    uint32_t first = 0, count = 0;  // range in the contact buffer
};

/// Bullet's world, with its predictive contacts releasable. Those manifolds outlive a step and
/// are not dropped when a body leaves the world, so a removed body would stay behind in them.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void ReleasePredictiveContacts() { releasePredictiveContacts(); }
    const btAlignedObjectArray<btPersistentManifold*>& PredictiveManifolds() const {
        return m_predictiveManifolds;
    }
};

struct WorldImpl {
    WorldImpl(Scene& s, PhysicsWorld& w);
    ~WorldImpl();

    Scene& scene;
    PhysicsWorld& owner;
    PairRules rules;
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config, rules};
    btDbvtBroadphase broadphase;
    Solver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    BroadphaseFilter filter;

    std::vector<BodyState*> bodies;  // parents before children once ordered
    std::vector<ColliderState*> colliders;
    std::vector<JointState*> joints;
    bool attachmentDirty = true;
    bool orderDirty = true;
    uint64_t nextSerial = 1;
    uint64_t matrixVersion = ~uint64_t(0);
    Vector3 gravity{0, -9.81f, 0};
    bool reportedGravity = false;

    std::unordered_map<uint64_t, PairState> pairs;
    std::vector<uint64_t> pairOrder;  // first-seen order, for stable dispatch
    uint32_t stepIndex = 0;
    std::vector<Event> events;
    std::vector<ContactPoint> eventContacts;
    Collision record;  // reused by every contact callback of a step

    /// Shapes replaced or removed since the last sync: bodies may still point at them until they
    /// are rebuilt.
    struct RetiredShape {
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btTriangleIndexVertexArray> mesh;
        std::vector<btScalar> vertices;
        std::vector<int> indices;
    };
    std::vector<RetiredShape> retired;
    void Retire(ColliderState& c) {
        if (!c.shape) return;
        retired.push_back({std::move(c.shape), std::move(c.meshInterface),
                           std::move(c.meshVertices), std::move(c.meshIndices)});
    }
    float lastStepTime = 0;
    btScalar stepDt = 0.02f, lastStepDt = 0.02f;  // lengths of this step and the one before
    bool hasStepped = false;

    // Registration.
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);

    // Sync before a step (or a query).
    void Sync(bool forStep);
    /// A query's sync: once per batch of queries (`PhysicsWorld::QueryBatch`).
    void SyncForQuery() {
        if (batchDepth > 0 && batchSynced && batchRegistrations == registrations) return;
        Sync(false);
    }
    int batchDepth = 0;
    bool batchSynced = false;
    // Components enabled or disabled inside a batch still get their sync.
    uint64_t registrations = 0, batchRegistrations = 0;
    std::vector<ColliderState*> overlapFound;  // reused by every sphere overlap
    std::vector<int> overlapChildren;
    void PollMatrix();
    void PollCollider(ColliderState& c);
    void ResolveAttachments();
    void PlaceCollider(ColliderState& c, BodyState* body);
    void PollBody(BodyState& b, bool forStep);
    void RebuildBody(BodyState& b);
    void ApplyDetectionMode(BodyState& b);
    void ApplySleepSpeed(BodyState& b);
    void ApplyMassProps(BodyState& b);
    void ApplyConstraints(BodyState& b);
    void ApplyKinematic(BodyState& b);
    void PollJoint(JointState& j);
    void DropConstraint(JointState& j);
    void CaptureFrames(JointState& j, BodyState* a, BodyState* b);
    void BuildConstraint(JointState& j, BodyState* a, BodyState* b);
    void PlaceFrames(JointState& j);
    bool BuildShape(ColliderState& c, bool dynamicBody);
    void UpdateStaticObject(ColliderState& c);
    void RemoveObject(ColliderState& c);
    void Flush(btCollisionObject* o);
    void Rejoin(btCollisionObject* o);
    bool UpdateBodyLayers(BodyState& b);
    void WakeTouching(const btCollisionObject* o);

    // The step.
    void Step(float dt);
    void Integrate(float dt);
    void ApplySprings(float dt);
    void ApplyJointDrives(JointState& j, float dt);
    void ProjectJoints();
    void ReadBack();
    void CollectContacts();
    void AddContactPoint(btPersistentManifold& m, const btManifoldPoint& pt, bool predictive);
    Vector3 ImpactVelocity(const BodyState* b, const PairState& pair) const;
    void Dispatch();
    void Send(Collider& self, Collider& other, Event::Kind kind, bool trigger, const Event& e,
              bool sideA);
};

}  // namespace wm::detail
