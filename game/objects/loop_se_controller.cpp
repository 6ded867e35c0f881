/*
 * Keep and ManualUpdate move the same volume in opposite directions, and lastKeepTime decides
 * which of them may act: a keep stamps the current game time, and the update does nothing until
 * time has passed that stamp.
 */
#include "game/objects/loop_se_controller.h"

#include <algorithm>

#include "engine/core/time.h"

namespace {
Drumo::SoundManager* Sound() {
    return Drumo::SoundManager::Instance();
}
}  // namespace

void LoopSeController::Keep(float minVolume, float maxVolume, float attackTime, float releaseTime,
                            float pitch) {
    this->minVolume = minVolume;
    this->maxVolume = maxVolume;
    this->releaseTime = releaseTime;
    // A keep during the release finds the loop still playing, so the volume climbs again from
    // where it is and the sound does not restart.
    if (!playing) {
        playing = true;
        volume = minVolume;
        id = Sound() ? Sound()->PlaySe(name, volume, true, true, 1, 0, false)
                     : Drumo::SoundManager::NoChannel;
    }
    if (Sound()) Sound()->SetSePitch(id, pitch);
    if (lastKeepTime < wm::Time::time) {
        lastKeepTime = wm::Time::time;
        // From -30 to 5 dB with an attack of 0.1 s, a step of 0.02 s adds 7 dB, so five steps
        // reach the top.
        if (volume < maxVolume) {
            // No attack time means at once (and never a NaN from 0 / 0).
            volume =
                attackTime > 0
                    ? std::min(volume + (maxVolume - minVolume) * wm::Time::deltaTime / attackTime,
                               maxVolume)
                    : maxVolume;
            if (Sound()) Sound()->SetSeVolume(id, volume);
        }
    }
}

void LoopSeController::ManualUpdate() {
    if (!playing || !(lastKeepTime < wm::Time::time)) return;
    // No release time means the loop ends in the first frame without a keep.
    volume = releaseTime > 0 ? volume + (minVolume - maxVolume) * wm::Time::deltaTime / releaseTime
                             : minVolume - 1;
    // A volume exactly at the minimum plays on, which is why the branch without a release goes one
    // below it.
    if (volume < minVolume) {
        playing = false;
        if (Sound()) Sound()->StopSe(id, 0);
    } else if (Sound()) {
        Sound()->SetSeVolume(id, volume);
    }
}
