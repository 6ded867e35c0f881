/*
 * Updates the HUD's texts and shows or hides its parts when other code calls in, directly or by
 * name through the invoke table. OnEnable finds the tutorial text under the belt and records both
 * designed alphas, which ShowTutorial needs after a fade has taken them to zero. hasShowSkinMenu
 * ties the parts together: while it is set, the tutorial does not appear and the skin button is
 * not hidden. References that are not set are skipped, so a HUD lacking some parts still works.
 */
#include "game/ui/main_ui.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"

using namespace wm;

namespace {
void SetActive(const Ref<GameObject>& go, bool active) {
    if (GameObject* g = go.Get()) g->SetActive(active);
}
}  // namespace

Image* MainUi::BeltImage() const {
    GameObject* g = tutorial.Get();
    return g ? g->GetComponent<Image>() : nullptr;
}

Text* MainUi::TutorialText() const {
    GameObject* g = tutorialChild.Get();
    return g ? g->GetComponent<Text>() : nullptr;
}

void MainUi::OnEnable() {
    // The alphas are recorded once only. Enabling again after HideTutorial would otherwise store
    // the faded 0 as the designed value, and the tutorial would stay invisible.
    if (enabledOnce) return;
    enabledOnce = true;
    if (GameObject* belt = tutorial.Get(); belt && belt->transform().childCount() > 0)
        tutorialChild = &belt->transform().GetChild(0)->gameObject();
    if (Image* belt = BeltImage()) initBeltAlpha = belt->color.a;
    if (Text* text = TutorialText()) initTextAlpha = text->color.a;
}

void MainUi::ShowTutorial() {
    // The skin menu covers the course; its dimmed backdrop would let the belt show through.
    if (hasShowSkinMenu) return;
    // Restored before activation, because a finished HideTutorial leaves both alphas at 0.
    if (Image* belt = BeltImage()) belt->color.a = initBeltAlpha;
    if (Text* text = TutorialText()) text->color.a = initTextAlpha;
    SetActive(tutorial, true);
    SetActive(tutorialChild, true);
}

void MainUi::HideTutorial(float hideSpeed) {
    if (Image* belt = BeltImage()) {
        // The callback holds its own copy of the reference instead of this component, and
        // SetActive checks it when the fade ends, so the belt may be gone by then.
        Ref<GameObject> target = tutorial;
        Tweens::Fade(*belt, 0, hideSpeed).OnComplete([target] { SetActive(target, false); });
    }
    if (Text* text = TutorialText()) {
        Ref<GameObject> target = tutorialChild;
        Tweens::Fade(*text, 0, hideSpeed).OnComplete([target] { SetActive(target, false); });
    }
}

void MainUi::SetLevelText(int index) {
    // Levels count from 0 inside and from 1 on screen: index 0 reads "Level 1", and a negative
    // index clears the text. Widening before the addition keeps the largest int from overflowing.
    if (Text* t = levelText.Get()) t->text = index < 0 ? "" : "Level " + std::to_string(int64_t(index) + 1);
}

void MainUi::SetScore(int index) {
    // The game only ever clears the score; other values are not shown by this HUD.
    if (Text* t = scoreText.Get(); t && index < 0) t->text.clear();
}

void MainUi::LoadScore(int newScore) {
    score = newScore;
    if (Text* t = moneyText.Get()) t->text = std::to_string(score);
}

void MainUi::HideCoinUi() {
    SetActive(moneyUi, false);
}

void MainUi::DeleteMeterObject() {
    SetActive(for_meter, false);
}

// Passes the meter's x and y on as screen coordinates with z dropped. Without a meter the result
// is the origin, which callers cannot tell from a meter placed there.
Vector3 MainUi::GetMeterScreenPos() const {
    GameObject* meter = for_meter.Get();
    if (!meter) return {0, 0, 0};
    Vector3 p = meter->transform().position();
    return {p.x, p.y, 0};
}

void MainUi::UpdateDistance(int newDistance) {
    Text* t = distance.Get();
    if (!t) return;
    // Two distance units make one shown metre, and the division drops the rest: 7 reads "3m" and 1
    // reads "0m".
    t->text = newDistance <= 0 ? "0m" : std::to_string(newDistance / 2) + "m";
}

void MainUi::ShowSkinButton() {
    SetActive(skinButton, true);
}

void MainUi::HideSkinButton() {
    if (hasShowSkinMenu) return;
    SetActive(skinButton, false);
}

void MainUi::ShowSkinMenu() {
    // From here until HideSkinMenu, ShowTutorial and HideSkinButton do nothing.
    hasShowSkinMenu = true;
    SetActive(tutorial, false);
    SetActive(tutorialChild, false);
    SetActive(skinMenu, true);
}

void MainUi::HideSkinMenu() {
    // Stamped only when the menu was really open, so a needless call does not make
    // ClosedSkinMenuThisFrame claim a press for the menu.
    if (hasShowSkinMenu) skinMenuClosedFrame = Time::frameCount;
    hasShowSkinMenu = false;
    SetActive(skinMenu, false);
}

bool MainUi::ClosedSkinMenuThisFrame() const {
    return skinMenuClosedFrame == Time::frameCount;
}

// hasFirstTap, enabledOnce and skinMenuClosedFrame are left out: they are run-time state and not
// visited.
void MainUi::VisitFields(FieldVisitor& v) {
    v("levelComplete", levelComplete);
    v("for_meter", for_meter);
    v("tutorial", tutorial);
    v("distance", distance);
    v("levelText", levelText);
    v("scoreText", scoreText);
    v("moneyText", moneyText);
    v("skinButton", skinButton);
    v("skinMenu", skinMenu);
    v("moneyUi", moneyUi);
    v("levelResetButton", levelResetButton);
    v("tutorialChild", tutorialChild);
    v("tutorialChildMovie", tutorialChildMovie);
    v("initBeltAlpha", initBeltAlpha);
    v("initTextAlpha", initTextAlpha);
    v("hasShowSkinMenu", hasShowSkinMenu);
    v("score", score);
}

const InvokeTable* MainUi::GetInvokeTable() const {
    // Built on the first call and shared by all instances. Methods without arguments go in the
    // list, those taking one are added through With.
    static const InvokeTable table =
        InvokeTable::Of<MainUi>({{"ShowTutorial", &MainUi::ShowTutorial},
                                 {"HideCoinUi", &MainUi::HideCoinUi},
                                 {"DeleteMeterObject", &MainUi::DeleteMeterObject},
                                 {"ShowSkinButton", &MainUi::ShowSkinButton},
                                 {"HideSkinButton", &MainUi::HideSkinButton},
                                 {"ShowSkinMenu", &MainUi::ShowSkinMenu},
                                 {"HideSkinMenu", &MainUi::HideSkinMenu}})
            .With("HideTutorial", &MainUi::HideTutorial)
            .With("SetLevelText", &MainUi::SetLevelText);
    return &table;
}
