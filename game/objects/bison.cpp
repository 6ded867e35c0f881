/*
 * Spawns running animals at random intervals and steers each by setting its velocity every fixed
 * step. A hit by the player ends the steering for good and turns the animal into a loose body that
 * is flung away. Both the spawning and the removal are driven by delayed calls by name, so the
 * names in the invoke tables must match the strings passed to Invoke.
 */
#include "game/objects/bison.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/animator.h"

using namespace wm;

void Bison::Start() {
    _rigidbody = GetComponent<Rigidbody>();
    Invoke("Die", float(deathTime));
}

void Bison::FixedUpdate() {
    if (dead) return;
    if (Rigidbody* body = _rigidbody.Get()) body->SetVelocity(transform().forward() * speed);
}

void Bison::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("Player")) return;
    dead = true;
    // Detached, so the flung animal no longer moves with its spawner.
    transform().SetParent(nullptr);
    Rigidbody* body = _rigidbody.Get();
    if (body) {
        // Any frozen axes are released so the body can tumble, and without gravity it flies in a
        // straight line.
        body->constraints = RigidbodyConstraints::None;
        body->useGravity = false;
    }
    if (auto* animator = GetComponent<Animator>()) {
        animator->speed = 0;
        animator->SetEnabled(false);
    }
    SetEnabled(false);
    Vector3 hit = collision.rigidbody ? collision.rigidbody->velocity() : Vector3(0);
    float length = Vec3::Magnitude(hit);
    // A hit velocity of (3, 0, 4) has length 5 and flings at (120, 0, 160). A hitter that is
    // nearly still or has no body gives zero, and the animal just stops.
    Vector3 direction = length > 0.00001f ? hit / length : Vector3(0);
    if (body) body->SetVelocity(direction * flySpeed);
    Invoke("Die", flyTime);
}

void Bison::Die() {
    wm::Destroy(&gameObject());
}

void Bison::VisitFields(FieldVisitor& v) {
    v("speed", speed);
    v("deathTime", deathTime);
}

const InvokeTable* Bison::GetInvokeTable() const {
    static const InvokeTable table = InvokeTable::Of<Bison>({{"Die", &Bison::Die}});
    return &table;
}

void BisonsManager::Start() {
    Invoke("CreateBison", Random::Range(minInterval, maxInterval));
}

void BisonsManager::CreateBison() {
    const Vector3 at = transform().position() + Vector3(float(Random::Range(-5, 5)), 0, 0);
    Instantiate(bison, &transform(), at, initRotation);
    // Each spawn schedules the next with a fresh delay. At 0.3 s on average and a life of 10 s,
    // about 33 unhit animals run at once.
    Invoke("CreateBison", Random::Range(minInterval, maxInterval));
}

void BisonsManager::VisitFields(FieldVisitor& v) {
    v("bison", bison);
    v("initRotation", initRotation);
}

const InvokeTable* BisonsManager::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<BisonsManager>({{"CreateBison", &BisonsManager::CreateBison}});
    return &table;
}
