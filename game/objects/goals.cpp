/*
 * The spacing is added to the scene positions: with an interval of 10, pieces 0, 1 and 2 shift by
 * 0, 10 and 20.
 */
#include "game/objects/goals.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

using namespace wm;

void Goals::Awake() {
    for (size_t i = 0; i < goalsList.size(); ++i) {
        GameObject* piece = goalsList[i].Get();
        // An empty slot still uses up its index.
        if (!piece) continue;
        Vector3 p = piece->transform().position();
        p.z += float(i) * float(goalInterval);
        piece->transform().SetPosition(p);
    }
}

void Goals::VisitFields(FieldVisitor& v) {
    v("goalsList", goalsList);
    v("goalInterval", goalInterval);
}
