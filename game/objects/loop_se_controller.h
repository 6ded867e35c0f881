#pragma once
// One looping sound that plays only while something keeps asking for it. Callers renew it from
// fixed steps (`Keep`), which ramps the volume up at most once per distinct game time; the
// per-frame `ManualUpdate` ramps it down in every frame later than the last keep and stops the
// loop once it falls below the minimum. Plays through `Drumo::SoundManager::Instance()`; without
// a sound manager the volume still runs its course, silently. Main thread only.

#include <string>

#include "framework/sound/sound_manager.h"

class LoopSeController {
public:
    explicit LoopSeController(std::string name) : name(std::move(name)) {}

    /// Levels in dB; `attackTime` and `releaseTime` are the seconds to go between them.
    void Keep(float minVolume, float maxVolume, float attackTime, float releaseTime, float pitch);
    void ManualUpdate();

    const std::string& Name() const { return name; }
    /// Sound-manager channel of the loop (`SoundManager::NoChannel` when nothing played).
    int Id() const { return id; }
    float Volume() const { return volume; }
    bool Playing() const { return playing; }
    float LastKeepTime() const { return lastKeepTime; }

private:
    std::string name;
    int id = Drumo::SoundManager::NoChannel;
    float volume = 0;
    float lastKeepTime = 0;
    float minVolume = 0;
    float maxVolume = 0;
    float releaseTime = 0;
    bool playing = false;
};
