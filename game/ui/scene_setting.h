#pragma once
// Staging in the 3D world rather than on the HUD: the tutorial hand serving two hints (first touch,
// and moving sideways in the air), an arrow that can sit next to the HUD's meter, a star, the
// sun's lighting moods and a container emptied at every level load.

#include <memory>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"

class MainUi;

class SceneSetting final : public wm::Component {
public:
    wm::Ref<wm::GameObject> arrow;
    /// Carries a SpriteRenderer and an Animator with a state "InTheAir".
    wm::Ref<wm::GameObject> tutorialHand;
    wm::Ref<wm::GameObject> star;
    wm::Ref<wm::GameObject> directionalLight;
    std::vector<std::shared_ptr<wm::Template>> moneyPrefabs;
    wm::Ref<wm::GameObject> moneyParent;
    float arrowDiffY = 0.145f;
    float arrowDiffZ = 1.6f;
    int scoreCount = 0;
    bool showingMoveInTheAirTutorial = false;
    wm::Vector3 tutorialHandPosition{0, 0, 0};
    wm::Ref<wm::RectTransform> moneyUiScreenRectTransform;

    /// Leaves a hand that is already showing (either hint) alone.
    void ShowTutorialHand();
    /// Leaves the in-the-air hint alone.
    void HideTutorialHand(float hideSpeed);
    /// Starts only while the hand is hidden, so it never interrupts the first-touch hint.
    void ShowMoveInTheAirTutorial();
    void HideMoveInTheAirTutorial();
    void DestroyAllMoney();
    void ActivateStar();
    void DeactivateStar();
    void SetStarPos();
    void SetBright();
    void SetSmallDark();
    void SetDark();
    void SetArrow(MainUi& mainUi);

    bool HasMovedInTheAir() const { return hasMovedInTheAir; }
    /// Once set it stays set: this component lives for the whole process.
    void SetHasMovedInTheAir(bool moved) { hasMovedInTheAir = moved; }
    /// The hand's back-and-forth tween of the in-the-air hint (inactive when none).
    wm::Tween handSwing() const { return swing; }

    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    void SetSun(wm::Vector3 eulerAngles, float intensity);
    bool hasMovedInTheAir = false;
    wm::Tween swing;
};
