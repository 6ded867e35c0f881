/*
 * A hit by the character first frees the object from what holds or drives it, then launches it,
 * lets OnSmashed add its own step, and schedules the removal. DestroyObject later swaps the object
 * for a short-lived puff.
 */
#include "game/objects/smash.h"

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "game/objects/simple_motion.h"

using namespace wm;

void Smash::Start() {
    effectPrefab = Resources::Load<Template>(effectPath);
}

void Smash::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("Player")) return;
    // A running animator could overwrite the motion that physics is about to give the object.
    if (auto* animator = GetComponent<Animator>()) animator->SetEnabled(false);
    if (auto* body = GetComponent<Rigidbody>()) {
        // The constraints go before the impulse, since a frozen axis would not take its share of
        // the push.
        body->constraints = RigidbodyConstraints::None;
        body->AddForce(forceVec * forcePower, ForceMode::Impulse);
    }
    // Disabling the shuttle pauses its tween, which would otherwise keep pulling the object back
    // onto its path.
    if (auto* shuttle = GetComponent<SimpleMoveLoop>()) shuttle->SetEnabled(false);
    OnSmashed();
    // A destroyTime of 0 or less leaves the object in the scene.
    if (destroyTime > 0) Invoke("DestroyObject", destroyTime);
}

void Smash::DestroyObject() {
    if (effectPrefab) {
        Transform& t = transform();
        // The puff goes under the parent because this object is destroyed right after.
        if (GameObject* puff =
                Instantiate(*effectPrefab, t.parent(), t.position(), Quaternion(1, 0, 0, 0))) {
            puff->transform().SetLocalScale(t.localScale());
            wm::Destroy(puff, effectTime);
        }
    }
    wm::Destroy(&gameObject());
}

void Smash::VisitFields(FieldVisitor& v) {
    v("forceVec", forceVec);
    v("forcePower", forcePower);
    v("destroyTime", destroyTime);
}

const InvokeTable* Smash::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<Smash>({{"DestroyObject", &Smash::DestroyObject}});
    return &table;
}

void SmashWithRemovingCollider::OnSmashed() {
    // The body stays active without these colliders, so the object flies on without hitting things
    // with them.
    if (auto* c = GetComponent<BoxCollider>()) c->SetEnabled(false);
    if (auto* c = GetComponent<CapsuleCollider>()) c->SetEnabled(false);
    if (auto* c = GetComponent<MeshCollider>()) c->SetEnabled(false);
}
