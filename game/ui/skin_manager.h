#pragma once
// Drags the skin menu's list sideways with the primary pointer while the menu is open: to the
// left only, never right of where the list started, and at most until its local x is
// `leftLimit`, which brings the third entry to the list's starting place.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_data.h"

class SkinManager final : public wm::Component,
                          public wm::IBeginDragHandler,
                          public wm::IDragHandler {
public:
    static constexpr float leftLimit = -1400;

    /// Released, the list glides to the card nearest the list's starting place: cards sit this
    /// far apart (the list's own spacing), and the glide lasts `settleTime` seconds.
    float cardSpacing = 700;
    float settleTime = 0.25f;

    /// The container that is dragged.
    wm::Ref<wm::Transform> skinSelectParent;
    wm::Vector3 dragStartPos{0};
    float initialMousePosX = 0;
    bool isDragging = false;
    /// World x of the container when the menu first became active.
    float initialSkinSelectParentPosX = 0;

    /// The glide after a release (inactive when none).
    wm::Tween settling() const { return settle; }

    void Awake() override;
    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

    // A press that turns into a drag of the list is no tap on the entry under it: being the
    // drag's receiver makes the event system withhold the entry's click.
    void OnBeginDrag(wm::PointerEventData&) override {}
    void OnDrag(wm::PointerEventData&) override {}

private:
    void Settle(wm::Transform& list);
    wm::Tween settle;
};
