#pragma once
// The root of every level template and the hub of one pass of the game loop: builds the camera
// rig and the character, and relays what the player controller reports to the HUD and the scene
// staging. The loop waits on CoLevel, which ends once the level is won or lost.

#include <memory>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "game/player/player_level.h"

namespace Drumo {
class FullScreenInputHandler;
}
class Goal;
class MainUi;
class Player;
class SceneSetting;

/// On the root of the camera rig template: the rig's virtual follow cameras by role. Position 0
/// follows at start, 7 is the still camera of a fall; a rig holds at least 8.
/// Beside them two still cameras that the level places by its goal: one opens the level with a
/// view of the goal and hands over to the follow camera, one watches the win. Both stand outside
/// the goal's blocks, so that neither view opens inside them or looks at the character through
/// them. Placements are in the goal's frame.
class Cam final : public wm::Component {
public:
    std::vector<wm::Ref<wm::GameObject>> vCams;

    wm::Ref<wm::GameObject> flyOverCam;
    wm::Vector3 flyOverPosition{0, 24, -30};
    /// Seconds the opening view holds still, then seconds of its blend to the follow camera.
    float flyOverHold = 0.3f;
    float flyOverBlendTime = 1.5f;

    wm::Ref<wm::GameObject> winCam;
    wm::Vector3 winPosition{0, 24, -12};
    float winBlendTime = 0;

    void VisitFields(wm::FieldVisitor& v) override;
};

class Level final : public PlayerLevel {
public:
    /// Gravity of every level, from the first Init on.
    static constexpr float gravityY = -37.0f;
    /// Objects under this child are scaled by the stretch variant.
    static constexpr float streachScale = 1.3f;

    // Template-set fields.
    wm::Ref<wm::Transform> playerRoot;
    wm::Ref<wm::Transform> camRoot;
    std::shared_ptr<wm::Template> camPrefab;
    wm::Ref<wm::GameObject> goal;
    /// Distance along the course over which the goal fades in.
    float goalAppearDistance = 1500;

    // Set by Init.
    wm::Ref<MainUi> mainUi;
    wm::Ref<::Player> player;
    wm::Ref<wm::GameObject> playerGameObject;
    std::vector<wm::Ref<wm::GameObject>> vCams;
    wm::Ref<::SceneSetting> sceneSetting;
    wm::Ref<wm::Transform> objectsTransform;

    void Init(Drumo::FullScreenInputHandler* inputHandler, MainUi* mainUi,
              ::SceneSetting* sceneSetting, const std::shared_ptr<wm::Template>& playerPrefab);
    /// Ends in the first resumption that finds the level won or lost.
    wm::Routine CoLevel();

    ::Goal* Goal() const;
    float GoalAppearDistance() const override { return goalAppearDistance; }
    bool HasGoal() const override { return Goal() != nullptr; }
    void SetGoalAlpha(float alpha) override;
    bool Completed() const { return completed; }
    bool Dead() const { return dead; }
    /// Main's reset sets the flag directly.
    void SetDead(bool d) { dead = d; }
    int skinIndex() const override { return skin; }

    /// The first call also hands the view to the rig's win camera.
    void Complete() override;
    void Death() override { dead = true; }
    /// No virtual camera drives the view any more; the rendering camera stays put.
    void RemoveCamFollow() override;
    /// The still camera takes the rendering camera's place.
    void FreezeCameraPosition() override;
    /// The fixed dampings that every camera has from half a second into the level.
    void SetCameraParameters();
    /// The opening view of the goal blends over to the follow cameras.
    void EndFlyOver();

    void ShowTutorial() override;
    void HideTutorial(float hideSpeed) override;
    void ShowMoveInTheAirTutorial() override;
    void HideMoveInTheAirTutorial() override;
    void OnMoveInTheAir() override;
    void ShowSkinButton();
    void HideSKinButton() override;
    void HideLevelText() override;
    void DoFirstTap() override;
    bool GetHasFirstTap() const override;
    bool CheckHaShowSkinMenu() const override;
    void SetSkin(int index, bool isLoadSkin);
    void HideSkin(int index);

    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    void StartFlyOver();
    /// The next change of camera blends over `seconds`; later ones as before.
    wm::Routine CoSwitchWithBlend(float seconds);

    wm::Ref<Cam> rig;
    wm::Ref<::Goal> goalComponent;
    bool completed = false;
    bool dead = false;
    int skin = 0;
};
