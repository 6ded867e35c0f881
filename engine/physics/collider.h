#pragma once
// Collision shapes on objects. A collider belongs to the nearest body on its object or an ancestor;
// without one it is static. Sizes follow the transform's scale. Triggers report overlaps and never
// push.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/physic_material.h"

namespace wm {

class Rigidbody;
class Collider;

namespace detail {
struct ColliderState;
struct WorldImpl;
}  // namespace detail

struct ContactPoint {
    Vector3 point{0};
    /// Unit normal pointing away from the other collider, towards the receiver.
    Vector3 normal{0};
    /// Negative while overlapping.
    float separation = 0;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// A contact as one side sees it. Valid for the duration of the callback only.
struct Collision {
    /// Velocity of the other body minus this one's. On enter: at the moment they met (also when
    /// continuous collision detection braked a fast body ahead of the surface); on stay: as they
    /// were just before the step.
    Vector3 relativeVelocity{0};
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, or none when static
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    std::vector<ContactPoint> contacts;

    int contactCount() const { return int(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[size_t(i)]; }
};

struct RaycastHit {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;
};

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger = false;
    /// Shared by every collider that names it; changes reach all of them.
    std::shared_ptr<PhysicMaterial> sharedMaterial;
    /// This collider's own material: a copy of `sharedMaterial` made on first use, which then
    /// replaces it here. Changing it touches no other collider.
    PhysicMaterial& material();

    /// The body this collider moves with, or none.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void VisitFields(FieldVisitor& v) override;

protected:
    Collider();

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    std::unique_ptr<detail::ColliderState> state;
    const PhysicMaterial* instanceMaterial = nullptr;  // the copy `material()` made, if any
};

class BoxCollider final : public Collider {
public:
    Vector3 center{0};
    Vector3 size{1};
    void VisitFields(FieldVisitor& v) override;
};

class SphereCollider final : public Collider {
public:
    Vector3 center{0};
    float radius = 0.5f;
    void VisitFields(FieldVisitor& v) override;
};

class CapsuleCollider final : public Collider {
public:
    Vector3 center{0};
    float radius = 0.5f;
    /// End to end, caps included.
    float height = 2;
    /// Axis of the capsule: 0 x, 1 y, 2 z.
    int direction = 1;
    void VisitFields(FieldVisitor& v) override;
};

/// Triangle data in the object's local space.
struct CollisionMesh {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
    /// Bumped by whoever edits the data in place, so colliders rebuild.
    uint64_t version = 0;
};

class MeshCollider final : public Collider {
public:
    /// A convex hull of the mesh; required on moving bodies (a concave mesh on a dynamic body is
    /// used as its hull, with an error). Static and kinematic colliders may be concave.
    bool convex = false;
    std::shared_ptr<const CollisionMesh> sharedMesh;

    /// Supplies the mesh of an object whose collider names none (the renderer's mesh of the same
    /// object, typically). Registered once by the module that owns meshes.
    using MeshSource = std::function<std::shared_ptr<const CollisionMesh>(GameObject&)>;
    static void SetMeshSource(MeshSource source);
    static const MeshSource& GetMeshSource();

    void VisitFields(FieldVisitor& v) override;
};

}  // namespace wm
