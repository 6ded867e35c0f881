#pragma once
// The level as its player controller sees it: what the controller reports and asks while it
// plays. The game's Level provides it and hands itself over in Player::init.

#include "engine/core/component.h"

class PlayerLevel : public wm::Component {
public:
    /// Distance along the course over which the goal fades in.
    virtual float GoalAppearDistance() const = 0;
    /// Whether the level has a goal whose alpha the controller sets.
    virtual bool HasGoal() const = 0;
    virtual void SetGoalAlpha(float alpha) = 0;
    virtual int skinIndex() const = 0;

    virtual void Complete() = 0;
    virtual void Death() = 0;
    virtual void RemoveCamFollow() = 0;
    virtual void FreezeCameraPosition() = 0;

    virtual void ShowTutorial() = 0;
    virtual void HideTutorial(float hideSpeed) = 0;
    virtual void ShowMoveInTheAirTutorial() = 0;
    virtual void HideMoveInTheAirTutorial() = 0;
    virtual void OnMoveInTheAir() = 0;
    virtual void HideSKinButton() = 0;
    virtual void HideLevelText() = 0;
    virtual void DoFirstTap() = 0;
    virtual bool GetHasFirstTap() const = 0;
    virtual bool CheckHaShowSkinMenu() const = 0;
};
