#include "game/character/gom.h"

#include <algorithm>

#include "engine/core/game_object.h"

using namespace wm;

void Gom::Update() {
    Transform* end = endPos.Get();
    if (!end) return;
    GameObject* target = endObject.Get();
    Transform* start = startPos.Get();
    Transform* thickness = scale.Get();
    if (!start || !thickness) {
        if (target) end->SetPosition(target->transform().position());
        return;
    }
    // Taken before the nodes are turned and scaled: they may have been folded to a point while
    // hidden, and the end may hang under the thickness node.
    Vector3 to = target ? target->transform().position() : end->position();
    Vector3 span = to - start->position();
    float d = Vec3::Magnitude(span);
    float s = 1.0f / std::max(d, 1.0f);
    // The least turn from last frame's direction: the tube's twist never jumps.
    if (d > 1e-5f)
        thickness->SetRotation(Quat::FromToRotation(thickness->forward(), span) *
                               thickness->rotation());
    thickness->SetLocalScale(Vector3(s, s, 1));
    if (!end->IsChildOf(thickness)) {
        end->SetRotation(thickness->rotation());
        end->SetLocalScale(Vector3(s, s, 1));
    }
    end->SetPosition(to);
}

void Gom::OnDisable() {
    if (Transform* thickness = scale.Get()) thickness->SetLocalScale(Vector3(0));
    Transform* end = endPos.Get();
    if (end && !end->IsChildOf(scale.Get())) end->SetLocalScale(Vector3(0));
}

void Gom::VisitFields(FieldVisitor& v) {
    v("startPos", startPos);
    v("endPos", endPos);
    v("scale", scale);
    v("endObject", endObject);
}
