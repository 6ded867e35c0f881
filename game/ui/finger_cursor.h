#pragma once
// A finger picture that follows the pointer and shows a tapping finger while the primary button
// is held; a key shows and hides it. Shows in recorded runs where the pointer was.

#include "engine/core/component.h"
#include "engine/input/input.h"
#include "engine/ui/graphic.h"

class FingerCursor final : public wm::Component {
public:
    wm::Ref<wm::RectTransform> _fingerRoot;
    wm::Ref<wm::Image> _cursorFinger;
    wm::Ref<wm::Image> _tapFinger;
    bool _enableOnAwake = true;
    wm::KeyCode _setEnableKey = wm::KeyCode::Space;
    bool _enabled = true;

    void SetTap(bool tap);

    void Awake() override;
    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
