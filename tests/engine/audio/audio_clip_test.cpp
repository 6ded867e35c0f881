/*
 * Checks that AudioClip turns WAV and Ogg Vorbis bytes into 16-bit samples and explains what it
 * refuses. The WAV input is built in memory: the Put helpers append little-endian fields,
 * FormatChunk and DataChunk make chunks from them, and Riff wraps the chunks in a file header. A
 * test can therefore leave out, shorten or falsify one part and leave the rest well formed. The
 * Ogg input comes from files in the test data directory, and Rms measures the loudness of the
 * decoded result.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first, as RIFF requires, whatever the byte order of the host: 0x1234
// becomes 34 12. Bits above the sixteenth are dropped.
void Put16(Bytes& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies four characters without a terminator, so the tag must have at least four; the space in
// "fmt " is part of it.
void PutTag(Bytes& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// The tests fill this by position, as in {3, 1, 8000, 32, true}, so reordering the fields would
// silently change the meaning of their cases.
struct WavShape {
    unsigned tag = 1;
    unsigned channels = 1;
    std::uint32_t rate = 8000;
    unsigned bits = 16;
    bool extensible = false;
    int blockAlign = -1;  // -1: consistent
};

Bytes FormatChunk(const WavShape& s) {
    Bytes b;
    // The block size is the bytes of one sample across all channels: 2 channels of 16 bits give 4.
    // An override of 0 is taken literally, which is how the bad block size case gets its zero.
    const unsigned align = s.blockAlign >= 0 ? unsigned(s.blockAlign) : s.channels * s.bits / 8;
    PutTag(b, "fmt ");
    // The extensible form adds a 2-byte extension size and the 22 bytes it announces to the basic
    // 16, which makes 40.
    Put32(b, s.extensible ? 40 : 16);
    Put16(b, s.extensible ? 0xFFFE : s.tag);
    Put16(b, s.channels);
    Put32(b, s.rate);
    Put32(b, s.rate * align);
    Put16(b, align);
    Put16(b, s.bits);
    if (s.extensible) {
        Put16(b, 22);
        Put16(b, s.bits);
        Put32(b, 0);
        // In the extensible form the real encoding tag moves here. It is the first two bytes of
        // the 16-byte subformat id, and the fourteen bytes below complete it.
        Put16(b, s.tag);
        const std::uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), guidRest, guidRest + 14);
    }
    return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    PutTag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of tag and size in front of
    // them. Chunks are joined as given, so an odd-sized one must bring its own padding byte.
    Put32(b, std::uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A claimed size of 0 means the true one. Any other value goes into the header while the payload
// stays as it is, which imitates a truncated file.
Bytes DataChunk(const Bytes& payload, std::uint32_t claimed = 0) {
    Bytes b;
    PutTag(b, "data");
    Put32(b, claimed ? claimed : std::uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Wav(const WavShape& s, const Bytes& payload) {
    return Riff({FormatChunk(s), DataChunk(payload)});
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        std::uint32_t bits;
        // Copying the bits into an integer lets Put32 write them low byte first, independent of
        // how the host stores a float.
        std::memcpy(&bits, &v, 4);
        Put32(b, bits);
    }
    return b;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives the root mean square of one channel on a scale where 1 is full. Samples are interleaved,
// so in a stereo clip channel 1 sits at indices 1, 3, 5 and so on. The clip must not be empty, or
// the division yields NaN.
double Rms(const wm::AudioClip& clip, int channel) {
    double sum = 0;
    auto d = clip.data();
    for (int i = 0; i < clip.samples(); ++i) {
        const double v = d[size_t(i * clip.channels() + channel)] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / clip.samples());
}

// Every encoding carries the same four values: 0, +1/2, -1/2 and full scale negative.
TEST(AudioClipDecode, ReadsEveryWavEncodingAsSixteenBit) {
    struct Case {
        const char* name;
        WavShape shape;
        Bytes payload;
        std::vector<std::int16_t> expected;
    };
    // 8-bit WAV is unsigned around 128, so 192 becomes (192 - 128) * 256 = 16384. The wider
    // integers keep their top 16 bits. Floats are expected at a scale of 32767, so 0.5 gives
    // 16383.5, rounded to 16384, and -1 gives -32767 rather than -32768. Values beyond full scale
    // are clamped first, so -7 ends up like -1.
    const std::vector<Case> cases = {
        {"pcm8", {1, 1, 8000, 8}, {128, 192, 64, 0}, {0, 16384, -16384, -32768}},
        {"pcm16",
         {1, 1, 8000, 16},
         {0, 0, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80},
         {0, 16384, -16384, -32768}},
        {"pcm24",
         {1, 1, 8000, 24},
         {0, 0, 0, 0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x80},
         {0, 16384, -16384, -32768}},
        {"pcm32",
         {1, 1, 8000, 32},
         {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0x80},
         {0, 16384, -16384, -32768}},
        {"float32", {3, 1, 8000, 32}, Floats({0, 0.5f, -0.5f, -1}), {0, 16384, -16384, -32767}},
        {"float32 beyond full scale",
         {3, 1, 8000, 32},
         Floats({0, 2, -0.5f, -7}),
         {0, 32767, -16384, -32767}},
        {"extensible float32",
         {3, 1, 8000, 32, true},
         Floats({0, 0.5f, -0.5f, -1}),
         {0, 16384, -16384, -32767}},
        {"extensible pcm16 stereo",
         {1, 2, 8000, 16, true},
         {0, 0, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80},
         {0, 16384, -16384, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto clip = wm::AudioClip::Decode(Wav(c.shape, c.payload), error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), int(c.shape.channels));
        EXPECT_EQ(clip->frequency(), 8000);
        // samples() counts per channel: the same four values make 4 samples in mono and 2 in
        // stereo.
        EXPECT_EQ(clip->samples(), 4 / int(c.shape.channels));
        EXPECT_FLOAT_EQ(clip->length(), clip->samples() / 8000.0f);
        EXPECT_EQ(std::vector<std::int16_t>(clip->data().begin(), clip->data().end()), c.expected);
    }
}

TEST(AudioClipDecode, ToleratesOtherChunksPaddingAndAnOverlongDataClaim) {
    Bytes list;
    PutTag(list, "LIST");
    // The size field leaves out the padding byte, so it says 3 while four bytes follow. A reader
    // that skipped just 3 would look for the format chunk one byte too early.
    Put32(list, 3);
    list.insert(list.end(), {'a', 'b', 'c', 0});  // odd size, padded
    // Six bytes are present while the header below claims a million; the decoder has to settle for
    // the three samples that exist.
    const Bytes samples = {1, 0, 2, 0, 3, 0};
    std::string error;
    auto clip = wm::AudioClip::Decode(
        Riff({list, FormatChunk({1, 1, 8000, 16}), DataChunk(samples, 1000000)}), error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(std::vector<std::int16_t>(clip->data().begin(), clip->data().end()),
              (std::vector<std::int16_t>{1, 2, 3}));
}

TEST(AudioClipDecode, RejectsWhatIsNotAPlayableSound) {
    const Bytes two = {0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        // A fragment that must occur in the message, so the wording around it may change without
        // breaking the test.
        const char* error;
    };
    // The malformed WAV cases spoil one property each, so the message can be tied to it. The short
    // format chunk, for example, declares 4 bytes and holds just the tag and the channel count.
    const std::vector<Case> cases = {
        {"empty", {}, "not a WAV or Ogg Vorbis file"},
        {"text",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         "not a WAV or Ogg Vorbis file"},
        {"no format", Riff({DataChunk(two)}), "without a format chunk"},
        {"no data", Riff({FormatChunk({1, 1, 8000, 16})}), "without a data chunk"},
        {"no samples", Wav({1, 1, 8000, 16}, {}), "no samples"},
        {"three channels", Wav({1, 3, 8000, 16}, Bytes(12)), "channel count 3"},
        {"no rate", Wav({1, 1, 0, 16}, two), "sample rate 0"},
        {"twelve bits", Wav({1, 1, 8000, 12}, two), "unsupported WAV encoding"},
        {"adpcm", Wav({2, 1, 8000, 4}, two), "unsupported WAV encoding"},
        {"bad block size", Wav({1, 1, 8000, 16, false, 0}, two), "inconsistent WAV block size"},
        {"short format", Riff({Bytes{'f', 'm', 't', ' ', 4, 0, 0, 0, 1, 0, 1, 0}, DataChunk(two)}),
         "format chunk too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(wm::AudioClip::Decode(c.bytes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(AudioClipDecode, DecodesOggVorbis) {
    // Half a second of a 440 Hz sine at half scale on the left, silence on the right.
    std::string error;
    auto clip = wm::AudioClip::LoadFile(WM_AUDIO_TEST_DATA "/tone_440_left.ogg", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name, "tone_440_left");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    // Half a second at 22050 Hz is 11025 samples, so the decoder must neither drop nor add any at
    // the ends.
    EXPECT_EQ(clip->samples(), 11025);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The ratio is taken in
    // decibels, and 0.5 dB allows roughly 6 percent for the lossy encoding.
    EXPECT_NEAR(20 * std::log10(Rms(*clip, 0) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
    EXPECT_LT(Rms(*clip, 1), 0.01);
}

TEST(AudioClipDecode, ReportsDamagedAndMissingFiles) {
    Bytes ogg = ReadFile(WM_AUDIO_TEST_DATA "/tone_440_left.ogg");
    ASSERT_GT(ogg.size(), 200u);
    // The start of the file survives, so it is still recognised as Ogg and must fail as damaged
    // rather than as an unknown format.
    ogg.resize(200);
    std::string error;
    EXPECT_FALSE(wm::AudioClip::Decode(ogg, error));
    EXPECT_EQ(error, "damaged Ogg Vorbis stream");

    // Streams whose headers are damaged in ways that once made a decoder leak or crash (found by
    // fuzzing); the sanitizers catch a return of either.
    for (const char* name : {"/damaged_setup.ogg", "/damaged_setup_crash.ogg"}) {
        // The string is shared by all the calls here. Without clearing it, an old message would
        // satisfy the check that a refusal gives a reason.
        error.clear();
        auto damaged = wm::AudioClip::Decode(ReadFile(std::string(WM_AUDIO_TEST_DATA) + name), error);
        // Either outcome is accepted for these files, but a refusal has to say why.
        if (!damaged) {
            EXPECT_FALSE(error.empty()) << name;
        }
    }

    error.clear();
    EXPECT_FALSE(wm::AudioClip::LoadFile(WM_AUDIO_TEST_DATA "/missing.wav", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
