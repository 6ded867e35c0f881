/*
 * Turns the bytes of a WAV or Ogg Vorbis file into a clip of interleaved 16-bit samples held
 * wholly in memory. Loading from disk reads the file and passes its bytes to the decode step,
 * which picks a decoder by the leading signature and hands the result to the one function that
 * builds a clip. Both decoders apply the same limits on channels, rate and length, and they write
 * their outputs only on success. Failures come back as a null clip with an error text.
 */
#include "engine/audio/audio_clip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "engine/audio/audio_internal.h"

namespace wm {

namespace {

// Decoding whole files into memory: anything longer is a mistake in the content, not a sound.
constexpr double kMaxSeconds = 30 * 60;
constexpr int kMaxFrequency = 384000;

// The top byte is widened before the shift because a value of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// NaN has to be caught first, since clamp would let it through to lround. Scaling is symmetric:
// 1.0 gives 32767, -1.0 gives -32767, and 0.5 gives 16384.
int16_t FromFloat(double v) {
    if (!(v == v)) return 0;  // NaN
    return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// The decoders call this twice: first with a frame count of 1 to vet only channels and rate, then
// with the real count. The rate test must stay ahead of the length test, which divides by the
// rate.
bool CheckShape(int channels, int frequency, size_t frames, std::string& error) {
    if (channels < 1 || channels > 2) {
        error = "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)";
        return false;
    }
    if (frequency < 1 || frequency > kMaxFrequency) {
        error = "unsupported sample rate " + std::to_string(frequency);
        return false;
    }
    if (frames == 0) {
        error = "no samples";
        return false;
    }
    if (double(frames) / frequency > kMaxSeconds) {
        error = "too long to decode into memory";
        return false;
    }
    return true;
}

struct WavFormat {
    int tag = 0;  // 1 integer PCM, 3 float
    int channels = 0;
    int frequency = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Walks the chunks first and converts afterwards, so the format chunk may come before or after the
// data chunk.
bool DecodeWav(std::span<const uint8_t> b, int& channels, int& frequency, std::vector<int16_t>& out,
               std::string& error) {
    if (b.size() < 12) {
        error = "truncated WAV header";
        return false;
    }
    WavFormat fmt;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    // Chunks start after "RIFF", a 4-byte size and "WAVE". That overall size is not consulted; the
    // span's length is the bound.
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint8_t* chunk = b.data() + at;
        // A chunk that claims more than the file holds is cut to what is there.
        size_t size = std::min<size_t>(ReadU32(chunk + 4), b.size() - at - 8);
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "WAV format chunk too short";
                return false;
            }
            fmt.tag = ReadU16(body);
            fmt.channels = ReadU16(body + 2);
            // Clamped to one above the limit so that a huge unsigned rate cannot turn negative as
            // an int, yet still fails CheckShape.
            fmt.frequency = int(std::min<uint32_t>(ReadU32(body + 4), kMaxFrequency + 1));
            fmt.blockAlign = ReadU16(body + 12);
            fmt.bits = ReadU16(body + 14);
            if (fmt.tag == 0xFFFE) {
                if (size < 40) {
                    error = "WAV extensible format chunk too short";
                    return false;
                }
                fmt.tag = ReadU16(body + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
            // The first data chunk wins, whereas a repeated format chunk replaces the earlier one.
            data = body;
            dataSize = size;
        }
        // RIFF pads chunks to an even length: a 5-byte body advances 8 + 5 + 1 = 14. The pad may
        // carry the offset one past the end, which the loop condition handles.
        at += 8 + size + (size & 1);
    }
    if (!haveFormat) {
        error = "WAV file without a format chunk";
        return false;
    }
    if (!data) {
        error = "WAV file without a data chunk";
        return false;
    }
    const bool isFloat = fmt.tag == 3 && (fmt.bits == 32 || fmt.bits == 64);
    const bool isInt =
        fmt.tag == 1 && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    if (!isFloat && !isInt) {
        error = "unsupported WAV encoding (format " + std::to_string(fmt.tag) + ", " +
                std::to_string(fmt.bits) + " bits)";
        return false;
    }
    const int bytesPerSample = fmt.bits / 8;
    // Guarantees at least one channel, so the block size matched below is nonzero and can be
    // divided by.
    if (!CheckShape(fmt.channels, fmt.frequency, 1, error)) return false;
    // Samples must be tightly packed, because the conversion loop steps by sample size alone.
    // Stereo 24-bit needs 2 * 3 = 6.
    if (fmt.blockAlign != fmt.channels * bytesPerSample) {
        error = "inconsistent WAV block size";
        return false;
    }
    // Rounds down, dropping an incomplete last frame: 1001 bytes of 4-byte frames give 250.
    const size_t frames = dataSize / size_t(fmt.blockAlign);
    if (!CheckShape(fmt.channels, fmt.frequency, frames, error)) return false;

    channels = fmt.channels;
    frequency = fmt.frequency;
    const size_t count = frames * size_t(channels);
    out.resize(count);
    const uint8_t* p = data;
    for (size_t i = 0; i < count; ++i, p += bytesPerSample) {
        if (isFloat) {
            double v;
            // Copied rather than cast, as the sample may lie at an unaligned address.
            if (fmt.bits == 32) {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
            out[i] = FromFloat(v);
        } else if (fmt.bits == 8) {
            // 8-bit WAV is unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            out[i] = int16_t((int(p[0]) - 128) << 8);
        } else {
            // Keep the top 16 bits of a little-endian signed sample.
            out[i] = int16_t(ReadU16(p + bytesPerSample - 2));
        }
    }
    return true;
}

// libvorbisfile reads through these callbacks straight from memory.
struct MemoryStream {
    // A view, not a copy: the caller's bytes must outlive the decoding. The position below never
    // passes its end, which keeps the subtraction in StreamRead from wrapping.
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// Follows fread: returns the number of whole items copied, and 0 at the end.
size_t StreamRead(void* out, size_t size, size_t count, void* source) {
    auto& m = *static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    size_t n = std::min(count, (m.bytes.size() - m.at) / size);
    std::memcpy(out, m.bytes.data() + m.at, n * size);
    m.at += n * size;
    return n;
}

// Follows fseek: 0 on success, -1 with the position unchanged when the target is out of range.
// Seeking exactly to the end is allowed.
int StreamSeek(void* source, ogg_int64_t offset, int whence) {
    auto& m = *static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(m.at)
                                            : ogg_int64_t(m.bytes.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(m.bytes.size())) return -1;
    m.at = size_t(to);
    return 0;
}

long StreamTell(void* source) {
    return long(static_cast<MemoryStream*>(source)->at);
}

bool DecodeOgg(std::span<const uint8_t> b, int& channels, int& frequency, std::vector<int16_t>& out,
               std::string& error) {
    MemoryStream stream{b};
    OggVorbis_File vf;
    // No close callback, since the stream is a local that owns nothing.
    const ov_callbacks callbacks{StreamRead, StreamSeek, nullptr, StreamTell};
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) {
        error = "damaged Ogg Vorbis stream";
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const int ch = info ? info->channels : 0;
    const int rate = info ? int(info->rate) : 0;
    // Once the open has succeeded, each way out has to pass through ov_clear to free the decoder's
    // state.
    if (!CheckShape(ch, rate, 1, error)) {
        ov_clear(&vf);
        return false;
    }
    // Collected locally so that the caller's vector stays untouched if a later part of the stream
    // fails.
    std::vector<int16_t> decoded;
    char chunk[16384];
    bool ok = true;
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples and returns a byte count, 0 at the end,
        // or a negative code.
        long n = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section);
        if (n == 0) break;
        if (n == OV_HOLE) continue;  // a gap in the stream: go on with what follows
        if (n < 0) {
            error = "damaged Ogg Vorbis stream";
            ok = false;
            break;
        }
        // A later section may change the layout; one clip has one.
        const vorbis_info* now = ov_info(&vf, -1);
        if (!now || now->channels != ch || int(now->rate) != rate) {
            error = "Ogg Vorbis stream changes its channels or rate";
            ok = false;
            break;
        }
        size_t samples = size_t(n) / sizeof(int16_t);
        size_t old = decoded.size();
        decoded.resize(old + samples);
        std::memcpy(decoded.data() + old, chunk, samples * sizeof(int16_t));
        // Tested after every chunk so that an overlong stream stops early instead of filling
        // memory first.
        if (double(decoded.size() / size_t(ch)) / rate > kMaxSeconds) {
            error = "too long to decode into memory";
            ok = false;
            break;
        }
    }
    ov_clear(&vf);
    decoded.resize(decoded.size() - decoded.size() % size_t(ch));
    // Also rejects a stream that opened properly but produced no samples.
    if (ok) ok = CheckShape(ch, rate, decoded.size() / size_t(ch), error);
    if (!ok) return false;
    channels = ch;
    frequency = rate;
    out = std::move(decoded);
    return true;
}

}  // namespace

// The samples and other members still exist during this call, as they are destroyed only after the
// destructor's body.
AudioClip::~AudioClip() {
    detail::ReleaseClipBuffer(this);
}

// Goes by content, so a file extension plays no part. The clip is left unnamed; LoadFile fills the
// name in.
std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const uint8_t> bytes, std::string& error) {
    int channels = 0, frequency = 0;
    std::vector<int16_t> samples;
    bool ok;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        ok = DecodeWav(bytes, channels, frequency, samples, error);
    } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
        ok = DecodeOgg(bytes, channels, frequency, samples, error);
    } else {
        error = "not a WAV or Ogg Vorbis file";
        ok = false;
    }
    if (!ok) return nullptr;
    return Create({}, channels, frequency, std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    // Reads until nothing more comes, without asking for the size. End of file and a read error
    // both end the loop, so ferror tells them apart, and must do so before fclose.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto clip = Decode(bytes, error);
    if (!clip) {
        error = path + ": " + error;
        return nullptr;
    }
    // Drops the directory and last extension: "sfx/step.wav" is named "step".
    clip->name = std::filesystem::path(path).stem().string();
    return clip;
}

// Takes interleaved samples and reports bad arguments only by assert, so callers must meet these
// conditions themselves. Unlike the decoders, it accepts an empty sample list.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency,
                                             std::vector<int16_t> samples) {
    assert((channels == 1 || channels == 2) && "an audio clip is mono or stereo");
    assert(frequency > 0 && "an audio clip needs a positive sample rate");
    assert(samples.size() % size_t(channels) == 0 && "samples must fill whole frames");
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->data_ = std::move(samples);
    return clip;
}

}  // namespace wm
