#pragma once
// The level-complete banner: pops its main image in and lets a halo grow and fade behind it.
// Reusable by any game of the services layer.

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

namespace Drumo::HyperCasual {

class LevelComplete final : public wm::Component {
public:
    bool autoUpdate = true;
    bool animationEnabled = true;
    float mainScaleSpeed = 16;
    float backScaleSpeed = 12;
    float backMaxScale = 1.2f;
    float backAlphaDecaySpeed = 4;
    wm::Ref<wm::Image> back;
    wm::Ref<wm::Image> main;

    void Show();
    /// Stops drawing both images; their scale and colour stay.
    void Hide();
    void SetEnableAnimation(bool enabled) { animationEnabled = enabled; }
    /// Exponential approach, so the curve does not depend on how `deltaTime` is cut up.
    void ManualUpdate(float deltaTime);

    void OnEnable() override;
    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    bool enabledOnce = false;
};

}  // namespace Drumo::HyperCasual
