// Synthesises the game's sound effects into 16-bit mono WAV files: applause, a whoosh, a rubbery
// stretch, a splash, wind, a crash and five thuds. Deterministic: same program, same files.
//
//   make_sounds <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Builds each sound as a vector of doubles, one per sample at a single rate, shapes it in place
// and writes it out as PCM. A generator draws noise from its own seeded random source, runs it
// through filters and decaying envelopes, and may layer short events on top. One-shot sounds end
// with faded edges, while the two looping ones, the stretch and the wind, get a matching seam
// instead. Peak scaling comes last, since every earlier step can change the peak. The entry point
// renders everything in memory before it writes the first file.
constexpr int kRate = 22050;
constexpr double kPi = std::numbers::pi;
using Signal = std::vector<double>;

// Rounds to the nearest sample, so 0.5 s gives 11025. Times must not be negative: the cast to an
// unsigned type would turn them into a huge count.
size_t Samples(double seconds) {
    return size_t(std::lround(seconds * kRate));
}
double TimeOf(size_t i) {
    return double(i) / kRate;
}

/// xorshift64*: the same numbers on every platform.
class Rng {
public:
    // The multiplier spreads small seeds over all the bits. The added 1 keeps seed 0 from giving
    // state 0, which the shifts in Next() could never leave.
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // The top 53 bits fit a double exactly, so the result lies in [0, 1) and never reaches 1. The
    // callers that take log(1 - Next()) depend on that.
    double Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return double((state * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
    double Noise() { return Range(-1, 1); }

private:
    // Every draw advances this, so an added or removed draw changes all the later random values of
    // the same sound.
    uint64_t state;
};

/// Second-order filter (RBJ cookbook), coefficients settable per sample for sweeps.
class Biquad {
public:
    enum class Kind { Lowpass, Highpass, Bandpass };
    Biquad(Kind kind, double frequency, double q) : kind(kind) { Set(frequency, q); }
    // Replaces the coefficients but leaves z1 and z2 alone, so a sweep can call this before each
    // sample without restarting the filter. q must not be zero.
    void Set(double frequency, double q) {
        // The upper limit, 9922.5 Hz, stays below half the sample rate (11025 Hz), and the lower
        // one keeps the angle above zero, so a sweep cannot push the filter out of its working
        // range.
        const double w = 2 * kPi * std::clamp(frequency, 10.0, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        switch (kind) {
            case Kind::Lowpass:
                b0 = b2 = (1 - c) / 2 / a0, b1 = (1 - c) / a0;
                break;
            case Kind::Highpass:
                b0 = b2 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0;
                break;
            case Kind::Bandpass:
                b0 = alpha / a0, b1 = 0, b2 = -alpha / a0;
                break;
        }
        // Everything is already divided by a0, which spares the per-sample code a division.
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is overwritten.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

private:
    // Fixed for the filter's life; Set() changes only the frequency and the width.
    Kind kind;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
};

using Kind = Biquad::Kind;

// Works in place with a new filter whose state is zero, so the signal is treated as if silence
// came before it.
void Filter(Signal& s, Kind kind, double frequency, double q = 0.7071) {
    Biquad f(kind, frequency, q);
    for (double& x : s) x = f(x);
}

/// Adds `event` (rendered from its own time 0) into `s` from `at` seconds.
void Mix(Signal& s, double at, double seconds, const std::function<double(double)>& event) {
    // Calls `event` once per sample in rising time order. Events rely on this, as several carry a
    // phase or a filter state from call to call. Whatever would pass the end of `s` is dropped.
    const size_t start = Samples(at);
    for (size_t i = 0; i < Samples(seconds) && start + i < s.size(); ++i)
        s[start + i] += event(TimeOf(i));
}

// Linear ramps that bring the first and the last sample to exactly 0, so a one-shot neither starts
// nor stops with a click. A fade of zero samples skips its loop and with it the division.
void FadeEdges(Signal& s, double in, double out) {
    const size_t nIn = Samples(in), nOut = Samples(out);
    for (size_t i = 0; i < nIn && i < s.size(); ++i) s[i] *= double(i) / double(nIn);
    for (size_t i = 0; i < nOut && i < s.size(); ++i)
        s[s.size() - 1 - i] *= double(i) / double(nOut);
}

// Scales so that the largest absolute value becomes `peak`. A silent signal is left as it is,
// which avoids dividing by zero.
void Normalize(Signal& s, double peak) {
    double m = 0;
    for (double x : s) m = std::max(m, std::abs(x));
    if (m > 0)
        for (double& x : s) x *= peak / m;
}

constexpr double kPeak = 0.891;  // -1 dBFS

Signal Clap() {
    Rng rng(1);
    Signal s(Samples(1.6));
    // A crowd clapping: claps come in quickly, hold, then thin out.
    auto density = [](double t) {
        // Chance of keeping a clap at time t: 0.5 at 0.04 s, 1 from 0.08 to 0.7 s, then about 0.37
        // at 1.0 s.
        return std::min(1.0, t / 0.08) * (t < 0.7 ? 1 : std::exp(-(t - 0.7) / 0.3));
    };
    for (int claps = 0; claps < 110;) {
        const double t = rng.Range(0, 1.45);
        // Rejection sampling: times are drawn evenly and kept in proportion to the density. Only
        // kept claps are counted, so there are exactly 110 however many draws are thrown away.
        if (rng.Next() > density(t)) continue;
        ++claps;
        // Claps in the sparse parts are also quieter, down to 0.6 of their drawn level.
        const double amplitude = rng.Range(0.35, 1) * (0.6 + 0.4 * density(t));
        const double decay = rng.Range(0.004, 0.009);
        Biquad crack(Kind::Bandpass, rng.Range(900, 2400), rng.Range(1.0, 2.0));
        Biquad palm(Kind::Bandpass, rng.Range(400, 700), 1.5);
        // The last clap can start just before 1.45 s and lasts 0.05 s, so all of them fit into the
        // 1.6 s.
        Mix(s, t, 0.05, [&](double u) {
            const double env = std::min(1.0, u / 0.0005) * std::exp(-u / decay);
            const double n = rng.Noise() * env;
            return amplitude * (3 * crack(n) + 1.2 * palm(n));
        });
    }
    Biquad hiss(Kind::Bandpass, 1500, 0.7);
    // A faint bed of noise under the single claps; it follows the same density, so it swells and
    // dies with them.
    for (size_t i = 0; i < s.size(); ++i) s[i] += 0.12 * density(TimeOf(i)) * hiss(rng.Noise());
    Filter(s, Kind::Highpass, 80);
    FadeEdges(s, 0.005, 0.05);
    Normalize(s, kPeak);
    return s;
}

Signal Jump() {
    Rng rng(2);
    const double length = 0.45;
    Signal s(Samples(length));
    Biquad band1(Kind::Bandpass, 500, 1.6), band2(Kind::Bandpass, 500, 1.6);
    Biquad body(Kind::Lowpass, 600, 0.7);
    for (size_t i = 0; i < s.size(); ++i) {
        const double u = TimeOf(i) / length;
        // The exponent below 1 moves the peak forward, to about 0.4 of the length instead of the
        // middle. Squaring the swell below softens both ends.
        const double swell = std::sin(kPi * std::pow(u, 0.75));
        const double centre = 500 + 2000 * std::sin(kPi * std::pow(u, 0.8));
        band1.Set(centre, 1.6);
        band2.Set(centre, 1.6);
        const double n = rng.Noise();
        // The two band filters run in series at the same centre, which gives steeper sides than
        // one; the lowpass adds some weight below them.
        s[i] = swell * swell * (4 * band2(band1(n)) + 0.25 * body(n));
    }
    Filter(s, Kind::Highpass, 60);
    FadeEdges(s, 0.003, 0.02);
    Normalize(s, kPeak);
    return s;
}

// Stick-slip pulses through rubber resonances, over a bowed tone with vibrato. Every part
// repeats exactly once per loop, and the filters run three loops so their state has settled.
Signal Pull() {
    Rng rng(3);
    const double loop = 0.5;
    const size_t n = Samples(loop);
    Signal pulses(n, 0.0);
    for (double t = 0; t < loop;) {
        // A time just under the loop's end can round up to n: 0.49999 s gives 11025, one past the
        // last index. The min keeps that pulse in the last slot.
        pulses[std::min(n - 1, Samples(t))] += rng.Range(0.6, 1.0);
        // Between 34 and 62 pulses a second, one slow cycle per loop; each gap then varies by up
        // to 10 %.
        const double rate = 48 + 14 * std::sin(2 * kPi * t / loop);
        t += (1 + rng.Range(-0.1, 0.1)) / rate;
    }
    Biquad body(Kind::Bandpass, 380, 9), mid(Kind::Bandpass, 900, 6),
        squeak(Kind::Bandpass, 2400, 4);
    Biquad toneFilter(Kind::Lowpass, 1200, 0.7), dc(Kind::Highpass, 40, 0.7);
    Signal s(n);
    double phase = 0;
    // Each pass overwrites `s`, so only the third one is kept. Neither the filters nor `phase` may
    // be reset between passes, or the seam would no longer match.
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            const double t = TimeOf(i);
            const double p = pulses[i];
            double saw = 0;
            // Eight harmonics of at most 205 Hz reach 1640 Hz, far below half the sample rate, so
            // this sawtooth does not alias.
            for (int k = 1; k <= 8; ++k) saw += std::sin(k * phase) / k;
            // 190 Hz averages 95 whole cycles per loop; the vibrato repeats four times.
            phase += 2 * kPi * (190 + 15 * std::sin(2 * kPi * 4 * t / loop)) / kRate;
            const double swell = 0.75 + 0.25 * std::sin(2 * kPi * 2 * t / loop);
            const double y =
                swell * (body(p) + 0.6 * mid(p) + 0.25 * squeak(p) + 0.05 * toneFilter(saw));
            s[i] = dc(y);
        }
    }
    // Start the loop where it is quiet and level, so that its first sample is no pulse onset.
    size_t start = 1;
    // The score adds a sample's level to its step from the one before, hence the start at 1.
    // Rotating a loop loses nothing, whereas fading its edges would leave a dip at every repeat.
    for (size_t i = 1; i < n; ++i)
        if (std::abs(s[i]) + std::abs(s[i] - s[i - 1]) <
            std::abs(s[start]) + std::abs(s[start] - s[start - 1]))
            start = i;
    std::rotate(s.begin(), s.begin() + long(start), s.end());
    Normalize(s, kPeak);
    return s;
}

Signal Water() {
    Rng rng(4);
    Signal s(Samples(0.9));
    Biquad sweep(Kind::Lowpass, 7000, 0.8);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = TimeOf(i);
        // The cutoff falls from 7000 Hz towards 900 Hz and is near 3140 Hz after 0.15 s, so the
        // splash grows duller as it dies.
        sweep.Set(900 + 6100 * std::exp(-t / 0.15), 0.8);
        const double env =
            std::min(1.0, t / 0.003) * (std::exp(-t / 0.12) + 0.2 * std::exp(-t / 0.35));
        s[i] = sweep(rng.Noise()) * env;
    }
    // Done before the plunge is mixed in, because that tone falls from 110 to about 60 Hz and this
    // filter would remove most of it.
    Filter(s, Kind::Highpass, 150);
    double phase = 0;
    Mix(s, 0, 0.3, [&](double t) {  // the plunge
        // A gliding tone has to add up its phase sample by sample; the sine of frequency times
        // time would give the wrong pitch while the frequency moves.
        phase += 2 * kPi * (60 + 50 * std::exp(-t / 0.05)) / kRate;
        return 0.5 * std::min(1.0, t / 0.002) * std::exp(-t / 0.07) * std::sin(phase);
    });
    for (int b = 0; b < 28; ++b) {  // droplets and bubbles, rising in pitch
        // Exponentially spread start times, dense early and thin later: a draw of 0.5 gives about
        // 0.18 s. The cap at 0.8 leaves room for the 0.05 s event.
        const double at = std::min(0.8, 0.03 - 0.22 * std::log(1 - rng.Next()));
        const double f0 = rng.Range(450, 1400),
                     amplitude = rng.Range(0.15, 0.4) * std::exp(-at / 0.4);
        double bubble = 0;
        Mix(s, at, 0.05, [&](double t) {
            bubble += 2 * kPi * f0 * (1 + 0.9 * (1 - std::exp(-t / 0.015))) / kRate;
            // The half sine over 0.05 s brings the droplet to zero at both ends, so it adds no
            // click of its own.
            return amplitude * std::sin(kPi * t / 0.05) * std::exp(-t / 0.02) * std::sin(bubble);
        });
    }
    FadeEdges(s, 0.002, 0.06);
    Normalize(s, kPeak);
    return s;
}

// Band-limited noise under slow gusts. The noise does not repeat, so the loop's start is a
// cross-fade with what follows its end; the gusts and the whistle repeat exactly.
Signal Wind() {
    Rng rng(5);
    const double loop = 2.0, overlap = 0.5;
    const size_t n = Samples(loop), m = Samples(overlap);
    auto gust = [&](double t) {
        return 0.65 + 0.25 * std::sin(2 * kPi * t / loop - kPi / 2) +
               0.1 * std::sin(2 * kPi * 3 * t / loop);
    };
    // The extra half second is filtered in one run with the loop, so the material after the loop's
    // end continues it without a break.
    Signal extended(n + m);
    Biquad band(Kind::Bandpass, 500, 1.3), rumble(Kind::Lowpass, 180, 0.7);
    for (size_t i = 0; i < extended.size(); ++i) {
        const double t = TimeOf(i);
        // All these sines complete whole cycles in 2 s, so the sweep stands at the same point in
        // both halves of the later cross-fade.
        band.Set(
            500 + 250 * std::sin(2 * kPi * t / loop) + 120 * std::sin(2 * kPi * 3 * t / loop + 1),
            1.3 + 0.5 * std::sin(2 * kPi * 2 * t / loop));
        extended[i] = gust(t) * (2.5 * band(rng.Noise()) + 0.8 * rumble(rng.Noise()));
    }
    Filter(extended, Kind::Highpass, 30);
    Filter(extended, Kind::Lowpass, 1800);
    Signal s(extended.begin(), extended.begin() + long(n));
    for (size_t i = 0; i < m; ++i) {
        // At i = 0 the output is extended[n], the sample that follows the loop's last one, so the
        // wrap is seamless. The squares of the two weights add up to 1, which keeps the loudness
        // of unrelated noises steady.
        const double w = double(i) / double(m);
        s[i] = extended[i] * std::sqrt(w) + extended[n + i] * std::sqrt(1 - w);
    }
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = TimeOf(i);
        // Added after the cross-fade, since it already repeats exactly and needs no blending.
        s[i] += 0.04 * gust(t) * std::sin(phase);
        phase +=
            2 * kPi * (700 + 150 * std::sin(2 * kPi * t / loop)) / kRate;  // 1400 cycles a loop
    }
    Normalize(s, kPeak);
    return s;
}

Signal Break() {
    Rng rng(6);
    Signal s(Samples(0.9));
    Biquad crack(Kind::Highpass, 1500, 0.7), thumpNoise(Kind::Lowpass, 400, 0.7);
    Biquad rubble(Kind::Bandpass, 1200, 0.8);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = TimeOf(i);
        const double attack = std::min(1.0, t / 0.001);
        phase += 2 * kPi * (45 + 30 * std::exp(-t / 0.04)) / kRate;
        s[i] = attack * (0.9 * crack(rng.Noise()) * std::exp(-t / 0.05) +
                         0.7 * std::sin(phase) * std::exp(-t / 0.09) +
                         1.5 * thumpNoise(rng.Noise()) * std::exp(-t / 0.06) +
                         0.6 * rubble(rng.Noise()) * std::exp(-t / 0.25));
    }
    // Adds `count` small resonant hits at random times, crowded towards the start. The cap at 0.8
    // s lets the last 0.08 s event end inside the 0.9 s signal.
    auto scatter = [&](int count, double fLo, double fHi, double qLo, double qHi, double level) {
        for (int k = 0; k < count; ++k) {
            const double at = std::min(0.8, 0.01 - 0.18 * std::log(1 - rng.Next()));
            const double amplitude = level * rng.Range(0.4, 1) * std::exp(-at / 0.35);
            Biquad ring(Kind::Bandpass, rng.Range(fLo, fHi), rng.Range(qLo, qHi));
            Mix(s, at, 0.08,
                [&](double t) { return amplitude * ring(t < 0.002 ? rng.Noise() * 4 : 0); });
        }
    };
    scatter(45, 1800, 6500, 8, 25, 0.7);  // shards
    scatter(15, 350, 900, 5, 7, 0.9);     // knocks of the blocks
    Filter(s, Kind::Highpass, 35);
    FadeEdges(s, 0.001, 0.08);
    Normalize(s, kPeak);
    return s;
}

// Frequencies are in Hz and the decay is a time constant in seconds. The table in Ground() fills
// the fields by position, so their order matters.
struct ThudShape {
    double fStart, fEnd, decay, noiseCut, noiseLevel;
};

// A body landing: a falling low tone and a short, dull slap.
Signal Ground(int variant) {
    // `variant` indexes this table unchecked and must be 0 to 4.
    static const ThudShape shapes[5] = {{130, 55, 0.07, 900, 0.45},
                                        {115, 48, 0.085, 700, 0.4},
                                        {150, 62, 0.06, 1200, 0.55},
                                        {105, 45, 0.09, 650, 0.35},
                                        {140, 58, 0.075, 1000, 0.5}};
    const ThudShape& shape = shapes[variant];
    // Seeds 10 to 14 keep the thuds' noise apart from each other and from the other sounds, which
    // use 1 to 6.
    Rng rng(uint64_t(10 + variant));
    Signal s(Samples(0.3));
    Biquad slap(Kind::Lowpass, shape.noiseCut, 0.7), soft(Kind::Lowpass, shape.noiseCut * 1.5, 0.7);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = TimeOf(i);
        // The pitch drops with a 25 ms time constant: variant 0 starts at 130 Hz, is near 83 Hz
        // after 25 ms and settles at 55 Hz.
        phase +=
            2 * kPi * (shape.fEnd + (shape.fStart - shape.fEnd) * std::exp(-t / 0.025)) / kRate;
        const double attack = 1 - std::exp(-t / 0.002);
        s[i] = attack * (std::exp(-t / shape.decay) * std::sin(phase) +
                         shape.noiseLevel * 3 * soft(slap(rng.Noise())) * std::exp(-t / 0.02));
    }
    Filter(s, Kind::Highpass, 30);
    FadeEdges(s, 0.001, 0.03);
    Normalize(s, kPeak);
    return s;
}

// Builds the whole file in memory, then writes it in one go. False means that opening, writing or
// closing failed.
bool WriteWav(const std::filesystem::path& path, const Signal& s) {
    std::vector<uint8_t> bytes;
    // Emits the low byte first whatever the machine's own byte order, as WAV requires.
    auto put = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t dataSize = uint32_t(s.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The size counts what follows this field: 36 more header bytes and the samples.
    put(36 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    // Clamping keeps the conversion within 16 bits. The step through uint16_t drops the sign
    // extension, so -1 is stored as FF FF.
    for (double x : s) put(uint16_t(int16_t(std::lround(std::clamp(x, -1.0, 1.0) * 32767))), 2);
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports data
    // that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // The error code form does not throw; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(folder, ec);
    std::vector<std::pair<std::string, Signal>> sounds = {{"clap", Clap()}, {"jump", Jump()},
                                                          {"pull", Pull()}, {"water", Water()},
                                                          {"wind", Wind()}, {"break", Break()}};
    for (int i = 0; i < 5; ++i) sounds.emplace_back("ground_" + std::to_string(i), Ground(i));
    for (const auto& [name, signal] : sounds) {
        const std::filesystem::path path = folder / (name + ".wav");
        // Stops at the first failure and leaves the files already written in place.
        if (!WriteWav(path, signal)) {
            std::fprintf(stderr, "make_sounds: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%s: %.2f s\n", path.string().c_str(), double(signal.size()) / kRate);
    }
    return 0;
}
