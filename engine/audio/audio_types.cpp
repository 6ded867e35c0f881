/*
 * Connects audio to the engine's registries: .wav and .ogg resources load through
 * AudioClip::LoadFile, and AudioSource is registered as a component under its name.
 */
#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/core/registry.h"

namespace wm {

void RegisterAudioTypes() {
    Resources::RegisterLoader<AudioClip>(
        {".wav", ".ogg"},
        [](const std::string& fullPath, std::string& error) -> std::shared_ptr<Asset> {
            return AudioClip::LoadFile(fullPath, error);
        });
    TypeRegistry::Instance().RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace wm
