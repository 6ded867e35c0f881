#pragma once
// Buttons: a click (press and release on the button) runs `onClick`, while the button and every
// canvas group above it are interactable. The target graphic is tinted by state.

#include "engine/core/event.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"

namespace wm {

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.784f, 0.784f, 0.784f, 1};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
    float colorMultiplier = 1;
    void VisitFields(FieldVisitor& v) {
        v("normalColor", normalColor);
        v("highlightedColor", highlightedColor);
        v("pressedColor", pressedColor);
        v("disabledColor", disabledColor);
        v("colorMultiplier", colorMultiplier);
    }
};

class Button final : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
public:
    Event<> onClick;
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // none: the Graphic on the same object
    ColorBlock colors;

    bool IsInteractable() const;
    /// The tint the target graphic has now.
    Color CurrentTint() const;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;
    const InvokeTable* GetInvokeTable() const override;

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;

    /// Runs onClick as a click would (when interactable).
    void Press();

private:
    void ApplyTint();
    bool hovered = false;
    bool pressed = false;
};

}  // namespace wm
