/*
 * Stores the pointer and list positions at a press and, until the release, places the list from
 * those two values each frame, so rounding does not add up.
 */
#include "game/ui/skin_manager.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/input/input.h"

using namespace wm;

void SkinManager::Awake() {
    if (Transform* t = skinSelectParent.Get()) initialSkinSelectParentPosX = t->position().x;
}

void SkinManager::Update() {
    Transform* list = skinSelectParent.Get();
    if (Input::GetMouseButtonDown(0)) {
        isDragging = true;
        initialMousePosX = Input::mousePosition().x;
        if (list) dragStartPos = list->position();
    }
    if (isDragging && list) {
        // Pressed at 500 with the list at 900, a pointer at 450 puts it at 850.
        float x = Input::mousePosition().x - initialMousePosX + dragStartPos.x;
        x = std::min(x, initialSkinSelectParentPosX);
        list->SetPosition({x, dragStartPos.y, dragStartPos.z});
        // The right bound is in world x, the left one in local x, so the local position is read
        // back after the move.
        Vector3 local = list->localPosition();
        if (local.x < leftLimit) list->SetLocalPosition({leftLimit, local.y, local.z});
    }
    if (Input::GetMouseButtonUp(0)) isDragging = false;
}

void SkinManager::VisitFields(FieldVisitor& v) {
    v("skinSelectParent", skinSelectParent);
    v("dragStartPos", dragStartPos);
    v("initialMousePosX", initialMousePosX);
    v("isDragging", isDragging);
}
