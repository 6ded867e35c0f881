#pragma once
// The HUD: level number, score and coin read-outs, the first-touch tutorial belt, the skin button
// and menu, the level reset button and the level-complete banner. It holds no game logic: the
// game loop and the level drive it.

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/graphic.h"
#include "game/ui/level_complete.h"

class MainUi final : public wm::Component {
public:
    wm::Ref<Drumo::HyperCasual::LevelComplete> levelComplete;
    wm::Ref<wm::GameObject> for_meter;
    /// The belt; it carries an Image and its first child is the tutorial text.
    wm::Ref<wm::GameObject> tutorial;
    wm::Ref<wm::Text> distance;
    wm::Ref<wm::Text> levelText;
    wm::Ref<wm::Text> scoreText;
    wm::Ref<wm::Text> moneyText;
    wm::Ref<wm::GameObject> skinButton;
    wm::Ref<wm::GameObject> skinMenu;
    wm::Ref<wm::GameObject> moneyUi;
    wm::Ref<wm::GameObject> levelResetButton;
    wm::Ref<wm::GameObject> tutorialChild;
    wm::Ref<wm::GameObject> tutorialChildMovie;
    float initBeltAlpha = 1;
    float initTextAlpha = 1;
    bool hasShowSkinMenu = false;
    int score = 0;

    /// Back to the designed alphas; a fade still running is not stopped and hides its object when
    /// it ends.
    /// Nothing while the skin menu is open: the belt would show through its backdrop.
    void ShowTutorial();
    /// Fades the belt and its text out over `hideSpeed` seconds, then deactivates each.
    void HideTutorial(float hideSpeed);
    void SetLevelText(int index);
    void SetScore(int index);
    void LoadScore(int score);
    void HideCoinUi();
    void DeleteMeterObject();
    wm::Vector3 GetMeterScreenPos() const;
    void UpdateDistance(int newDistance);
    void ShowSkinButton();
    /// Leaves the button alone while the skin menu is open.
    void HideSkinButton();
    /// Takes the tutorial belt down at once.
    void ShowSkinMenu();
    void HideSkinMenu();

    Drumo::HyperCasual::LevelComplete* LevelComplete() const { return levelComplete.Get(); }
    wm::Text* Distance() const { return distance.Get(); }
    bool HasFirstTap() const { return hasFirstTap; }
    void SetHasFirstTap(bool tapped) { hasFirstTap = tapped; }
    bool HasShowSkinMenu() const { return hasShowSkinMenu; }
    /// The skin menu was open earlier in this frame. A press and release that arrive in one frame
    /// pick a skin and close the menu before the player controller looks at the press; this
    /// keeps that press the menu's.
    bool ClosedSkinMenuThisFrame() const;

    void OnEnable() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    wm::Image* BeltImage() const;
    wm::Text* TutorialText() const;
    // Since the process started, not per level: lives as long as the HUD.
    bool hasFirstTap = false;
    bool enabledOnce = false;
    int64_t skinMenuClosedFrame = -1;
};
