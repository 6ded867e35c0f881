// The HUD from its shipped template: the tutorial belt's fades, the read-outs, the skin button and
// menu, and the level-complete banner's curve.

#include "game/ui/main_ui.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/tween.h"
#include "game/ui/level_complete.h"
#include "tests/game/ui/hud_fixture.h"

namespace hud_test {
namespace {

using namespace wm;
using Drumo::HyperCasual::LevelComplete;

// Drives the HUD and the level-complete banner through their public calls and compares alphas,
// texts, active flags and scales with figures worked out beforehand. The HUD tests load the
// shipped template anew each time, while the banner tests build a small object tree of their own.
// Time is moved on by Frames, in steps of 0.05 s, or by the banner's ManualUpdate, so a fade or a
// curve can be read at an exact moment.
class Hud : public HudScene {
protected:
    void SetUp() override {
        HudScene::SetUp();
        root = Load("Prefabs/UI/MainUi");
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // these pointers without checking them again.
        ASSERT_TRUE(root);
        ui = root->GetComponent<MainUi>();
        ASSERT_TRUE(ui);
        belt = ui->tutorial.Get();
        ASSERT_TRUE(belt);
        text = ui->tutorialChild.Get();
        ASSERT_TRUE(text) << "taken from the belt's first child at start-up";
    }
    // Returned by reference, so a colour read after Frames is the value the fade has just written,
    // even when the belt has been deactivated.
    Image& BeltImage() const { return *belt->GetComponent<Image>(); }
    Text& TutorialText() const { return *text->GetComponent<Text>(); }

    // Borrowed from the loaded scene, not owned. Hiding the tutorial only deactivates its objects,
    // which is why these stay usable after a fade has ended.
    GameObject* root = nullptr;
    MainUi* ui = nullptr;
    GameObject* belt = nullptr;
    GameObject* text = nullptr;
};

// The template designs the belt at alpha 0.6 and its text at 0.95.
constexpr float kBeltAlpha = 0.6f;
// Differs from the belt's alpha, so a fade that treated both objects with one shared value would
// fail the checks.
constexpr float kTextAlpha = 0.95f;

TEST_F(Hud, TemplateWiresEveryPieceAndReadsTheDesignedAlphas) {
    EXPECT_EQ(text->name, "TutorialText");
    EXPECT_FLOAT_EQ(ui->initBeltAlpha, kBeltAlpha);
    EXPECT_FLOAT_EQ(ui->initTextAlpha, kTextAlpha);
    // The list holds pointers to the fields, so each reference is tested in place.
    for (const Ref<GameObject>* r :
         {&ui->for_meter, &ui->skinButton, &ui->skinMenu, &ui->moneyUi, &ui->levelResetButton})
        EXPECT_TRUE(r->Get());
    for (const Ref<Text>* r : {&ui->distance, &ui->levelText, &ui->scoreText, &ui->moneyText})
        EXPECT_TRUE(r->Get());
    ASSERT_TRUE(ui->LevelComplete());
    // The banner hides by disabling its two images, whereas the skin menu below is hidden by
    // deactivating its whole object.
    EXPECT_FALSE(ui->LevelComplete()->main->enabled()) << "the banner starts hidden";
    EXPECT_FALSE(ui->LevelComplete()->back->enabled());
    EXPECT_FALSE(ui->skinMenu->activeSelf());
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(Hud, HideTutorialFadesBothOverItsDurationThenDeactivatesThem) {
    ui->ShowTutorial();
    ui->HideTutorial(0.5f);
    // Out-quad: at half time (5 frames of 0.05 s) 1 - 0.5^2 = 0.75 of the way down.
    Frames(5);
    // 0.6 * 0.25 = 0.15 for the belt and 0.95 * 0.25 = 0.2375 for the text: each fades from its
    // own designed alpha.
    EXPECT_NEAR(BeltImage().color.a, kBeltAlpha * 0.25f, 1e-4);
    EXPECT_NEAR(TutorialText().color.a, kTextAlpha * 0.25f, 1e-4);
    EXPECT_TRUE(belt->activeSelf());
    EXPECT_TRUE(text->activeSelf());
    Frames(4);
    EXPECT_TRUE(belt->activeSelf()) << "0.45 s of 0.5";
    // The tenth frame brings the time to 0.5 s, and the same update that ends the fade also
    // deactivates both objects.
    Frames(1);
    EXPECT_FALSE(belt->activeSelf());
    EXPECT_FALSE(text->activeSelf());
    // Compared without a tolerance: the fade has to land on zero itself, not merely close to it.
    EXPECT_EQ(BeltImage().color.a, 0);
}

TEST_F(Hud, ShowTutorialRestoresTheDesignedAlphasAndKeepsTheColours) {
    // Taken before the fade, so the comparison below covers red, green and blue as well as the
    // restored alpha.
    Color beltColour = BeltImage().color, textColour = TutorialText().color;
    ui->HideTutorial(0);
    Frames(1);
    ASSERT_FALSE(belt->activeSelf()) << "a zero fade ends at the next update";
    ASSERT_FALSE(text->activeSelf());
    ui->ShowTutorial();
    EXPECT_TRUE(belt->activeSelf());
    EXPECT_TRUE(text->activeSelf());
    EXPECT_EQ(BeltImage().color, beltColour);
    EXPECT_EQ(TutorialText().color, textColour);
}

TEST_F(Hud, ShowTutorialDoesNotCancelARunningFade) {
    ui->HideTutorial(0.5f);
    Frames(2);
    // After 0.1 s of 0.5 the out-quad fade has left 0.8^2 = 0.64 of the alpha, 0.384 for the belt.
    // This call puts 0.6 back, but the running tween overwrites it at its next update.
    ui->ShowTutorial();
    EXPECT_FLOAT_EQ(BeltImage().color.a, kBeltAlpha);
    // 2 + 8 frames make up the full 0.5 s, counted from the first HideTutorial: showing the belt
    // neither restarts nor stops the fade.
    Frames(8);
    EXPECT_FALSE(belt->activeSelf()) << "the fade ran to its end and hid the belt";
    EXPECT_FALSE(text->activeSelf());
    ui->ShowTutorial();
    EXPECT_TRUE(belt->activeSelf());
    EXPECT_FLOAT_EQ(BeltImage().color.a, kBeltAlpha);
    // A tween still alive from before would lower the alpha or hide the belt again within these
    // frames.
    Frames(3);
    EXPECT_TRUE(belt->activeSelf()) << "no fade left over";
}

TEST_F(Hud, ReadOutsFormatTheirNumbers) {
    struct Case {
        int value;
        const char* level;
        const char* distance;
    } cases[] = {
        {-1, "", "0m"},       {0, "Level 1", "0m"},    {1, "Level 2", "0m"},
        {7, "Level 8", "3m"}, {41, "Level 42", "20m"}, {-7, "", "0m"},
    };
    // The level text shows the value plus one and is empty below zero. The distance is half the
    // value, rounded down and held at zero: 7 gives 3m, 41 gives 20m, and -7 gives 0m, not -3m.
    for (const Case& c : cases) {
        ui->SetLevelText(c.value);
        ui->UpdateDistance(c.value);
        EXPECT_EQ(ui->levelText->text, c.level) << c.value;
        EXPECT_EQ(ui->distance->text, c.distance) << c.value;
    }
    // Filled first, so that the empty text afterwards proves SetScore(-1) cleared it.
    ui->scoreText->text = "12";
    ui->SetScore(-1);
    EXPECT_EQ(ui->scoreText->text, "");
    // Loading a score sets both the stored number and the coin counter's text.
    ui->LoadScore(305);
    EXPECT_EQ(ui->score, 305);
    EXPECT_EQ(ui->moneyText->text, "305");
}

TEST_F(Hud, SkinButtonStaysWhileTheMenuIsOpen) {
    ui->ShowSkinButton();
    // The template wires the skin button to ShowSkinMenu and the menu's close button back.
    ui->skinButton->GetComponent<Button>()->onClick.Invoke();
    EXPECT_TRUE(ui->HasShowSkinMenu());
    EXPECT_TRUE(ui->skinMenu->activeSelf());
    // With the menu open this call has no effect; the same call after the menu has closed does
    // hide the button.
    ui->HideSkinButton();
    EXPECT_TRUE(ui->skinButton->activeSelf());
    ui->skinMenu->transform()
        .Find("CloseButton")
        ->gameObject()
        .GetComponent<Button>()
        ->onClick.Invoke();
    EXPECT_FALSE(ui->HasShowSkinMenu());
    EXPECT_FALSE(ui->skinMenu->activeSelf());
    ui->HideSkinButton();
    EXPECT_FALSE(ui->skinButton->activeSelf());
}

TEST_F(Hud, MeterAndCoinCounterHide) {
    Vector3 meter = ui->for_meter->transform().position();
    // The meter's position is passed on with its z replaced by 0.
    Vector3 pos = ui->GetMeterScreenPos();
    EXPECT_EQ(pos, Vector3(meter.x, meter.y, 0));
    // Despite its name the call leaves the object in place: the reference can still be read below,
    // and only the active flag has changed.
    ui->DeleteMeterObject();
    ui->HideCoinUi();
    EXPECT_FALSE(ui->for_meter->activeSelf());
    EXPECT_FALSE(ui->moneyUi->activeSelf());
}

TEST_F(Hud, FirstTapIsKeptOnceSet) {
    EXPECT_FALSE(ui->HasFirstTap());
    ui->SetHasFirstTap(true);
    // Showing and hiding the tutorial must not reset the flag, so a full cycle runs between
    // setting it and reading it.
    ui->ShowTutorial();
    ui->HideTutorial(0);
    Frames(1);
    EXPECT_TRUE(ui->HasFirstTap());
}

// ---- the level-complete banner ----

class Banner : public HudScene {
protected:
    // Both images are children of the banner's object and are assigned while it is inactive, so
    // its first enable finds them and can hide them.
    void SetUp() override {
        HudScene::SetUp();
        GameObject* go = scene.CreateGameObject("LevelComplete");
        go->SetActive(false);  // as a template does: fields first, then the first enable
        mainImage = scene.CreateGameObject("Main", &go->transform())->AddComponent<Image>();
        backImage = scene.CreateGameObject("Back", &go->transform())->AddComponent<Image>();
        banner = go->AddComponent<LevelComplete>();
        banner->main = mainImage;
        banner->back = backImage;
        go->SetActive(true);
    }
    // Reads x alone. The curve test checks separately that y and z match it.
    static float ScaleOf(const Image& i) { return i.transform().localScale().x; }
    Image* mainImage = nullptr;
    Image* backImage = nullptr;
    LevelComplete* banner = nullptr;
};

// Each step must shrink the remaining gap by a factor that depends on its length alone. Two steps
// of 0.125 s leave e^-2 each, together e^-4, just as one step of 0.25 s does; a plain "gap times
// rate times dt" step would give a different scale for each row.
TEST_F(Banner, CurveIsTheSameHoweverTheTimeIsCut) {
    // 0.25 s with the defaults: main 1 - e^-4, halo 1.2 (1 - e^-3), halo alpha e^-1.
    const float mainScale = 0.9816844f, haloScale = 1.1402552f, haloAlpha = 0.3678794f;
    struct Case {
        int steps;
        float dt;
    } cases[] = {{1, 0.25f}, {2, 0.125f}, {5, 0.05f}, {25, 0.01f}};
    // Otherwise a frame could add its own time to that passed to ManualUpdate.
    banner->autoUpdate = false;
    for (const Case& c : cases) {
        // Show starts the curve again from scale 0, so one banner serves all the cases.
        banner->Show();
        ASSERT_EQ(ScaleOf(*mainImage), 0);
        for (int i = 0; i < c.steps; ++i) banner->ManualUpdate(c.dt);
        EXPECT_NEAR(ScaleOf(*mainImage), mainScale, 2e-5) << c.steps;
        EXPECT_NEAR(ScaleOf(*backImage), haloScale, 2e-5) << c.steps;
        EXPECT_NEAR(backImage->color.a, haloAlpha, 2e-5) << c.steps;
        EXPECT_EQ(mainImage->transform().localScale(), Vector3(ScaleOf(*mainImage)))
            << "uniform scale";
        EXPECT_EQ(mainImage->color, Color(1, 1, 1, 1));
    }
}

TEST_F(Banner, AdvancesByItselfEveryFrame) {
    banner->Show();
    Frames(5);  // 0.25 s
    EXPECT_NEAR(ScaleOf(*mainImage), 0.9816844f, 2e-5);
    EXPECT_NEAR(backImage->color.a, 0.3678794f, 2e-5);
    // Turned off in mid-curve: the scale then holds its value while frames go on passing.
    banner->autoUpdate = false;
    Frames(2);
    EXPECT_NEAR(ScaleOf(*mainImage), 0.9816844f, 2e-5);
}

TEST_F(Banner, StartsHiddenAndHideKeepsScaleAndColour) {
    EXPECT_FALSE(mainImage->enabled());
    EXPECT_FALSE(backImage->enabled());
    banner->Show();
    EXPECT_TRUE(mainImage->enabled());
    EXPECT_TRUE(backImage->enabled());
    Frames(2);
    // Read 0.1 s into the curve, while both values are still changing, so any further step after
    // Hide would show as a difference.
    float s = ScaleOf(*mainImage), a = backImage->color.a;
    banner->Hide();
    Frames(2);
    EXPECT_FALSE(mainImage->enabled());
    EXPECT_FALSE(backImage->enabled());
    EXPECT_EQ(ScaleOf(*mainImage), s) << "hidden, it stops animating";
    EXPECT_EQ(backImage->color.a, a);
}

TEST_F(Banner, WithoutAnimationShowsFullSizeAndNoHalo) {
    // A colour unlike white, so the check below can tell that Show resets it.
    backImage->color = {0.2f, 0.3f, 0.4f, 0.5f};
    banner->SetEnableAnimation(false);
    banner->Show();
    EXPECT_TRUE(mainImage->enabled());
    EXPECT_FALSE(backImage->enabled());
    EXPECT_EQ(ScaleOf(*mainImage), 1);
    EXPECT_EQ(backImage->color, Color(1, 1, 1, 1));
    // No particular halo scale is expected here, only that the following frames leave it alone.
    float backScale = ScaleOf(*backImage);
    Frames(3);
    EXPECT_EQ(ScaleOf(*mainImage), 1);
    EXPECT_EQ(ScaleOf(*backImage), backScale);
}

}  // namespace
}  // namespace hud_test
