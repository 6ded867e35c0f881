#pragma once
// Public header of the physics layer: bodies, colliders, materials, joints, queries, layers.

#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace wm {

/// Registers the component types for templates and the material loader (".physicmaterial.json").
void RegisterPhysicsTypes();

/// Process-wide settings and queries on the current scene's world.
class Physics {
public:
    static constexpr int AllLayers = ~0;
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;

    /// Read at every step by every world; a non-finite value is refused with an error.
    static inline Vector3 gravity{0, -9.81f, 0};

    /// Layer names (0-31) and the pairs of layers that never meet, from a JSON file such as
    /// assets/ProjectSettings/Physics.json:
    ///   {"layers": {"8": "Body", "9": "Arm"}, "ignoreCollisions": [["Body", "Arm"]]}
    /// Layers the file leaves out are unnamed (without "layers" the built-in names stay); pairs
    /// not listed collide. A file that cannot be read or has any error is refused whole with a
    /// logged error naming the file and the place in it, and the built-in names with every layer
    /// colliding apply; false then.
    static bool LoadSettings(const std::string& fullPath);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    /// Layers that collide with `layer`, as a mask.
    static int GetLayerCollisionMask(int layer);
    /// Every layer collides with every layer again.
    static void ResetLayerCollisions();
    /// Bumped on every change of the matrix; worlds compare it.
    static uint64_t layerCollisionVersion();

    static std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius,
                                                int layerMask = AllLayers);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers);
    static bool Raycast(const Vector3& origin, const Vector3& direction,
                        float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers);
    static void SyncTransforms();
};

}  // namespace wm
