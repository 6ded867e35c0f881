#include "game/character/gom.h"
void Gom::Update() {}
void Gom::VisitFields(wm::FieldVisitor&) {}
