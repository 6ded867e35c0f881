/*
 * Shatters a block when a collider tagged Player enters its trigger. The mesh is cut recursively
 * into a shared list of pieces, the block is switched off, and the pieces still active get a
 * collider, a body and a share of the character's velocity. That velocity comes from a source that
 * has to be installed beforehand, or the pieces start at rest. Each piece then watches its own
 * height and destroys itself below the floor it was given.
 */
#include "game/objects/goal_block.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/slice/slice.h"
#include "framework/sound/sound_manager.h"
#include "game/context/game_context.h"
#include "game/objects/effect_manager.h"

using namespace wm;

namespace {
GoalBlock::CharacterVelocitySource& VelocitySource() {
    // Built on first use, so installing the source does not depend on the order in which static
    // objects are initialised.
    static GoalBlock::CharacterVelocitySource source;
    return source;
}
}  // namespace

void GoalBlock::SetCharacterVelocitySource(CharacterVelocitySource source) {
    VelocitySource() = std::move(source);
}

void GoalBlock::Cut(MeshRenderer* target, const std::shared_ptr<Material>& capMaterial, int count,
                    bool keepVictim, std::vector<Ref<GameObject>>& pieces) {
    if (!target) return;
    GameObject* victim = &target->gameObject();
    Bounds box = target->bounds();
    Vector3 e = box.extents;
    float x = Random::Range(-e.x, e.x);
    float y = Random::Range(-e.y, e.y);
    float z = Random::Range(-e.z, e.z);
    // Drawing within the extents makes the normal lean towards the box's long axis, so cuts tend
    // to cross it. With extents (4, 1, 1), x spans -4 to 4 but y and z only -1 to 1.
    Vector3 normal = victim->transform().rotation() * Vec3::Normalized(Vector3(x, y, z));

    std::vector<GameObject*> result =
        MeshSlicer::Cut(victim, box.center, normal, capMaterial, keepVictim);
    for (GameObject* piece : result)
        if (piece != victim) pieces.emplace_back(piece);
    // Ends the recursion at the last generation or when a cut yields nothing. Starting from 7 with
    // two results per cut, the levels make 1 + 2 + 4 + ... + 64 = 127 cuts.
    if (count - 1 <= 0 || result.empty()) return;
    for (GameObject* piece : result)
        Cut(piece->GetComponent<MeshRenderer>(), capMaterial, count - 1, false, pieces);
}

void GoalBlock::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    std::vector<Ref<GameObject>> pieces;
    MeshRenderer* r = renderer.Get();
    // Measured before cutting, while the renderer still shows the whole block: a bottom at y = 2
    // gives a floor of 2 - 10 = -8.
    float floor = (r ? r->bounds().min().y : transform().position().y) - pieceFallDepth;
    if (r) Cut(r, r->sharedMaterial(), sliceGenerations, true, pieces);
    gameObject().SetActive(false);

    std::optional<Vector3> characterVelocity;
    if (const auto& source = VelocitySource()) characterVelocity = source(other.gameObject());
    Vector3 v = characterVelocity.value_or(Vector3(0));
    Transform* parent = transform().parent();
    int flying = 0;
    double speeds = 0;
    for (const Ref<GameObject>& ref : pieces) {
        GameObject* piece = ref.Get();
        // Pieces that were cut again are already switched off and go at the end of the frame.
        if (!piece || !piece->activeSelf()) continue;
        piece->transform().SetParent(parent, true);
        piece->AddComponent<MeshCollider>()->convex = true;
        if (auto* look = piece->GetComponent<MeshRenderer>())
            look->shadowCastingMode = ShadowCastingMode::Off;
        auto* body = piece->AddComponent<Rigidbody>();
        body->drag = pieceDrag;
        body->mass = pieceMass;
        // The pieces start packed against each other: a sweep would hold each one at its neighbour.
        body->collisionDetectionMode = CollisionDetectionMode::Discrete;
        body->sleepSpeed = pieceSleepSpeed;
        body->sleepTime = pieceSleepTime;
        piece->AddComponent<GoalPiece>()->floor = floor;
        // Each piece draws its own factor, which lets the pack drift apart: at character speed 10
        // they leave at 8 to 10. VelocityChange leaves the piece's mass out of it.
        body->AddForce(v * Random::Range(0.8f, 1.0f), ForceMode::VelocityChange);
        ++flying;
        speeds += double(glm::length(body->velocity()));
    }
    Log::Infof("goal break: {} pieces, mean speed {:.2f}, character speed {:.2f}", flying,
               flying ? speeds / flying : 0.0, glm::length(v));

    if (GameEffects* effects = GameContext::Effects()) effects->ShakeCamera();
    if (Drumo::SoundManager* sound = Drumo::SoundManager::Instance())
        sound->PlaySe("break", 0, false, true, Random::Range(0.8f, 1.2f), 0);
}

void GoalBlock::VisitFields(FieldVisitor& v) {
    v("renderer", renderer);
}

void GoalPiece::FixedUpdate() {
    if (transform().position().y < floor) Destroy(&gameObject());
}

void GoalPiece::VisitFields(FieldVisitor& v) {
    v("floor", floor);
}
