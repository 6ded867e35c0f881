/*
 * Polls the pointer in Update to move the list. A press records where the pointer and the list
 * stand, held frames place the list relative to that pair, and the release passes it to Settle,
 * which glides it to a card. A press also ends a glide still running, so that tween and finger
 * never move the list together.
 */
#include "game/ui/skin_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"

using namespace wm;

void SkinManager::Awake() {
    if (Transform* t = skinSelectParent.Get()) initialSkinSelectParentPosX = t->position().x;
}

void SkinManager::Update() {
    Transform* list = skinSelectParent.Get();
    if (Input::GetMouseButtonDown(0)) {
        settle.Kill();
        isDragging = true;
        initialMousePosX = Input::mousePosition().x;
        if (list) dragStartPos = list->position();
    }
    if (isDragging && list) {
        float x = Input::mousePosition().x - initialMousePosX + dragStartPos.x;
        // The right limit is a world x, while the left one below is a local x.
        x = std::min(x, initialSkinSelectParentPosX);
        list->SetPosition({x, dragStartPos.y, dragStartPos.z});
        Vector3 local = list->localPosition();
        if (local.x < leftLimit) list->SetLocalPosition({leftLimit, local.y, local.z});
    }
    if (Input::GetMouseButtonUp(0)) {
        if (isDragging && list) Settle(*list);
        isDragging = false;
    }
}

void SkinManager::Settle(Transform& list) {
    if (cardSpacing <= 0) return;
    float x = list.localPosition().x;
    // With spacing 700 the last card is floor(1400 / 700) = 2; a list let go at -900 rounds 1.29
    // to card 1 and goes to -700.
    float card = std::clamp(std::round(-x / cardSpacing), 0.0f, std::floor(-leftLimit / cardSpacing));
    float target = -card * cardSpacing;
    if (std::abs(target - x) < 0.5f) {
        list.SetLocalPosition({target, list.localPosition().y, list.localPosition().z});
        return;
    }
    settle = Tweens::LocalMoveX(list, target, settleTime)
                 .SetEase(Ease::OutQuad)
                 .SetLink(&gameObject(), LinkBehaviour::KillOnDisable);
}

void SkinManager::VisitFields(FieldVisitor& v) {
    v("skinSelectParent", skinSelectParent);
    v("dragStartPos", dragStartPos);
    v("initialMousePosX", initialMousePosX);
    v("isDragging", isDragging);
    v("cardSpacing", cardSpacing);
    v("settleTime", settleTime);
}
