/*
 * Sets up one pass from a level template, then relays between the player controller, the HUD and
 * the scene staging. Init stretches the course, builds the camera rig and then the character,
 * which is given the rig's cameras, and ends by starting the opening view. The view changes by
 * switching camera objects on and off while a short routine holds the brain's blend time. Winning
 * and losing only raise flags, which CoLevel polls once a frame. References are tested before use,
 * so a level missing its HUD, rig or goal skips the steps that need them.
 */
#include "game/flow/level.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/vcam/camera_brain.h"
#include "engine/vcam/virtual_camera.h"
#include "game/flow/main.h"
#include "game/objects/goal.h"
#include "game/player/player.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"

using namespace wm;

void Cam::VisitFields(FieldVisitor& v) {
    v("vCams", vCams);
    v("flyOverCam", flyOverCam);
    v("flyOverPosition", flyOverPosition);
    v("flyOverHold", flyOverHold);
    v("flyOverBlendTime", flyOverBlendTime);
    v("winCam", winCam);
    v("winPosition", winPosition);
    v("winBlendTime", winBlendTime);
}

namespace {

// A position past the end or an empty slot is skipped, so callers need not check how many cameras
// the rig has.
void SetActive(const std::vector<Ref<GameObject>>& cams, size_t i, bool on) {
    if (i < cams.size() && cams[i].Get()) cams[i]->SetActive(on);
}

void SetActive(const std::vector<Ref<GameObject>>& cams, CameraRole role, bool on) {
    SetActive(cams, static_cast<size_t>(role), on);
}

// None when there is no main camera or it carries no brain; callers must test the result.
CameraBrain* Brain() {
    Camera* c = Camera::main();
    return c ? c->GetComponent<CameraBrain>() : nullptr;
}

/// Puts a still camera at `local` in the goal's frame, aimed at `lookAt`, and switches it on.
void PlaceStill(GameObject& cam, const Transform& goal, const Vector3& local, Transform* lookAt) {
    cam.transform().SetPosition(goal.TransformPoint(local));
    if (auto* v = cam.GetComponent<VirtualCamera>()) {
        // Without a follow target the camera keeps the position just set. The damping is reset
        // after the move and the new aim, so that nothing of an earlier pose is carried into the
        // shot.
        v->follow = nullptr;
        v->lookAt = lookAt;
        v->ResetDamping();
    }
    // Switched on last, so that the camera is in place and aimed before it can take the view.
    cam.SetActive(true);
}

}  // namespace

// The order matters: the stretch moves playerRoot before the character's start is read from it,
// and the rig must exist before the character, which receives its cameras. The opening view comes
// after the follow camera is on, because it hands over to it.
void Level::Init(Drumo::FullScreenInputHandler* inputHandler, MainUi* ui, ::SceneSetting* setting,
                 const std::shared_ptr<Template>& playerPrefab) {
    const ::AbTests* ab = Main::AbTests();
    if (ab && ab->LevelStreachVersion() > 0) {
        objectsTransform = transform().Find("Objects");
        if (Transform* objects = objectsTransform.Get()) {
            // Objects and start are multiplied by the same factor: a start at local z 10 moves to
            // 13 as the objects grow by 1.3. Without an "Objects" child neither changes.
            objects->SetLocalScale(objects->localScale() * streachScale);
            if (Transform* root = playerRoot.Get())
                root->SetLocalPosition(root->localPosition() * streachScale);
        }
    }

    // Looked up once and kept. A goal object without the component leaves this none, and HasGoal
    // then answers false.
    goalComponent = goal.Get() ? goal->GetComponent<::Goal>() : nullptr;
    if (::Goal* g = goalComponent.Get()) g->Initialize();

    if (camPrefab) {
        if (GameObject* rig = Instantiate(*camPrefab)) {
            rig->transform().SetParent(camRoot.Get(), true);
            if (Cam* cam = rig->GetComponent<Cam>()) {
                this->rig = cam;
                // The level works on its own copy of the list. If no rig was made it stays empty,
                // and the camera methods below find nothing to switch.
                vCams = cam->vCams;
            }
        }
    }

    Transform* root = playerRoot.Get();
    // Without a playerRoot the character starts at the level's own position.
    Vector3 at = root ? root->position() : transform().position();
    if (playerPrefab) {
        if (GameObject* go = Instantiate(*playerPrefab, root, at, Quat::identity)) {
            playerGameObject = go;
            player = go->GetComponent<::Player>();
        }
    }
    // A missing Player is logged, not thrown, so Init runs on to its end and the caller sees a
    // started level.
    if (::Player* p = player.Get())
        p->init(this, inputHandler, vCams, goal.Get() ? &goal->transform() : nullptr);
    else
        Log::Error("Level: the player template has no Player");

    mainUi = ui;
    sceneSetting = setting;

    SetActive(vCams, CameraRole::Main, true);
    SetActive(vCams, CameraRole::Spare1, false);
    if (::Player* p = player.Get()) p->SetCameraParameter();
    // Called by name, so the method needs its entry in GetInvokeTable. It overwrites whatever
    // dampings the cameras have by then.
    Invoke("SetCameraParameters", 0.5f);
    StartFlyOver();
    Physics::gravity = Vector3(0, gravityY, 0);
    if (GameObject* g = goal.Get()) {
        g->SetActive(true);
        // The logged distance is along z only, after any stretch; without a playerRoot the start
        // counts as z 0.
        float rootZ = root ? root->position().z : 0;
        Log::Infof("ゴールまでの距離 : {}", g->transform().position().z - rootZ);
    }
}

void Level::StartFlyOver() {
    Cam* cams = rig.Get();
    GameObject* cam = cams ? cams->flyOverCam.Get() : nullptr;
    // Without the camera, a goal or a brain the level opens directly on the follow camera.
    if (!cam || !goal.Get() || !Brain()) return;
    // The view left at the last level's goal would fly through this level's goal to the start:
    // cut to a view of the goal from outside instead, and fly from there.
    StartRoutine(CoSwitchWithBlend(0));
    PlaceStill(*cam, goal->transform(), cams->flyOverPosition, &goal->transform());
    // With the default values the view holds for 0.3 seconds and then blends for 1.5, so the
    // follow camera has it fully after about 1.8 seconds.
    Invoke("EndFlyOver", cams->flyOverHold);
}

void Level::EndFlyOver() {
    Cam* cams = rig.Get();
    GameObject* cam = cams ? cams->flyOverCam.Get() : nullptr;
    // If the opening camera is already off there is no handover, and the blend time must not be
    // changed for some other switch.
    if (!cam || !cam->activeSelf()) return;
    StartRoutine(CoSwitchWithBlend(cams->flyOverBlendTime));
    // Switching this camera off is what starts the blend: the follow camera has been on since Init
    // and takes over.
    cam->SetActive(false);
}

Routine Level::CoSwitchWithBlend(float seconds) {
    // The brain reads its blend time when it settles, before the frame is drawn; afterwards the
    // time the player's cameras last set holds again, unless someone set another meanwhile.
    Ref<CameraBrain> brain = Brain();
    if (!brain) co_return;
    const float before = brain->defaultBlendTime;
    brain->defaultBlendTime = seconds;
    co_await WaitForEndOfFrame();
    // The reference is read again because the brain may be gone after the wait. Example: with 2
    // before and 0 requested, 2 comes back at the end of the frame; had other code set 0.5
    // meanwhile, the comparison fails and 0.5 stays.
    if (CameraBrain* b = brain.Get(); b && b->defaultBlendTime == seconds)
        b->defaultBlendTime = before;
}

// May be called repeatedly: the win camera is placed on the first call only. The flag is set even
// when there is no win camera, so the pass ends either way.
void Level::Complete() {
    if (!completed) {
        Cam* cams = rig.Get();
        GameObject* cam = cams ? cams->winCam.Get() : nullptr;
        ::Player* p = player.Get();
        if (cam && goal.Get() && p && p->target.Get()) {
            StartRoutine(CoSwitchWithBlend(cams->winBlendTime));
            PlaceStill(*cam, goal->transform(), cams->winPosition, &p->target->transform());
        }
    }
    completed = true;
}

Routine Level::CoLevel() {
    while (!dead && !completed) co_await NextFrame();
}

void Level::RemoveCamFollow() {
    // The test comes before the decrement, so three cameras are visited as 2, 1, 0 and an empty
    // list ends at once without the unsigned index wrapping.
    for (size_t i = vCams.size(); i-- > 0;) SetActive(vCams, i, false);
}

void Level::FreezeCameraPosition() {
    const size_t fall = static_cast<size_t>(CameraRole::Fall);
    GameObject* still = fall < vCams.size() ? vCams[fall].Get() : nullptr;
    if (!still) return;
    // Only the position is taken over; the still camera's rotation is left as it is. Without a
    // main camera it is switched on where it stands.
    if (Camera* c = Camera::main()) still->transform().SetPosition(c->transform().position());
    still->SetActive(true);
}

void Level::SetCameraParameters() {
    for (const Ref<GameObject>& cam : vCams) {
        if (!cam.Get()) continue;
        // Follow and aim parts are handled separately, so a camera with only one of them still
        // gets that one's values. The opening and win cameras are outside this list and keep
        // theirs.
        if (auto* body = cam->GetComponent<FollowBody>()) {
            body->xDamping = 0.05f;
            body->yDamping = 0.15f;
            body->zDamping = 0.2f;
        }
        if (auto* aim = cam->GetComponent<AimComposer>()) {
            aim->horizontalDamping = 20;
            aim->verticalDamping = 15;
        }
    }
}

void Level::ShowTutorial() {
    // Not behind the skin menu: the hand would show through its dimmed backdrop.
    if (CheckHaShowSkinMenu()) {
        // Returning alone would leave up a hand that was shown before the menu opened.
        if (sceneSetting.Get()) sceneSetting->HideTutorialHand(0);
        return;
    }
    if (mainUi.Get()) mainUi->ShowTutorial();
    if (sceneSetting.Get()) sceneSetting->ShowTutorialHand();
}

void Level::HideTutorial(float hideSpeed) {
    if (mainUi.Get()) mainUi->HideTutorial(hideSpeed);
    if (sceneSetting.Get()) sceneSetting->HideTutorialHand(hideSpeed);
}

void Level::ShowMoveInTheAirTutorial() {
    if (sceneSetting.Get()) sceneSetting->ShowMoveInTheAirTutorial();
}

void Level::HideMoveInTheAirTutorial() {
    if (sceneSetting.Get()) sceneSetting->HideMoveInTheAirTutorial();
}

void Level::OnMoveInTheAir() {
    if (sceneSetting.Get()) sceneSetting->SetHasMovedInTheAir(true);
}

void Level::ShowSkinButton() {
    if (mainUi.Get()) mainUi->ShowSkinButton();
}

void Level::HideSKinButton() {
    if (mainUi.Get()) mainUi->HideSkinButton();
}

void Level::HideLevelText() {
    // Level indices start at 0, so -1 can stand for no level.
    if (mainUi.Get()) mainUi->SetLevelText(-1);
}

void Level::DoFirstTap() {
    if (mainUi.Get()) mainUi->SetHasFirstTap(true);
}

bool Level::GetHasFirstTap() const {
    // Without a HUD the first tap counts as not made.
    return mainUi.Get() && mainUi->HasFirstTap();
}

bool Level::CheckHaShowSkinMenu() const {
    // The press that closed the menu this frame was the menu's, not a tap on the course.
    return mainUi.Get() && (mainUi->HasShowSkinMenu() || mainUi->ClosedSkinMenuThisFrame());
}

void Level::SetSkin(int index, bool isLoadSkin) {
    // Remembered even without a character, so skinIndex() answers with the latest choice.
    skin = index;
    if (player.Get()) player->SetSkin(index, isLoadSkin);
    // The menu is closed on this path whether the skin was picked or put on again by Main during a
    // load.
    if (mainUi.Get()) mainUi->HideSkinMenu();
}

void Level::HideSkin(int index) {
    if (!player.Get()) return;
    const auto& skins = player->skinList;
    // Main passes the previously worn index here before it sets the new one; an index outside the
    // list or an empty slot hides nothing.
    if (index >= 0 && index < static_cast<int>(skins.size()) && skins[index].Get())
        skins[index]->SetActive(false);
}

void Level::VisitFields(FieldVisitor& v) {
    v("playerRoot", playerRoot);
    v("camRoot", camRoot);
    v("camPrefab", camPrefab);
    v("goal", goal);
    v("goalAppearDistance", goalAppearDistance);
}

const InvokeTable* Level::GetInvokeTable() const {
    // Built on the first call and shared by all levels. Invoke finds methods by these strings, so
    // "SetCameraParameters" and "EndFlyOver" must match the names used above.
    static const InvokeTable table =
        InvokeTable::Of<Level>({{"Complete", &Level::Complete},
                                {"Death", &Level::Death},
                                {"RemoveCamFollow", &Level::RemoveCamFollow},
                                {"FreezeCameraPosition", &Level::FreezeCameraPosition},
                                {"SetCameraParameters", &Level::SetCameraParameters},
                                {"EndFlyOver", &Level::EndFlyOver},
                                {"ShowTutorial", &Level::ShowTutorial},
                                {"ShowMoveInTheAirTutorial", &Level::ShowMoveInTheAirTutorial},
                                {"HideMoveInTheAirTutorial", &Level::HideMoveInTheAirTutorial},
                                {"OnMoveInTheAir", &Level::OnMoveInTheAir},
                                {"ShowSkinButton", &Level::ShowSkinButton},
                                {"HideSKinButton", &Level::HideSKinButton},
                                {"HideLevelText", &Level::HideLevelText},
                                {"DoFirstTap", &Level::DoFirstTap}});
    return &table;
}

Goal* Level::Goal() const {
    return goalComponent.Get();
}

void Level::SetGoalAlpha(float alpha) {
    // Does nothing when the level has no goal component or it has been destroyed.
    if (::Goal* g = Goal()) g->SetAlpha(alpha);
}
