#include "game/player/player.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/vcam/camera_brain.h"
#include "engine/vcam/virtual_camera.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/sound/sound_manager.h"
#include "game/character/wobbel_man.h"
#include "game/context/game_context.h"

using namespace wm;

namespace {

constexpr const char* kGround = "Ground";
constexpr const char* kPlayer = "Player";

/// Degrees between a hit normal and world up; 0 for a degenerate normal.
float AngleToUp(const Vector3& normal) {
    double lengths = double(glm::length(normal));
    if (lengths < 1e-15) return 0;
    double c = double(glm::dot(normal, Vec3::up)) / lengths;
    c = std::clamp(c, -1.0, 1.0);
    return float(std::acos(c) * 180.0 / 3.14159265358979323846);
}

bool HitTagged(const RaycastHit& hit, const char* tag) {
    return hit.collider && hit.collider->CompareTag(tag);
}

/// One course probe: a ray against every collider with the default layers, so that it also meets
/// the character's own parts (the wall and downhill probes skip what is tagged "Player").
bool Probe(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance) {
    return Physics::Raycast(origin, direction, hit, distance);
}

Vector3 NormalizedOrZero(const Vector3& v) {
    float m = glm::length(v);
    return m > 0.00001f ? v / m : Vector3(0);
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void Player::Awake() {
    dragMin = 0.4f;
    dragMax = 1.0f;
}

void Player::init(PlayerLevel* lv, Drumo::FullScreenInputHandler* ih,
                  const std::vector<Ref<GameObject>>& cams, Transform* goal) {
    if (WobbelMan* man = wobbelMan.Get()) man->init();
    level = lv;
    inputHandler = ih;
    beforePointer = PointerPosition();
    vCams = cams;
    if (GameObject* t = target.Get(); t && wobbelMan.Get())
        t->transform().SetPosition(wobbelMan->transform().position());
    goalTrans = goal;
}

void Player::SetCameraParameter() {
    Transform* t = target.Get() ? &target->transform() : nullptr;
    for (const Ref<GameObject>& cam : vCams) {
        if (!cam.Get()) continue;
        if (auto* v = cam->GetComponent<VirtualCamera>()) {
            v->follow = t;
            v->lookAt = t;
        }
    }
}

void Player::SetSkin(int index, bool isLoadLevelSkin) {
    // A fresh character shows skin 0, which the level's hiding of the previous index misses when
    // a stored skin is put on at load: hide every other skin so that exactly one shows.
    if (index >= 0 && index < static_cast<int>(skinList.size()) && skinList[size_t(index)].Get()) {
        for (size_t i = 0; i < skinList.size(); ++i)
            if (i != size_t(index) && skinList[i].Get()) skinList[i]->SetActive(false);
        skinList[size_t(index)]->SetActive(true);
    }
    if (!isLoadLevelSkin)
        if (WobbelMan* man = wobbelMan.Get()) man->ShowSkinSmogEffect();
}

const char* Player::LifeStateName() const {
    const WobbelMan* man = wobbelMan.Get();
    switch (man ? man->State() : PlayerState::Alive) {
        case PlayerState::Drowned:
            return "Drowned";
        case PlayerState::Fallen:
            return "Fallen";
        case PlayerState::Alive:
            break;
    }
    return "Alive";
}

// ---- Helpers -----------------------------------------------------------------------------------

void Player::AccelerateMove() {
    Time::timeScale = Input::GetMouseButton(0) ? 2.0f : 1.0f;
}

float Player::EaseOutQuad(float x) {
    return 1 - (1 - x) * (1 - x);
}

Vector3 Player::RotateAboutAxis(const Vector3& v, const Vector3& a, float degrees) {
    float theta = degrees * Mathf::Deg2Rad;
    float c = std::cos(theta), s = std::sin(theta);
    Vector3 axv(a.y * v.z - a.z * v.y, a.z * v.x - a.x * v.z, a.x * v.y - a.y * v.x);
    return v * c + axv * s + a * (glm::dot(a, v) * (1 - c));
}

Vector3 Player::RotateVector80Degrees(const Vector3& v, const Vector3& axis) {
    return RotateAboutAxis(v, axis, 80);
}

Vector2 Player::CalculateD(Vector2 d) const {
    float m = glm::length(d);
    Vector2 n = m > 0.00001f ? d / m : Vector2(0);
    if (m > dragMin) return n * dragMax;
    return {m * (n.x * (dragMax - dragMin)) / dragMin,
            dragMin + m * (n.y * (dragMax - dragMin)) / dragMin};
}

Vector3 Player::CalculatePull(Vector2 D) const {
    return {beforePosition.x - D.x * threshold,
            beforePosition.y + std::fabs(0.25f * D.y * threshold),
            std::min(beforePosition.z - D.y * threshold, 0.0f)};
}

Vector3 Player::CalculateJumpVelocity0(const Vector3& f) const {
    float z = f.z * 1.15f;
    if (hasLookUp && z < 20) z = z + 20;
    return {(f.x * 1.15f) * 1.12f, (f.y * 0.28f) * 1.12f, z * 1.12f};
}

Vector3 Player::CalculateJumpVelocity1(const Vector3& f) const {
    return CalculateJumpVelocity0(f);
}

Vector2 Player::PointerPosition() const {
    if (const auto* ih = inputHandler.Get()) return ih->NormalizedScreenPosition();
    Vector3 m = Input::mousePosition();
    return Drumo::FullScreenInputHandler::NormalizePointer({m.x, m.y});
}

int Player::SkinIndex() const {
    return level.Get() ? level->skinIndex() : 0;
}

int Player::Skinversion() const {
    const ::AbTests* ab = abTests ? abTests : GameContext::AbTests();
    return ab ? ab->Skinversion() : 0;
}

int Player::AutomaticPullVersion() const {
    const ::AbTests* ab = abTests ? abTests : GameContext::AbTests();
    return ab ? ab->AutomaticPullVersion() : 0;
}

// ---- Frame and fixed step ----------------------------------------------------------------------

void Player::Update() {
    PlayerLevel* lv = level.Get();
    if (!lv || !lv->CheckHaShowSkinMenu()) {
        // Both are kept with the pointer of their frame: the fixed step that handles them may
        // come several frames later, when the finger has moved on. A press and its release may
        // both come in one frame, in that order; a release followed by a new press before any
        // fixed step belongs to the hold before that press. The pointer is the event system's,
        // which records it in its own Update, before the level's objects.
        if (Input::GetMouseButtonDown(0)) {
            if (release && !releaseBeforeTap) {
                releaseBeforeTap = true;
                releaseBeforeTapPointer = releasePointer;
            }
            release = false;
            tap = true;
            tapPointer = PointerPosition();
        }
        if (Input::GetMouseButtonUp(0)) {
            release = true;
            releasePointer = PointerPosition();
        }
    }
    ManageTutorial();
}

void Player::FixedUpdate() {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    PlayerLevel* lv = level.Get();
    if (GameObject* t = target.Get()) t->transform().SetPosition(man->averageCenterOfMass());
    if (man->CheckGoal() && lv) lv->Complete();

    if (!man->IsDead()) {
        if (!lv || !lv->CheckHaShowSkinMenu()) Move();
        {
            // Between these rays only the virtual cameras switch.
            PhysicsWorld::QueryBatch batch(&scene().GetSubsystem<PhysicsWorld>());
            if (hasLookDown)
                ResetDownCamera();
            else
                CheckDownhill();
            if (hasLookUp)
                CheckAir();
            else
                CheckUphill();
        }
        man->CheckClick(hasClick);
        man->CheckWallFlag(isLeftWall, isRightWall, wallAngle);
    } else if (!dead && !man->CheckGoal()) {
        float delay = 1;
        switch (man->State()) {
            case PlayerState::Fallen:
                if (lv) lv->FreezeCameraPosition();
                delay = 2;
                break;
            case PlayerState::Drowned:
                if (lv) lv->RemoveCamFollow();
                break;
            case PlayerState::Alive:
                break;
        }
        Invoke("LevelDeath", delay);
        dead = true;
    }

    SetGoalTransparency();
    if (!hasLookUp) man->RestrictVerticalVelopcity();
    if (isForceActive) ForcePhase();
}

void Player::Move() {
    Vector2 p = PointerPosition();
    if (releaseBeforeTap) {
        releaseBeforeTap = false;
        Release(releaseBeforeTapPointer);
    }
    if (tap) {
        TouchDown(tapPointer);
    } else if (WobbelMan* man = wobbelMan.Get(); AutomaticPullVersion() >= 1 &&
                                                 man->CheckBodyNearGround() &&
                                                 glm::length(man->GetHipVelocity()) < 20 &&
                                                 !automaticFlag && !automaticCoolTimeFlag) {
        man->ResetSpringForce();
        man->ResetEffectFlag();
        hasForce = false;
        automaticFlag = true;
    }
    // A press of this very frame is noted by the Update after these steps; until its touch-down
    // the finger would pull from the previous press's point.
    const bool held = Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0);
    if (held || automaticFlag) Hold(p, held);
    if (release) {
        release = false;
        Release(releasePointer);
    }
}

void Player::TouchDown(Vector2 p) {
    WobbelMan* man = wobbelMan.Get();
    beforePointer = p;
    beforePosition = transform().localPosition();
    if (PlayerLevel* lv = level.Get()) {
        lv->DoFirstTap();
        lv->HideLevelText();
    }
    if (!automaticFlag) {
        man->ResetSpringForce();
        man->ResetEffectFlag();
        hasForce = false;
    }
    if (Skinversion() >= 1)
        if (PlayerLevel* lv = level.Get()) lv->HideSKinButton();
    tap = false;
}

void Player::Hold(Vector2 p, bool held) {
    WobbelMan* man = wobbelMan.Get();
    hasClick = true;
    clickTime += Time::fixedDeltaTime;
    man->DownHands();

    Vector2 D(0);
    if (held) {
        Vector2 d = beforePointer - p;
        d_dir = Vector3(d.x, d.y, 0);
        D = CalculateD(d);
    }
    Vector3 pull = CalculatePull(D);
    Vector3 tilted = pull;
    if (hasLookUp)
        tilted = RotateAboutAxis(pull, Vec3::right, -groundAngle);
    else if (hasLookDown)
        tilted = RotateAboutAxis(pull, Vec3::right, groundAngle);

    if (man->isHandsOnGround()) {
        man->DragBackward(tilted);
        ResetCameraDamping();
        bool grew = false;
        if (!man->hasDestroyedLeftHand()) {
            float length = man->leftArmLength();
            grew = grew || length > beforeLeftArmLength + 0.01f;
            beforeLeftArmLength = length;
        }
        if (!man->hasDestroyedRightHand()) {
            float length = man->rightArmLength();
            grew = grew || length > beforeRightArmLength + 0.01f;
            beforeRightArmLength = length;
        }
        if (grew)
            if (GameEffects* effects = GameContext::Effects())
                effects->KeepLoopSe("pull", -20, -15, 0.05f, 0.1f, Random::Range(0.7f, 1.2f));
    } else if (std::fabs(pull.x) > 0.01f) {
        if (PlayerLevel* lv = level.Get()) {
            lv->OnMoveInTheAir();
            lv->HideMoveInTheAirTutorial();
        }
        man->MoveInTheAir(pull.x, pull.y, pull.z, SkinIndex());
    }
    if (!man->hasDisplayEffect()) {
        CheckLeftWall();
        CheckRightWall();
    }
}

void Player::Release(Vector2 p) {
    WobbelMan* man = wobbelMan.Get();
    if (AutomaticPullVersion() >= 1) {
        automaticFlag = false;
        automaticCoolTimeFlag = true;
    }
    hasClick = false;
    clickTime = 0;
    isLeftWall = isRightWall = false;
    wallAngle = 0;

    Vector2 D = CalculateD(beforePointer - p);
    float length = glm::length(D);
    const float jf = jumpForce;
    const int skin = SkinIndex();
    const bool plain = Skinversion() == 0 || skin == 0;
    if (plain)
        force = {1.5f * D.x * jf, 2 * length * jf, 1.5f * D.y * jf};
    else if (skin == 1)
        force = {0.75f * D.x * jf, 0.6f * length * jf, 0.6f * D.y * jf};
    else if (skin == 2)
        force = {0.6f * D.x * jf, 3 * length * jf, 0.3f * D.y * jf};
    if (hasLookUp) force = RotateAboutAxis(force, Vec3::right, -groundAngle);
    if (force.z < 0) force.z = 0;
    man->IncreaseSpringForce();
    if (hasForce) return;

    if (man->isHandsOnGround()) {
        StartRoutine(ChasePlayer());
        if (auto* sound = Drumo::SoundManager::Instance())
            sound->PlaySe("jump", 0, false, true, 1, 0, false);
    }
    hasLeaveHands = false;
    man->RestrictBreak(false);
    if (skin != 0) StartRoutine(man->RestrictHipRotate());
    if (plain || skin == 1 || skin == 2) {
        man->Jump01(force);
        Invoke("LeaveHands", 0.12f);
    }
    Invoke("RestrictBreak", 0.5f);
    if (AutomaticPullVersion() >= 1) Invoke("ResetAutomaticCoolTimeFlag", 1);
    hasForce = true;
}

void Player::LeaveHands() {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    man->ReleaseHands();
    man->hasSetDragAndFriction = false;
    man->ChangeDrag(0.15f);
    man->ChangeAngularDrag(0.05f);
    man->SetPhysicsMaterialsFriction();
    man->UnlockLegs();
    const int skin = SkinIndex();
    if (Skinversion() == 0 || skin == 0) {
        man->Jump01(force);
        velocity = CalculateJumpVelocity0(force);
        man->Jump02(velocity);
    } else if (skin == 1 || skin == 2) {
        man->Jump01(force);
        velocity = CalculateJumpVelocity1(force);
        man->Jump02(velocity);
        isForceActive = man->CheckForceActiveFlag();
    }
    hasLeaveHands = true;
}

void Player::RestrictBreak() {
    if (WobbelMan* man = wobbelMan.Get()) man->RestrictBreak(hasLeaveHands);
}

void Player::ResetAutomaticCoolTimeFlag() {
    automaticCoolTimeFlag = false;
}

void Player::LevelDeath() {
    if (PlayerLevel* lv = level.Get()) lv->Death();
}

void Player::ForcePhase() {
    WobbelMan* man = wobbelMan.Get();
    const Vector3 v = velocity;
    switch (SkinIndex()) {
        case 1: {
            float t = forceTimer;
            if (t < forceDuration * 4 / 5)
                man->AddForceHips(6.0f * v);
            else if (t < forceDuration)
                man->AddForceHips({-3 * v.x, -9 * v.y, -9 * v.z});
            else {
                isForceActive = false;
                forceTimer = 0;
                return;
            }
            forceTimer += Time::fixedDeltaTime;
            break;
        }
        case 2: {
            // In double, so that a timer of exactly 0.2f (just above 0.2) has left the first phase.
            double t = forceTimer;
            if (t < 0.2) {
            } else if (t < 0.4) {
                gliderActiveFlag = true;
            } else if (t < 2.5) {
                Vector3 axis = NormalizedOrZero({v.z, 0, -v.x});
                man->AddForceHips(RotateVector80Degrees(v, axis) * float(5 - 2 * t));
            } else {
                forceTimer = 0;
                isForceActive = false;
                return;
            }
            forceTimer += Time::fixedDeltaTime;
            break;
        }
        default:
            break;
    }
}

// ---- Cameras -----------------------------------------------------------------------------------

void Player::SetBlendTime(float seconds) {
    if (Camera* c = Camera::main())
        if (auto* brain = c->GetComponent<CameraBrain>()) brain->defaultBlendTime = seconds;
}

void Player::SetCameraActive(size_t index, bool on) {
    if (index < vCams.size() && vCams[index].Get()) vCams[index]->SetActive(on);
}

void Player::RotateCamera5(float angle) {
    if (glm::length(wobbelMan->GetHipVelocity()) >= 20) return;
    SetBlendTime(cameraMoveTime);
    SetCameraActive(angle < 15 ? 2 : 3, true);
    groundAngle = angle;
    hasLookUp = true;
}

void Player::RotateCamera6() {
    SetBlendTime(cameraMoveTime);
    SetCameraActive(2, false);
    SetCameraActive(3, false);
    wallRayCount = 0;
    if (!wobbelMan->isHandsOnGround()) groundAngle = 0;
}

void Player::RotateCamera7(float angle) {
    SetBlendTime(cameraMoveTime * 0.5f);
    SetCameraActive(angle < 30 ? 4 : 5, true);
    groundAngle = angle;
    hasLookDown = true;
}

void Player::ResetDownCamera() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    if (Probe(t.position() + Vector3(0, 0, rayThreshold), -t.forward(), hitInfo, 10)) {
        airRayCount2 = 0;
        return;
    }
    if (++airRayCount2 >= 6) {
        SetBlendTime(cameraMoveTime);
        SetCameraActive(4, false);
        SetCameraActive(5, false);
        wallRayCount2 = 0;
        if (!wobbelMan->isHandsOnGround()) groundAngle = 0;
        hasLookDown = false;
    }
}

void Player::ResetCameraDamping() {
    for (const Ref<GameObject>& cam : vCams)
        if (cam.Get())
            if (auto* body = cam->GetComponent<FollowBody>()) body->zDamping = 0.5f;
}

Routine Player::ChasePlayer() {
    // A copy: the level may hand out a new list while this runs.
    std::vector<Ref<GameObject>> cams = vCams;
    for (const Ref<GameObject>& cam : cams) {
        FollowBody* body = cam.Get() ? cam->GetComponent<FollowBody>() : nullptr;
        if (!body) continue;
        Ref<FollowBody> follow = body;
        const float start = body->zDamping;
        const float duration = 0.5f;
        float elapsed = 0;
        do {
            elapsed += Time::fixedDeltaTime;
            float t = elapsed / duration;
            float q = (1 - t) * (1 - t);
            if (FollowBody* b = follow.Get()) b->zDamping = start * ((q - 1) + 1);
            co_await NextFrame();
        } while (elapsed < duration);
        if (FollowBody* b = follow.Get()) b->zDamping = 0;
    }
}

// ---- Probes ------------------------------------------------------------------------------------

void Player::CheckUphill() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    if (Probe(origin, t.forward(), hitInfo, rayDistance) && HitTagged(hitInfo, kGround))
        if (++wallRayCount > 10) RotateCamera5(AngleToUp(hitInfo.normal));
}

void Player::CheckAir() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    Vector3 origin = t.position() + Vector3(0, 0, -rayThreshold);
    if (Probe(origin, t.forward(), hitInfo, rayDistance)) {
        airRayCount = 0;
        return;
    }
    if (++airRayCount > 5) {
        RotateCamera6();
        hasLookUp = false;
    }
}

void Player::CheckDownhill() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    Vector3 origin = t.position() + Vector3(0, rayThreshold, rayThreshold);
    if (Probe(origin, -t.forward(), hitInfo, 5) && !HitTagged(hitInfo, kPlayer)) {
        float angle = AngleToUp(hitInfo.normal);
        if (++wallRayCount2 >= 6 && angle > 20) RotateCamera7(angle);
    }
}

void Player::CheckLeftWall() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    if (Probe(origin, -t.right(), hitInfo, rayDistance2) && !HitTagged(hitInfo, kPlayer)) {
        if (++leftWallRayCount > 10) {
            isLeftWall = true;
            wallAngle = AngleToUp(hitInfo.normal);
        }
    }
}

void Player::CheckRightWall() {
    if (!target.Get()) return;
    const Transform& t = target->transform();
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    if (Probe(origin, t.right(), hitInfo, rayDistance2) && !HitTagged(hitInfo, kPlayer)) {
        if (++rightWallRayCount > 10) {
            isRightWall = true;
            wallAngle = AngleToUp(hitInfo.normal);
        }
    }
}

// ---- Contacts, goal, tutorial ------------------------------------------------------------------

void Player::OnCollisionEnter(const Collision& other) {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    const bool ground = other.gameObject && other.gameObject->CompareTag(kGround);
    if (!man->isHandsOnGround() && ground && glm::length(other.relativeVelocity) > 25) {
        GameEffects* effects = GameContext::Effects();
        Rigidbody* dust =
            effects && other.contactCount() > 0 ? effects->TakeGroundEffect() : nullptr;
        if (dust) {
            const ContactPoint& contact = other.GetContact(0);
            dust->transform().SetPosition(contact.point);
            dust->SetAngularVelocity(Vector3(0));
            Vector3 n = NormalizedOrZero(contact.normal);
            if (n != Vector3(0))
                dust->transform().SetRotation(Quat::FromToRotation(Vec3::forward, n));
            Vector3 v = man->Velocity();
            Vector3 w = NormalizedOrZero(Vec3::Cross(n, v));
            Vector3 u = Vec3::Cross(w, n);
            dust->SetVelocity(glm::dot(u, v) * u);
        }
        if (Time::time > lastGroundSoundTime + 0.3f) {
            std::string name = fmt::format("ground_{0}", Random::Range(0, 5));
            float pitch = Random::Range(0.7f, 1.3f);
            if (auto* sound = Drumo::SoundManager::Instance())
                sound->PlaySe(name, -10, false, true, pitch, 0, false);
            lastGroundSoundTime = Time::time;
        }
    }
    if (ground) {
        man->ResetRestrictingRotation();
        if (SkinIndex() == 2 && gliderActiveFlag) {
            isForceActive = false;
            forceTimer = 0;
            gliderActiveFlag = false;
        }
    }
}

void Player::SetGoalTransparency() {
    PlayerLevel* lv = level.Get();
    Transform* g = goalTrans.Get();
    if (!lv || !lv->HasGoal() || !g) return;
    float d = g->position().z - wobbelMan->GetHipPosition().z;
    float D = lv->GoalAppearDistance();
    float alpha = d > D ? 0.2f : (D - d) / D * 0.5f + 0.2f;
    lv->SetGoalAlpha(alpha);
}

void Player::ManageTutorial() {
    PlayerLevel* lv = level.Get();
    WobbelMan* man = wobbelMan.Get();
    if (!lv || !man) return;
    Vector3 hipVelocity = man->GetHipVelocity();
    float s = glm::length(hipVelocity);
    if (!lv->GetHasFirstTap()) {
        lv->ShowTutorial();
    } else if (s < 5 && !hasClick) {
        inactiveTime += Time::deltaTime;
        if (inactiveTime >= 4) lv->ShowTutorial();
    } else {
        inactiveTime = 0;
        if ((s > 50 || (clickTime > 0.7f && d_dir.y > 0)) && hipVelocity.z > -10)
            lv->HideTutorial(0.2f);
    }
    if (man->MoveInTheAirRecommended())
        lv->ShowMoveInTheAirTutorial();
    else if (!man->isHandsOnGround())
        lv->HideMoveInTheAirTutorial();
}

// ---- Scene data --------------------------------------------------------------------------------

void Player::VisitFields(FieldVisitor& v) {
    v("wobbelMan", wobbelMan);
    v("threshold", threshold);
    v("jumpForce", jumpForce);
    v("cameraMoveTime", cameraMoveTime);
    v("rayThreshold", rayThreshold);
    v("rayDistance", rayDistance);
    v("rayDistance2", rayDistance2);
    v("target", target);
    v("skinList", skinList);
    v("forceDuration", forceDuration);
}

const InvokeTable* Player::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<Player>(
            {{"LeaveHands", &Player::LeaveHands},
             {"RestrictBreak", &Player::RestrictBreak},
             {"ResetAutomaticCoolTimeFlag", &Player::ResetAutomaticCoolTimeFlag},
             {"LevelDeath", &Player::LevelDeath},
             {"SetCameraParameter", &Player::SetCameraParameter},
             {"AccelerateMove", &Player::AccelerateMove}})
            .With("OnCollisionEnter", &Player::OnCollisionEnter);
    return &table;
}
