#pragma once
// The scene's physics world on Bullet. Stepped once per fixed step, after every FixedUpdate;
// contact and trigger callbacks follow right after the step. Reach it through
// `scene.GetSubsystem<PhysicsWorld>()` or the `Physics` statics.

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"

namespace wm {

class Rigidbody;
class Joint;

namespace detail {
struct WorldImpl;
}

class PhysicsWorld final : public Subsystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void OnFixedStep(float dt) override;
    int Order() const override { return -100; }

    /// Every collider touching the sphere whose layer is in `layerMask`, triggers included unless
    /// `hitTriggers` is false; in the order the colliders were enabled.
    std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius, int layerMask,
                                         bool hitTriggers = true);
    /// The nearest hit along the ray. Colliders containing the origin are not hit.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance, int layerMask, bool hitTriggers = true);

    /// While one lives, the queries sync the world once, at the first of them: for probes back to
    /// back, between which nothing moves or changes in the physics (each sync walks every body,
    /// collider and joint). A null world is no batch.
    class QueryBatch {
    public:
        explicit QueryBatch(PhysicsWorld* world);
        ~QueryBatch();
        QueryBatch(const QueryBatch&) = delete;
        QueryBatch& operator=(const QueryBatch&) = delete;

    private:
        PhysicsWorld* world;
    };

    /// Pushes pending changes (transforms moved by game code, new colliders) into the world; the
    /// step and the queries do it themselves.
    void SyncTransforms();
    /// 0 at a fixed step, 1 a full step later; what rendered placements blend by.
    float interpolationAlpha() const;
    /// Bodies drawn between fixed steps (interpolation on), for the renderer.
    std::vector<Rigidbody*> interpolatedBodies() const;
    /// The same into `out` (cleared first), which keeps its storage from frame to frame.
    void GetInterpolatedBodies(std::vector<Rigidbody*>& out) const;
    int bodyCount() const;
    int colliderCount() const;
    int jointCount() const;

    // Registration, used by the components.
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);
    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(Joint& joint);
    void Remove(Joint& joint);

private:
    std::unique_ptr<detail::WorldImpl> impl;
};

}  // namespace wm
