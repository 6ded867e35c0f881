/*
 * Each entry makes a fresh copy and keeps no reference to it, so nothing here can stop it later.
 */
#include "game/objects/fountain.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

using namespace wm;

void Fountain::OnTriggerEnter(Collider& other) {
    Instantiate(particle, &transform(), other.transform().position(), Quaternion(1, 0, 0, 0));
}

void Fountain::VisitFields(FieldVisitor& v) {
    v("particle", particle);
}
