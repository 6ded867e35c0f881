/*
 * Static entry points to physics: a layer collision table shared by the whole process, queries
 * passed on to the current scene's world, and the registration of component types and the material
 * loader. The table lives outside any scene, so its settings last across scene changes until they
 * are reset. Queries without a current scene log an error and return an empty or false result.
 */
#include "engine/physics/physics.h"

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace wm {

namespace {
// Bit b of row a is set when layers a and b collide. The table stays symmetric because writers set
// both rows, so a reader needs only one of them.
struct LayerMatrix {
    int collides[32];
    uint64_t version = 1;
    LayerMatrix() { Reset(); }
    void Reset() {
        for (int& m : collides) m = ~0;
        // Bumped, not restarted, so that a reader who remembers an earlier version notices a
        // reset. The constructor comes through here too, so the first version seen is 2.
        ++version;
    }
};

LayerMatrix& Matrix() {
    static LayerMatrix m;
    return m;
}

// Must pass before a layer is used as a row index or shift count; `what` names the public call in
// the log.
bool ValidLayer(int layer, const char* what) {
    if (layer >= 0 && layer < 32) return true;
    Log::Errorf("Physics::{}: layer {} out of range 0..31", what, layer);
    return false;
}

PhysicsWorld* CurrentWorld(const char* what) {
    Scene* s = Scene::Current();
    if (!s) {
        Log::Errorf("Physics::{}: no scene", what);
        return nullptr;
    }
    return &s->GetSubsystem<PhysicsWorld>();
}
}  // namespace

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a, "IgnoreLayerCollision") || !ValidLayer(b, "IgnoreLayerCollision")) return;
    LayerMatrix& m = Matrix();
    if (ignore) {
        // Ignoring layers 3 and 5 clears bit 5 in row 3 and bit 3 in row 5. With a equal to b,
        // both lines clear the same bit.
        m.collides[a] &= ~(1 << b);
        m.collides[b] &= ~(1 << a);
    } else {
        m.collides[a] |= 1 << b;
        m.collides[b] |= 1 << a;
    }
    // Counts up even if the bits were already as asked, so a changed version does not prove a
    // changed table.
    ++m.version;
}

// An invalid layer is logged and reported as not ignored.
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    if (!ValidLayer(a, "GetIgnoreLayerCollision") || !ValidLayer(b, "GetIgnoreLayerCollision"))
        return false;
    return !(Matrix().collides[a] & (1 << b));
}

// Unlike the calls above, a bad layer is not logged; it gets an empty mask, which collides with
// nothing.
int Physics::GetLayerCollisionMask(int layer) {
    return layer >= 0 && layer < 32 ? Matrix().collides[layer] : 0;
}

void Physics::ResetLayerCollisions() {
    Matrix().Reset();
}
uint64_t Physics::layerCollisionVersion() {
    return Matrix().version;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& centre, float radius, int layerMask) {
    PhysicsWorld* w = CurrentWorld("OverlapSphere");
    return w ? w->OverlapSphere(centre, radius, layerMask) : std::vector<Collider*>{};
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask) {
    PhysicsWorld* w = CurrentWorld("Raycast");
    // Cleared before the world is tested, so without a scene the caller does not keep an earlier
    // hit.
    hit = RaycastHit{};
    return w && w->Raycast(origin, direction, hit, maxDistance, layerMask);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = CurrentWorld("SyncTransforms")) w->SyncTransforms();
}

// Collider and Joint are left out because their constructors are protected; only concrete types
// can be created by name.
void RegisterPhysicsTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    r.RegisterComponent<Rigidbody>("Rigidbody");
    r.RegisterComponent<BoxCollider>("BoxCollider");
    r.RegisterComponent<SphereCollider>("SphereCollider");
    r.RegisterComponent<CapsuleCollider>("CapsuleCollider");
    r.RegisterComponent<MeshCollider>("MeshCollider");
    r.RegisterComponent<SpringJoint>("SpringJoint");
    r.RegisterComponent<CharacterJoint>("CharacterJoint");
    r.RegisterComponent<ConfigurableJoint>("ConfigurableJoint");
    // Chosen by file suffix. A failed read or parse returns null with the reason in `error`.
    Resources::RegisterLoader<PhysicMaterial>(
        {".physicmaterial.json"},
        [](const std::string& path, std::string& error) -> std::shared_ptr<Asset> {
            std::string text;
            if (!ReadTextFile(path, text, error)) return nullptr;
            return ParsePhysicMaterial(text, path, error);
        });
}

}  // namespace wm
