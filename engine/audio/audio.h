#pragma once
// Public header of the audio facility: clips, voices and the output device.

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"

namespace wm {

/// Registers the clip loader (".wav", ".ogg") with Resources and the AudioSource component type.
void RegisterAudioTypes();

}  // namespace wm
