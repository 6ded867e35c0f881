/*
 * Creates pools and loop sound controllers on first use and keeps them in maps for later calls.
 * Callers ask for a sound or an effect by name or template, while Update advances the sound
 * controllers every frame. Initialize must run first for landing dust and camera shake; the other
 * effects do not depend on it.
 */
#include "game/objects/effect_manager.h"

#include "engine/core/log.h"

void EffectManager::Initialize() {
    groundEffectPool.emplace(groundEffectPrefab, &transform());
    impulseSource = GetComponent<wm::CameraImpulseSource>();
    if (!impulseSource) wm::Log::Warning("EffectManager: no camera impulse source; no shake");
}

void EffectManager::KeepLoopSe(std::string_view name, float minVolume, float maxVolume,
                               float attackTime, float releaseTime, float pitch) {
    // The map's transparent comparison looks up the view directly, so a string is built only for a
    // new name.
    auto it = loopSeControllers.find(name);
    if (it == loopSeControllers.end())
        it =
            loopSeControllers.emplace(std::string(name), LoopSeController(std::string(name))).first;
    it->second.Keep(minVolume, maxVolume, attackTime, releaseTime, pitch);
}

wm::ParticleSystem* EffectManager::GetEffectInstance(const std::shared_ptr<wm::Template>& prefab) {
    if (!prefab) {
        wm::Log::Error("EffectManager.GetEffectInstance: no effect template");
        return nullptr;
    }
    // Pools are keyed by the template's instance id, so two templates never share one.
    int key = prefab->GetInstanceID();
    auto it = effectPools.find(key);
    if (it == effectPools.end())
        it = effectPools.emplace(key, GameObjectPool<wm::ParticleSystem>(prefab, &transform()))
                 .first;
    return it->second.Get();
}

void EffectManager::ShakeCamera() {
    if (impulseSource) impulseSource->GenerateImpulse();
}

const LoopSeController* EffectManager::FindLoopSe(std::string_view name) const {
    auto it = loopSeControllers.find(name);
    return it == loopSeControllers.end() ? nullptr : &it->second;
}

void EffectManager::Update() {
    // Covers controllers that nobody kept this frame as well, since none is ever removed from the
    // map.
    for (auto& [name, controller] : loopSeControllers) controller.ManualUpdate();
}

void EffectManager::VisitFields(wm::FieldVisitor& v) {
    v("groundEffectPrefab", groundEffectPrefab);
    v("trajectory", trajectory);
}
