/*
 * Each frame puts the band's end on its target, then derives the width from the distance between
 * both ends.
 */
#include "game/character/gom.h"

#include <algorithm>

#include "engine/core/game_object.h"

using namespace wm;

void Gom::Update() {
    Transform* end = endPos.Get();
    if (!end) return;
    if (GameObject* target = endObject.Get()) end->SetPosition(target->transform().position());
    Transform* start = startPos.Get();
    Transform* thickness = scale.Get();
    if (!start || !thickness) return;
    float d = Vec3::Distance(start->position(), end->position());
    // A length of 4 gives 0.25; lengths up to 1 give 1, which also avoids dividing by zero.
    float s = 1.0f / std::max(d, 1.0f);
    thickness->SetLocalScale(Vector3(s, s, 1));
}

void Gom::VisitFields(FieldVisitor& v) {
    v("startPos", startPos);
    v("endPos", endPos);
    v("scale", scale);
    v("endObject", endObject);
}
