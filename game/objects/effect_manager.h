#pragma once
// The scene's effect service: pooled landing dust, one pool per burst-effect template, looping
// sounds kept alive by repeated calls, and camera shake. Main owns the one manager, calls
// Initialize at start and hands it out; it lives across levels, and so do its pools. Main thread
// only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/template.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/vcam/camera_impulse.h"
#include "game/context/game_effects.h"
#include "game/objects/game_object_pool.h"
#include "game/objects/loop_se_controller.h"
#include "game/objects/trajectory.h"

class EffectManager final : public wm::Component, public GameEffects {
public:
    // Scene-set fields.
    /// Dust for hard landings: a particle effect on a rigid body.
    std::shared_ptr<wm::Template> groundEffectPrefab;
    wm::Ref<::Trajectory> trajectory;

    /// Makes the dust pool under this object and takes this object's camera impulse source.
    void Initialize();

    /// None before Initialize.
    GameObjectPool<wm::Rigidbody>* GroundEffectPool() {
        return groundEffectPool ? &*groundEffectPool : nullptr;
    }
    wm::Rigidbody* TakeGroundEffect() override {
        return groundEffectPool ? groundEffectPool->Get() : nullptr;
    }
    ::Trajectory* Trajectory() const { return trajectory.Get(); }

    /// Keeps the named loop playing for now; call it every fixed step while the sound is wanted.
    /// Levels in dB, times in seconds.
    void KeepLoopSe(std::string_view name, float minVolume, float maxVolume, float attackTime,
                    float releaseTime, float pitch) override;
    /// A ready instance of `prefab` from its pool (one pool per template); the caller places and
    /// starts it. None for no template.
    wm::ParticleSystem* GetEffectInstance(const std::shared_ptr<wm::Template>& prefab) override;
    /// One shake from this object's impulse source; the cameras that listen shake.
    void ShakeCamera() override;

    /// The controller of a loop sound that has been kept, or none.
    const LoopSeController* FindLoopSe(std::string_view name) const;
    size_t effectPoolCount() const { return effectPools.size(); }

    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

private:
    wm::Ref<wm::CameraImpulseSource> impulseSource;
    std::map<int, GameObjectPool<wm::ParticleSystem>> effectPools;
    std::map<std::string, LoopSeController, std::less<>> loopSeControllers;
    std::optional<GameObjectPool<wm::Rigidbody>> groundEffectPool;
};
