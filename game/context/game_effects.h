#pragma once
// What the game's components ask of the scene's effect service. EffectManager provides it; the
// components below the effect manager's library reach it through GameContext.

#include <memory>
#include <string_view>

#include "engine/assets/template.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"

class GameEffects {
public:
    /// Keeps the named loop playing for now; call it every fixed step while the sound is wanted.
    /// Levels in dB, times in seconds.
    virtual void KeepLoopSe(std::string_view name, float minVolume, float maxVolume,
                            float attackTime, float releaseTime, float pitch) = 0;
    /// A ready instance of `prefab` from its pool (one pool per template); the caller places and
    /// starts it. None for no template.
    virtual wm::ParticleSystem* GetEffectInstance(const std::shared_ptr<wm::Template>& prefab) = 0;
    /// A ready landing dust body from its pool, or none before the pool exists.
    virtual wm::Rigidbody* TakeGroundEffect() = 0;
    /// One shake from the service's impulse source; the cameras that listen shake.
    virtual void ShakeCamera() = 0;

protected:
    ~GameEffects() = default;
};
