#pragma once
// A ready-made on/off button for a settings screen. The owning screen polls `Clicked`, applies
// `IsOn` (for example through SystemService::SetEnableVibration) and calls `ResetClicked`.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/sprite.h"

namespace Drumo::HyperCasual {

class VibrationToggleButton final : public wm::Component {
public:
    wm::Ref<wm::Button> button;
    wm::Ref<wm::Image> icon;
    std::shared_ptr<wm::Sprite> onSprite;
    std::shared_ptr<wm::Sprite> offSprite;

    bool Clicked() const { return clicked; }
    bool IsOn() const { return isOn; }

    /// Hides the button's object when vibration is not supported.
    void ManualStart(bool supported, bool isOn);
    void OnClick();
    void ResetClicked() { clicked = false; }

    void OnDestroy() override;
    void VisitFields(wm::FieldVisitor& v) override;

private:
    void ShowState();

    bool clicked = false;
    bool isOn = false;
    wm::Ref<wm::Button> listenedButton;
    wm::ListenerId listener = 0;
};

void RegisterVibrationToggleButtonType();

}  // namespace Drumo::HyperCasual
