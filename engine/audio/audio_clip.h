#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace wm {

/// Decoded sound: 16-bit PCM, mono or stereo, interleaved. Immutable once made, so clips may be
/// decoded on a worker thread and shared freely; the output buffer is made on first play.
class AudioClip final : public Asset {
public:
    ~AudioClip() override;

    /// WAV (integer PCM of 8, 16, 24 or 32 bits, or float) or Ogg Vorbis, mono or stereo,
    /// recognised by content. Null with `error` set when the bytes are not a playable sound.
    [[nodiscard]] static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes,
                                                           std::string& error);
    /// Reads and decodes a file; the clip is named after the file without its extension.
    /// Thread-safe.
    [[nodiscard]] static std::shared_ptr<AudioClip> LoadFile(const std::string& path,
                                                             std::string& error);
    /// A clip made at run time from interleaved samples (`channels` 1 or 2).
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency,
                                             std::vector<std::int16_t> samples);

    /// Seconds.
    float length() const { return frequency_ > 0 ? float(samples()) / float(frequency_) : 0.0f; }
    /// Sample frames (one sample per channel each).
    int samples() const { return channels_ > 0 ? int(data_.size() / size_t(channels_)) : 0; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    std::span<const std::int16_t> data() const { return data_; }

private:
    AudioClip() = default;
    int channels_ = 0;
    int frequency_ = 0;
    std::vector<std::int16_t> data_;
};

}  // namespace wm
