/*
 * Stages helpers in the 3D world: the tutorial hand, the arrow, the star, the sun and the money
 * container. The one hand serves two hints, and showingMoveInTheAirTutorial tells which of them
 * owns it, so that HideTutorialHand does not end the in-the-air hint. That hint saves the hand's
 * position, lowers and swings it, and its hide call fades it out and puts it back. Missing objects
 * make the methods return without effect.
 */
#include "game/ui/scene_setting.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "game/context/game_context.h"
#include "game/ui/main_ui.h"

using namespace wm;

void SceneSetting::ShowTutorialHand() {
    GameObject* hand = tutorialHand.Get();
    if (!hand || hand->activeSelf()) return;
    // A fade that hid the hand earlier left its alpha at 0, so it is restored before the hand
    // shows.
    if (auto* sprite = hand->GetComponent<SpriteRenderer>()) sprite->color.a = 1;
    hand->SetActive(true);
}

void SceneSetting::HideTutorialHand(float hideSpeed) {
    GameObject* hand = tutorialHand.Get();
    if (showingMoveInTheAirTutorial || !hand || !hand->activeSelf()) return;
    auto* sprite = hand->GetComponent<SpriteRenderer>();
    if (!sprite) {
        hand->SetActive(false);
        return;
    }
    // The callback checks its own reference when the fade ends, as the hand may have been
    // destroyed by then.
    Ref<GameObject> target = hand;
    Tweens::Fade(*sprite, 0, hideSpeed).OnComplete([target] {
        if (GameObject* h = target.Get()) h->SetActive(false);
    });
}

void SceneSetting::ShowMoveInTheAirTutorial() {
    // Without the game's A/B variables the hint is off (variant 0).
    int version = GameContext::AbTests() ? GameContext::AbTests()->MoveTutorialVersion() : 0;
    GameObject* hand = tutorialHand.Get();
    // A variant above 0 turns the hint on. It also needs a player who has not yet moved in the air
    // and a hand that is free.
    if (version <= 0 || hasMovedInTheAir || showingMoveInTheAirTutorial || !hand ||
        hand->activeSelf())
        return;
    showingMoveInTheAirTutorial = true;
    // Must be saved before the hand is moved, since HideMoveInTheAirTutorial returns it to this
    // place. A hand at y 1 is shown at 0.7 and goes back to 1.
    tutorialHandPosition = hand->transform().localPosition();
    Vector3 p = tutorialHandPosition;
    hand->transform().SetLocalPosition({p.x, p.y - 0.3f, p.z});
    ShowTutorialHand();
    if (auto* animator = hand->GetComponent<Animator>()) animator->Play("InTheAir");
    // Swings between local x -0.3 and 0.3, one second each way, until killed. The hand is already
    // active here, which matters because the link ends the tween when the hand is disabled.
    swing = Tweens::LocalMoveX(hand->transform(), 0.3f, 1)
                .From(-0.3f)
                .SetEase(Ease::InOutQuad)
                .SetLoops(-1, LoopType::Yoyo)
                .SetLink(hand, LinkBehaviour::KillOnDisable);
}

void SceneSetting::HideMoveInTheAirTutorial() {
    GameObject* hand = tutorialHand.Get();
    if (!showingMoveInTheAirTutorial || !hand || !hand->activeSelf()) return;
    // Cleared before the fade ends, so a second call returns early. A new hint cannot start during
    // the fade either, because the hand is still active.
    showingMoveInTheAirTutorial = false;
    Ref<GameObject> target = hand;
    Vector3 home = tutorialHandPosition;
    Tween loop = swing;
    // Shared by the immediate and the faded way out. It works on copies of the hand, position and
    // tween, so it does not depend on this component when the fade completes.
    auto putBack = [target, home, loop]() mutable {
        // Killed here, while the hand is still active: the link alone lets the swing come back
        // when the hand is shown again before the tweens' next update.
        loop.Kill();
        if (GameObject* h = target.Get()) {
            h->transform().SetLocalPosition(home);
            h->SetActive(false);
        }
    };
    auto* sprite = hand->GetComponent<SpriteRenderer>();
    if (!sprite) {
        putBack();
        return;
    }
    Tweens::Fade(*sprite, 0, 0.2f).OnComplete(putBack);
}

void SceneSetting::DestroyAllMoney() {
    GameObject* parent = moneyParent.Get();
    if (!parent) return;
    Transform& t = parent->transform();
    // Walking forward relies on Destroy leaving the child list unchanged during the loop. If
    // children left at once, the indices would shift: of three, the first and third would go and
    // the second would stay.
    for (int i = 0; i < t.childCount(); ++i) Destroy(&t.GetChild(i)->gameObject());
}

void SceneSetting::ActivateStar() {
    if (GameObject* s = star.Get()) s->SetActive(true);
}

void SceneSetting::DeactivateStar() {
    if (GameObject* s = star.Get()) s->SetActive(false);
}

void SceneSetting::SetStarPos() {
    if (GameObject* s = star.Get()) s->transform().SetPosition({0, -200, 3800});
}

// Turns the sun even when it carries no Light; only the intensity needs one.
void SceneSetting::SetSun(Vector3 eulerAngles, float intensity) {
    GameObject* sun = directionalLight.Get();
    if (!sun) return;
    sun->transform().SetEulerAngles(eulerAngles);
    if (auto* light = sun->GetComponent<Light>()) light->intensity = intensity;
}

void SceneSetting::SetBright() {
    SetSun({67.23801f, -34.761f, -5.156f}, 1);
}
// Has the same angles as SetBright and differs only in intensity, 0.9 against 1, whereas SetDark
// also turns the light.
void SceneSetting::SetSmallDark() {
    SetSun({67.23801f, -34.761f, -5.156f}, 0.9f);
}
void SceneSetting::SetDark() {
    SetSun({-8.339f, 30.942f, 28.752f}, 0.8f);
}

void SceneSetting::SetArrow(MainUi& mainUi) {
    GameObject* a = arrow.Get();
    Camera* camera = Camera::main();
    if (!a || !camera) return;
    Vector3 meter = mainUi.GetMeterScreenPos();
    // arrowDiffZ is the depth in front of the camera at which the meter's screen point becomes a
    // world point.
    Vector3 p = camera->ScreenToWorldPoint({meter.x, meter.y, arrowDiffZ});
    // The offset follows the camera's own up direction, so it shifts the arrow upwards on screen
    // however the camera is tilted.
    a->transform().SetPosition(p + camera->transform().up() * arrowDiffY);
}

void SceneSetting::VisitFields(FieldVisitor& v) {
    v("arrow", arrow);
    v("tutorialHand", tutorialHand);
    v("star", star);
    v("directionalLight", directionalLight);
    v("moneyPrefabs", moneyPrefabs);
    v("moneyParent", moneyParent);
    v("arrowDiffY", arrowDiffY);
    v("arrowDiffZ", arrowDiffZ);
    v("scoreCount", scoreCount);
    v("showingMoveInTheAirTutorial", showingMoveInTheAirTutorial);
    v("tutorialHandPosition", tutorialHandPosition);
    v("moneyUiScreenRectTransform", moneyUiScreenRectTransform);
}

const InvokeTable* SceneSetting::GetInvokeTable() const {
    // SetArrow is not in the table, as it needs a MainUi, so it cannot be called by name here.
    static const InvokeTable table =
        InvokeTable::Of<SceneSetting>(
            {{"ShowTutorialHand", &SceneSetting::ShowTutorialHand},
             {"ShowMoveInTheAirTutorial", &SceneSetting::ShowMoveInTheAirTutorial},
             {"HideMoveInTheAirTutorial", &SceneSetting::HideMoveInTheAirTutorial},
             {"DestroyAllMoney", &SceneSetting::DestroyAllMoney},
             {"ActivateStar", &SceneSetting::ActivateStar},
             {"DeactivateStar", &SceneSetting::DeactivateStar},
             {"SetStarPos", &SceneSetting::SetStarPos},
             {"SetBright", &SceneSetting::SetBright},
             {"SetSmallDark", &SceneSetting::SetSmallDark},
             {"SetDark", &SceneSetting::SetDark}})
            .With("HideTutorialHand", &SceneSetting::HideTutorialHand);
    return &table;
}
