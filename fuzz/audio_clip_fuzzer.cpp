// Feeds arbitrary bytes to the WAV and Ogg decoders.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

// Mutes the log echo once, on the first input, then decodes the buffer straight from memory and
// reads the length only if a clip came back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        wm::Log::SetEcho(false);
        return true;
    }();
    (void)quiet;
    std::string error;
    auto clip = wm::AudioClip::Decode(std::span<const uint8_t>(data, size), error);
    if (clip) (void)clip->length();
    return 0;
}
