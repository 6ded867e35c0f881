#include "game/character/hip.h"
void Hip::OnEnable() {}
void Hip::Update() {}
void Hip::OnTriggerEnter(wm::Collider&) {}
