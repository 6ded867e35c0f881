/*
 * Scales a trail's start alpha by its body's speed on each update; Initialize must come first,
 * because Update does nothing without a body.
 */
#include "game/character/contrail.h"

#include <algorithm>

void Contrail::Initialize(wm::Rigidbody* rigidbody) {
    this->rigidbody = rigidbody;
    if (trailRenderer) defaultAlpha = trailRenderer->startColor.a;
}

void Contrail::Update() {
    if (!rigidbody || !trailRenderer) return;
    float s = wm::Vec3::Magnitude(rigidbody->velocity());
    // With limits 10 and 30, speed 15 gives 0.25; equal limits give 0 instead of dividing by zero.
    float t =
        minSpeed == maxSpeed ? 0 : std::clamp((s - minSpeed) / (maxSpeed - minSpeed), 0.0f, 1.0f);
    trailRenderer->startColor.a = defaultAlpha * t;
}

void Contrail::VisitFields(wm::FieldVisitor& v) {
    v("trailRenderer", trailRenderer);
    v("minSpeed", minSpeed);
    v("maxSpeed", maxSpeed);
}
