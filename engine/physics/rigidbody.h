#pragma once
// A rigid body on the object. Its colliders are those on the object and on descendants that have
// no body of their own; together they form one compound body.
//
// Settings are plain fields read at every fixed step, so they may change at any time (a kinematic
// switch that is undone within one statement changes nothing). Motion state (velocity, forces,
// moves) goes through the methods. Drag is ours: each step v *= max(0, 1 - drag * dt).

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

enum class ForceMode {
    Force = 0,           // continuous, over the step, scaled by 1 / mass
    Impulse = 1,         // at once, scaled by 1 / mass
    VelocityChange = 2,  // at once, mass ignored
    Acceleration = 5,    // continuous, mass ignored
};

/// Freezes per world axis.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(int(a) | int(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (int(set) & int(flag)) == int(flag);
}

enum class RigidbodyInterpolation { None = 0, Interpolate = 1 };
/// Continuous: a fast body is swept from step to step, so that it cannot pass through thin
/// colliders (bodies of one collider only). Discrete: placed step by step; for bodies that start
/// packed against each other and move together, which a sweep would hold back at their neighbours.
enum class CollisionDetectionMode { Discrete = 0, Continuous = 1 };

namespace detail {
struct BodyState;
struct WorldImpl;
}  // namespace detail

class Rigidbody final : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// Moved only by game code (transform or MovePosition); pushes dynamic bodies, is not pushed.
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    /// Interpolate: `renderPosition()` and `renderRotation()` blend the last two fixed steps.
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Continuous;
    /// Radians per second.
    float maxAngularVelocity = 7;
    /// Fastest speed at which contacts push this body out of an overlap.
    float maxDepenetrationVelocity = 10;
    /// Speed below which the body counts as at rest: of its centre, and of its surface as it turns
    /// (the turning speed times the radius of its shape); below zero: Bullet's 0.8 units/s and 1
    /// radian/s.
    float sleepSpeed = -1;
    /// Seconds a body (with everything it touches) stays at rest before it sleeps; below zero:
    /// Bullet's 2 seconds.
    float sleepTime = -1;

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    /// Radians per second, world axes.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);

    /// Placement of the body's object as the simulation has it.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 worldCenterOfMass() const;
    /// Velocity of the body at a world point (includes rotation).
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint,
                            ForceMode mode = ForceMode::Force);

    /// Kinematic bodies reach the target at the next step, moving (and pushing) on the way;
    /// dynamic bodies are placed there.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    /// Where to draw the object this frame. With interpolation: between the placements of the last
    /// two fixed steps, by how far the frame time is past the last step; else the transform's.
    Vector3 renderPosition() const;
    Quaternion renderRotation() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void VisitFields(FieldVisitor& v) override;

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    friend class Joint;
    friend class SpringJoint;
    std::unique_ptr<detail::BodyState> state;
    // Kept while the body is out of the world (disabled) so that it resumes as it left.
    Vector3 savedVelocity{0};
    Vector3 savedAngularVelocity{0};
};

}  // namespace wm
