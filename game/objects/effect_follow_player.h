#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

/// Carries a splash along with the character that made it: every fixed step the object moves by
/// `playerVelocity`. A splash without forward (z) speed stays where it is.
class EffectFollowPlayer final : public wm::Component {
public:
    /// Units per second; written directly by whoever makes the splash, or through SetVelocity.
    wm::Vector3 playerVelocity{0};

    /// Follows at 0.9 of `velocity`.
    void SetVelocity(const wm::Vector3& velocity) { playerVelocity = velocity * 0.9f; }

    void FixedUpdate() override;
};
