/*
 * Ties input, character, cameras, probes and launch together. Update only notes presses and
 * releases with their pointer positions; FixedUpdate consumes them through Move, then runs the
 * slope probes, the death handling and the force phase. A hold pulls the body, and its release
 * aims and fires the launch, whose later steps come back through the invoke table by name. The
 * slope angle and look flags in `cameras_` tilt both the pull and the launch. Move and its helpers
 * rely on FixedUpdate having checked that `wobbelMan` exists.
 */
#include "game/player/player.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/sound/sound_manager.h"
#include "game/character/wobbel_man.h"
#include "game/context/game_context.h"
#include "game/player/player_math.h"

using namespace wm;
using player_math::NormalizedOrZero;

namespace {

constexpr const char* kGround = "Ground";

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void Player::Awake() {
    const PullTuning& pull = Tuning().pull;
    gesture_.SetDragRange(pull.dragMin, pull.dragMax);
}

void Player::init(PlayerLevel* lv, Drumo::FullScreenInputHandler* ih,
                  const std::vector<Ref<GameObject>>& cams, Transform* goal) {
    if (WobbelMan* man = wobbelMan.Get()) man->init();
    level = lv;
    // Has to be set before the next line, since PointerPosition reads the position from this
    // handler.
    inputHandler = ih;
    gesture_.SetBeforePointer(PointerPosition());
    cameras_.SetCameras(cams);
    // Puts the target on the character at once, so that it does not start from its scene position.
    if (GameObject* t = target.Get(); t && wobbelMan.Get())
        t->transform().SetPosition(wobbelMan->transform().position());
    goalTrans = goal;
}

void Player::SetCameraParameter() {
    // Uses the list given to `init`, so it has to run after it. Without a target the cameras are
    // given null for both.
    cameras_.FollowAndLookAt(target.Get() ? &target->transform() : nullptr);
}

void Player::SetSkin(int index, bool isLoadLevelSkin) {
    // A fresh character shows skin 0, which the level's hiding of the previous index misses when
    // a stored skin is put on at load: hide every other skin so that exactly one shows.
    if (index >= 0 && index < static_cast<int>(skinList.size()) && skinList[size_t(index)].Get()) {
        for (size_t i = 0; i < skinList.size(); ++i)
            if (i != size_t(index) && skinList[i].Get()) skinList[i]->SetActive(false);
        // An index outside the list, or an empty slot, leaves the skins as they are.
        skinList[size_t(index)]->SetActive(true);
    }
    if (!isLoadLevelSkin)
        if (WobbelMan* man = wobbelMan.Get()) man->ShowSkinSmogEffect();
}

const char* Player::LifeStateName() const {
    const WobbelMan* man = wobbelMan.Get();
    // A missing character is reported as alive.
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
    // The scale is global and follows the button only at the moment of the call: 2 while it is
    // down, otherwise 1.
    Time::timeScale = Input::GetMouseButton(0) ? 2.0f : 1.0f;
}

float Player::EaseOutQuad(float x) {
    // Fast at first, then slowing: 0.5 gives 0.75, while 0 and 1 map to themselves.
    return 1 - (1 - x) * (1 - x);
}

Vector3 Player::RotateAboutAxis(const Vector3& v, const Vector3& a, float degrees) {
    return player_math::RotateAboutAxis(v, a, degrees);
}

Vector3 Player::RotateVector80Degrees(const Vector3& v, const Vector3& axis) {
    return RotateAboutAxis(v, axis, 80);
}

Vector3 Player::CalculatePull(Vector2 D) const {
    return gesture_.CalculatePull(D, threshold, Tuning().pull);
}

Vector3 Player::CalculateJumpVelocity0(const Vector3& f) const {
    // Depends on the current camera state: the same `f` can give a larger z while the look-up
    // camera is on.
    return LaunchSequence::JumpVelocity(f, cameras_.hasLookUp(), Tuning().launch);
}

Vector3 Player::CalculateJumpVelocity1(const Vector3& f) const {
    return CalculateJumpVelocity0(f);
}

Vector2 Player::PointerPosition() const {
    if (const auto* ih = inputHandler.Get()) return ih->NormalizedScreenPosition();
    // Without a handler the raw mouse position goes through the handler's own normalisation, so
    // callers get a normalised position either way.
    Vector3 m = Input::mousePosition();
    return Drumo::FullScreenInputHandler::NormalizePointer({m.x, m.y});
}

int Player::SkinIndex() const {
    return level.Get() ? level->skinIndex() : 0;
}

int Player::Skinversion() const {
    // A set `abTests` takes precedence over the game context's; with neither, the version is 0 and
    // the features that ask for at least 1 stay off.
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
    // While the skin menu shows, no press or release is noted, so a tap on the menu does not
    // become a pull once it closes.
    if (!lv || !lv->CheckHaShowSkinMenu()) {
        // Both are kept with the pointer of their frame: the fixed step that handles them may
        // come several frames later, when the finger has moved on. A press and its release may
        // both come in one frame, in that order. The pointer is the event system's, which records
        // it in its own Update, before the level's objects.
        if (Input::GetMouseButtonDown(0)) gesture_.NotePress(PointerPosition());
        if (Input::GetMouseButtonUp(0)) gesture_.NoteRelease(PointerPosition());
    }
    ManageTutorial();
}

void Player::FixedUpdate() {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    PlayerLevel* lv = level.Get();
    // Moved before anything else, because the probes below start their rays from the target.
    if (GameObject* t = target.Get()) t->transform().SetPosition(man->averageCenterOfMass());
    if (man->CheckGoal() && lv) lv->Complete();

    if (!man->IsDead()) {
        // The menu stops only the handling of input; the probes and the character's checks still
        // run.
        if (!lv || !lv->CheckHaShowSkinMenu()) Move();
        {
            // Between these rays only the virtual cameras switch.
            PhysicsWorld::QueryBatch batch(&scene().GetSubsystem<PhysicsWorld>());
            // Each direction asks one question per step: while its camera is on, whether the slope
            // has ended, otherwise whether one has begun. The two directions are independent of
            // each other.
            if (cameras_.hasLookDown())
                ResetDownCamera();
            else
                CheckDownhill();
            if (cameras_.hasLookUp())
                CheckAir();
            else
                CheckUphill();
        }
        man->CheckClick(gesture_.hasClick());
        // Comes after Move, so walls found by this step's hold reach the character in the same
        // step.
        man->CheckWallFlag(probes_.isLeftWall(), probes_.isRightWall(), probes_.wallAngle());
    } else if (!dead && !man->CheckGoal()) {
        OnDeath(*man);
    }

    SetGoalTransparency();
    // The vertical limit is lifted while looking up.
    if (!cameras_.hasLookUp()) man->RestrictVerticalVelopcity();
    // Outside the check for death, so a running phase also continues on a dead character.
    if (launch_.isForceActive())
        launch_.ForcePhase(*man, SkinIndex(), forceDuration, Tuning().launch);
}

void Player::OnDeath(WobbelMan& man) {
    const CourseTuning& course = Tuning().course;
    PlayerLevel* lv = level.Get();
    float delay = course.deathDelay;
    switch (man.State()) {
        case PlayerState::Fallen:
            if (lv) lv->FreezeCameraPosition();
            // A fall has its own delay; drowning and other deaths keep `deathDelay`.
            delay = course.fallDeathDelay;
            break;
        case PlayerState::Drowned:
            if (lv) lv->RemoveCamFollow();
            break;
        case PlayerState::Alive:
            break;
    }
    Invoke("LevelDeath", delay);
    // Keeps later steps from scheduling "LevelDeath" again.
    dead = true;
}

void Player::Move() {
    Vector2 p = PointerPosition();
    // Comes first so that the earlier hold is finished and launched before the next touch-down
    // arms a new one.
    if (std::optional<Vector2> earlier = gesture_.TakeEarlierRelease()) Release(*earlier);
    if (std::optional<Vector2> down = gesture_.TakeTouchDown()) {
        TouchDown(*down);
    } else if (WobbelMan* man = wobbelMan.Get();
               AutomaticPullVersion() >= 1 && man->CheckBodyNearGround() &&
               glm::length(man->GetHipVelocity()) < Tuning().pull.automaticMaxHipSpeed &&
               gesture_.AutomaticPullMayStart()) {
        man->ResetSpringForce();
        man->ResetEffectFlag();
        launch_.Arm();
        gesture_.StartAutomaticPull();
    }
    // A press of this very frame is noted by the Update after these steps; until its touch-down
    // the finger would pull from the previous press's point.
    const bool held = Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0);
    if (held || gesture_.automaticFlag()) Hold(p, held);
    // Last, so a press and release that both arrived since the previous step are handled in order:
    // touch-down, then launch.
    if (std::optional<Vector2> up = gesture_.TakeRelease()) Release(*up);
}

void Player::TouchDown(Vector2 p) {
    WobbelMan* man = wobbelMan.Get();
    // Takes the position noted at the press, which may differ from where the finger is now.
    gesture_.TouchDown(p, transform().localPosition());
    if (PlayerLevel* lv = level.Get()) {
        lv->DoFirstTap();
        lv->HideLevelText();
    }
    // A press during an automatic pull takes over the running hold. Springs, effect flag and
    // launch were already prepared in Move when that pull began.
    if (!gesture_.automaticFlag()) {
        man->ResetSpringForce();
        man->ResetEffectFlag();
        launch_.Arm();
    }
    if (Skinversion() >= 1)
        if (PlayerLevel* lv = level.Get()) lv->HideSKinButton();
}

void Player::Hold(Vector2 p, bool held) {
    WobbelMan* man = wobbelMan.Get();
    const PullTuning& tune = Tuning().pull;
    // Runs for a finger and for an automatic pull alike; `held` tells the gesture which of the two
    // it is.
    const Vector2 D = gesture_.Hold(p, held, Time::fixedDeltaTime);
    man->DownHands();

    Vector3 pull = CalculatePull(D);
    // The dragging force follows the slope, while steering in the air below uses the untilted
    // pull. At an angle of 30 the pull turns by -30 uphill and by +30 downhill; looking up wins if
    // both are on.
    Vector3 tilted = pull;
    if (cameras_.hasLookUp())
        tilted = RotateAboutAxis(pull, Vec3::right, -cameras_.groundAngle());
    else if (cameras_.hasLookDown())
        tilted = RotateAboutAxis(pull, Vec3::right, cameras_.groundAngle());

    if (man->isHandsOnGround()) {
        man->DragBackward(tilted);
        // Repeated on each step of the hold, so the cameras keep the held depth damping until a
        // release relaxes it.
        ResetCameraDamping();
        if (gesture_.ArmsStretched(*man, tune.armGrowth))
            if (GameEffects* effects = GameContext::Effects())
                effects->KeepLoopSe("pull", tune.soundMinVolume, tune.soundMaxVolume,
                                    tune.soundAttack, tune.soundRelease,
                                    Random::Range(tune.soundPitchMin, tune.soundPitchMax));
    } else if (std::fabs(pull.x) > tune.airSteerMin) {
        if (PlayerLevel* lv = level.Get()) {
            lv->OnMoveInTheAir();
            lv->HideMoveInTheAirTutorial();
        }
        man->MoveInTheAir(pull.x, pull.y, pull.z, SkinIndex());
    }
    // The side probes stop once the character has shown its effect; a new press resets that flag.
    if (!man->hasDisplayEffect()) {
        CheckLeftWall();
        CheckRightWall();
    }
}

void Player::Release(Vector2 p) {
    WobbelMan* man = wobbelMan.Get();
    const PlayerTuning& tune = Tuning();
    if (AutomaticPullVersion() >= 1) gesture_.EndAutomaticPull();
    // The walls belong to the hold that ends here; a later one has to find them again.
    probes_.ClearWalls();
    const Vector2 D = gesture_.End(p);
    const int skin = SkinIndex();
    const bool plain = PlainLaunch(skin);
    // Aimed before the check below, so `force_` is updated even when this hold has launched
    // already.
    launch_.Aim(D, jumpForce, skin, plain, cameras_.hasLookUp(), cameras_.groundAngle(),
                tune.launch);
    man->IncreaseSpringForce();
    // One launch for each arming: a second release without a new press or automatic pull ends
    // here.
    if (launch_.hasForce()) return;

    // Asked before Fire sets the body moving. With no hand on the ground the launch still goes
    // ahead, but without the camera chase and the jump sound.
    if (man->isHandsOnGround()) {
        StartRoutine(ChasePlayer());
        if (auto* sound = Drumo::SoundManager::Instance())
            sound->PlaySe("jump", 0, false, true, 1, 0, false);
    }
    launch_.Fire(*this, *man, skin, plain, tune.launch);
    // The cool time runs from the launch; when it is over, ResetAutomaticCoolTimeFlag tells the
    // gesture.
    if (AutomaticPullVersion() >= 1)
        Invoke("ResetAutomaticCoolTimeFlag", tune.pull.automaticCoolTime);
}

void Player::LeaveHands() {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    // Skin and look-up state are read afresh, because this runs some time after Fire and the slope
    // may have ended since.
    const int skin = SkinIndex();
    launch_.LeaveHands(*man, skin, PlainLaunch(skin), cameras_.hasLookUp(), Tuning().launch);
}

void Player::RestrictBreak() {
    // Fire passed false; this passes true if the hands have let go by now. A newer launch clears
    // that flag, so an older call arriving late passes false.
    if (WobbelMan* man = wobbelMan.Get()) man->RestrictBreak(launch_.hasLeaveHands());
}

void Player::ResetAutomaticCoolTimeFlag() {
    gesture_.EndCoolTime();
}

void Player::LevelDeath() {
    if (PlayerLevel* lv = level.Get()) lv->Death();
}

// ---- Cameras -----------------------------------------------------------------------------------

void Player::RotateCamera5(float angle) {
    // LookUp may refuse because of the hip speed; the hits stay counted, so the next one tries
    // again.
    cameras_.LookUp(angle, glm::length(wobbelMan->GetHipVelocity()), cameraMoveTime,
                    Tuning().cameras);
}

void Player::RotateCamera6() {
    cameras_.DropLookUpCameras(cameraMoveTime, wobbelMan->isHandsOnGround());
    // The next uphill slope has to gather its full number of hits again.
    probes_.ForgetUphillHits();
}

void Player::RotateCamera7(float angle) {
    const CameraTuning& tune = Tuning().cameras;
    // Going downhill blends in a share of the usual time: a `cameraMoveTime` of 2 and a share of
    // 0.5 take 1 second.
    cameras_.LookDown(angle, cameraMoveTime * tune.lookDownBlendShare, tune);
}

void Player::ResetDownCamera() {
    if (!target.Get()) return;
    if (probes_.CheckGroundBehind(target->transform(), rayThreshold, Tuning().probes)) {
        // The way back uses the full `cameraMoveTime`, and the downhill count starts over, as it
        // would otherwise already be past its limit.
        cameras_.StopLookingDown(cameraMoveTime, wobbelMan->isHandsOnGround());
        probes_.ForgetDownhillHits();
    }
}

void Player::ResetCameraDamping() {
    cameras_.HoldDepth(Tuning().cameras);
}

Routine Player::ChasePlayer() {
    return CameraDirector::Chase(cameras_.vCams(), Tuning().cameras.chaseSeconds);
}

// ---- Probes ------------------------------------------------------------------------------------

void Player::CheckUphill() {
    if (!target.Get()) return;
    if (std::optional<float> angle =
            probes_.CheckUphill(target->transform(), rayThreshold, rayDistance, Tuning().probes))
        RotateCamera5(*angle);
}

void Player::CheckAir() {
    if (!target.Get()) return;
    if (probes_.CheckAir(target->transform(), rayThreshold, rayDistance, Tuning().probes)) {
        // The cameras go off first and the flag falls after that; from then on CheckUphill takes
        // over and pulls are no longer tilted upwards.
        RotateCamera6();
        cameras_.StopLookingUp();
    }
}

void Player::CheckDownhill() {
    if (!target.Get()) return;
    if (std::optional<float> angle =
            probes_.CheckDownhill(target->transform(), rayThreshold, Tuning().probes))
        RotateCamera7(*angle);
}

void Player::CheckLeftWall() {
    if (!target.Get()) return;
    probes_.CheckLeftWall(target->transform(), rayThreshold, rayDistance2, Tuning().probes);
}

void Player::CheckRightWall() {
    if (!target.Get()) return;
    probes_.CheckRightWall(target->transform(), rayThreshold, rayDistance2, Tuning().probes);
}

// ---- Contacts, goal, tutorial ------------------------------------------------------------------

void Player::OnCollisionEnter(const Collision& other) {
    WobbelMan* man = wobbelMan.Get();
    if (!man) return;
    const bool ground = other.gameObject && other.gameObject->CompareTag(kGround);
    // Counts as a hard landing only while no hand holds the ground; touching down during a hold
    // raises no dust.
    if (!man->isHandsOnGround() && ground &&
        glm::length(other.relativeVelocity) > Tuning().course.hardLandingSpeed)
        OnHardLanding(*man, other);
    if (ground) {
        // Done for soft and hard contacts alike.
        man->ResetRestrictingRotation();
        launch_.OnGround(SkinIndex());
    }
}

void Player::OnHardLanding(WobbelMan& man, const Collision& other) {
    const CourseTuning& tune = Tuning().course;
    GameEffects* effects = GameContext::Effects();
    // The contact is checked before an effect is taken, so none is taken without a place to put
    // it.
    Rigidbody* dust = effects && other.contactCount() > 0 ? effects->TakeGroundEffect() : nullptr;
    if (dust) {
        const ContactPoint& contact = other.GetContact(0);
        dust->transform().SetPosition(contact.point);
        dust->SetAngularVelocity(Vector3(0));
        Vector3 n = NormalizedOrZero(contact.normal);
        // A zero normal gives no direction to turn to, so the dust keeps its rotation.
        if (n != Vector3(0)) dust->transform().SetRotation(Quat::FromToRotation(Vec3::forward, n));
        Vector3 v = man.Velocity();
        Vector3 w = NormalizedOrZero(Vec3::Cross(n, v));
        Vector3 u = Vec3::Cross(w, n);
        // `u` is the unit vector along the surface towards the movement, so the dust keeps only
        // the sliding part of the velocity. With n = (0, 1, 0) and v = (3, -4, 0), u is (1, 0, 0)
        // and the dust moves at (3, 0, 0). A fall straight onto the surface leaves it at rest.
        dust->SetVelocity(glm::dot(u, v) * u);
    }
    // Several body parts may land in quick succession; contacts within the interval stay silent,
    // though each may still raise dust.
    if (Time::time > lastGroundSoundTime_ + tune.landingSoundInterval) {
        std::string name = fmt::format("ground_{0}", Random::Range(0, tune.landingSoundCount));
        float pitch = Random::Range(tune.landingPitchMin, tune.landingPitchMax);
        if (auto* sound = Drumo::SoundManager::Instance())
            sound->PlaySe(name, tune.landingSoundVolume, false, true, pitch, 0, false);
        lastGroundSoundTime_ = Time::time;
    }
}

void Player::SetGoalTransparency() {
    const CourseTuning& tune = Tuning().course;
    PlayerLevel* lv = level.Get();
    Transform* g = goalTrans.Get();
    if (!lv || !lv->HasGoal() || !g) return;
    // Only the depth along z counts, not the sideways or vertical distance.
    float d = g->position().z - wobbelMan->GetHipPosition().z;
    float D = lv->GoalAppearDistance();
    // At the appear distance both branches give `goalFarAlpha`, so the fade starts without a jump.
    // With D = 20 and d = 5, three quarters of `goalFadeAlpha` are added.
    float alpha = d > D ? tune.goalFarAlpha : (D - d) / D * tune.goalFadeAlpha + tune.goalFarAlpha;
    lv->SetGoalAlpha(alpha);
}

void Player::ManageTutorial() {
    const TutorialTuning& tune = Tuning().tutorial;
    PlayerLevel* lv = level.Get();
    WobbelMan* man = wobbelMan.Get();
    if (!lv || !man) return;
    Vector3 hipVelocity = man->GetHipVelocity();
    float s = glm::length(hipVelocity);
    // Until the first tap the tutorial is asked for on every frame, whatever the character does.
    if (!lv->GetHasFirstTap()) {
        lv->ShowTutorial();
    } else if (s < tune.idleSpeed && !gesture_.hasClick()) {
        // Adds up only over an unbroken idle stretch: one frame of speed or touch sets it back to
        // 0.
        inactiveTime_ += Time::deltaTime;
        if (inactiveTime_ >= tune.idleSeconds) lv->ShowTutorial();
    } else {
        inactiveTime_ = 0;
        const bool draggedDown = gesture_.clickTime() > tune.dragSeconds && gesture_.d_dir().y > 0;
        // Hiding needs movement in depth as well as speed or a long enough drag, so a fast
        // sideways or backward swing leaves the tutorial up.
        if ((s > tune.fastSpeed || draggedDown) && hipVelocity.z > tune.minDepthSpeed)
            lv->HideTutorial(tune.hideSpeed);
    }
    // With a hand on the ground and no recommendation, neither branch runs and the hint stays as
    // it is.
    if (man->MoveInTheAirRecommended())
        lv->ShowMoveInTheAirTutorial();
    else if (!man->isHandsOnGround())
        lv->HideMoveInTheAirTutorial();
}

// ---- Scene data --------------------------------------------------------------------------------

void Player::VisitFields(FieldVisitor& v) {
    // The strings are the names under which the scene data finds the fields, so renaming one cuts
    // the field off from its stored value.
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
    v("tuning", tuning);
}

const InvokeTable* Player::GetInvokeTable() const {
    // Built once and shared by all players. The names have to match the strings given to Invoke,
    // both here and in LaunchSequence::Fire.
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
