/*
 * Puts a collider into the scene's physics world when it is enabled and takes it out when it is
 * disabled, destroyed or deleted. Removal happens only while `state` is set, and the same `state`
 * answers which body the collider moves with. Materials are copied on first write access, and the
 * field visitors expose the settings by name.
 */
#include "engine/physics/collider.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/world_internal.h"

namespace wm {

namespace {
// Built on first call, so registration works even during static initialisation. Empty until
// SetMeshSource runs; calling an empty std::function throws, so test it first.
MeshCollider::MeshSource& MeshSourceSlot() {
    static MeshCollider::MeshSource source;
    return source;
}
}  // namespace

Collider::Collider() = default;

// Must run in the body: `state` is freed right after it, and the derived part is already gone.
Collider::~Collider() {
    if (state) state->world->Remove(*this);
}

void Collider::OnEnable() {
    scene().GetSubsystem<PhysicsWorld>().Add(*this);
}
void Collider::OnDisable() {
    if (state) state->world->Remove(*this);
}
void Collider::OnDestroy() {
    OnDisable();
}

PhysicMaterial& Collider::material() {
    // Assigning another sharedMaterial breaks the pointer match, so the next call copies that one;
    // repeated calls in between return the same copy.
    if (!sharedMaterial || sharedMaterial.get() != instanceMaterial) {
        sharedMaterial =
            sharedMaterial ? sharedMaterial->Clone() : std::make_shared<PhysicMaterial>();
        instanceMaterial = sharedMaterial.get();
    }
    return *sharedMaterial;
}

// A placed collider answers from its body. Otherwise the nearest active, enabled Rigidbody from
// its own object upwards counts; disabled ones are passed over.
Rigidbody* Collider::attachedRigidbody() const {
    if (state && state->body) return state->body->owner;
    // Not placed yet (enabled during this step): the body it will join.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
            rb && rb->isActiveAndEnabled())
            return rb;
    return nullptr;
}

void Collider::VisitFields(FieldVisitor& v) {
    v("isTrigger", isTrigger);
    v("sharedMaterial", sharedMaterial);
}

void BoxCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center);
    v("size", size);
}

void SphereCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center);
    v("radius", radius);
}

void CapsuleCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("center", center);
    v("radius", radius);
    v("height", height);
    v("direction", direction);
}

void MeshCollider::VisitFields(FieldVisitor& v) {
    Collider::VisitFields(v);
    v("convex", convex);
}

void MeshCollider::SetMeshSource(MeshSource source) {
    MeshSourceSlot() = std::move(source);
}
const MeshCollider::MeshSource& MeshCollider::GetMeshSource() {
    return MeshSourceSlot();
}

}  // namespace wm
