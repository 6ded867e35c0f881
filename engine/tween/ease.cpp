/*
 * Turns a tween's progress from 0 to 1 into an eased value. Most families are written once as an
 * in-curve, from which Out and InOut derive the other forms by mirroring; bounce starts from its
 * out-curve instead. Evaluate clamps the progress, fills in default parameters and picks the
 * curve. Back and elastic results may leave the range 0 to 1.
 */
#include <cmath>

#include "engine/tween/tween.h"

namespace wm::Easing {
namespace {

constexpr float kPi = 3.14159265358979f;

// In-out from an in-curve: the in-curve squeezed into the first half, its mirror into the second.
template <class F>
float InOut(F in, float t) {
    // The halves meet at 0.5 because an in-curve ends at 1. For a square at t = 0.75, in(0.5) =
    // 0.25 gives 1 - 0.125 = 0.875.
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}
template <class F>
float Out(F in, float t) {
    // Turns the curve half a turn about its middle: a square at t = 0.5 gives 1 - 0.25 = 0.75.
    return 1 - in(1 - t);
}

float Power(float t, int n) {
    float r = 1;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

float BounceOut(float t) {
    // Four parabolic arcs of falling heights; 7.5625 = 1 / (1 / 2.75)^2 makes the first reach 1.
    constexpr float k = 7.5625f, d = 2.75f;
    if (t < 1 / d) return k * t * t;
    // Each later arc is centred on its span and raised so that both ends touch 1. Here the
    // half-width is 0.5 / d, so the parabola adds 0.25 to the 0.75.
    if (t < 2 / d) {
        t -= 1.5f / d;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return k * t * t + 0.984375f;
}

// The period must not be zero, since the phase is divided by it; Evaluate puts a default in its
// place.
float ElasticIn(float t, float amplitude, float period) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The phase shift s puts the last crest of the oscillation exactly at t = 1.
    float a = amplitude, s;
    // Below 1 the wave could not reach the end value and asin(1 / a) would be undefined, so the
    // amplitude is raised to 1, where the shift is a quarter period. An amplitude of 2 gives
    // asin(0.5), a twelfth of a period, and 2 * sin(pi / 6) = 1 at the end.
    if (a < 1) {
        a = 1;
        s = period / 4;
    } else {
        s = period / (2 * kPi) * std::asin(1 / a);
    }
    float u = t - 1;
    return -(a * std::exp2(10 * u) * std::sin((u - s) * 2 * kPi / period));
}

}  // namespace

// `k` is the overshoot for the back curves and the amplitude for the elastic ones; NaN asks for
// the default.
float Evaluate(Ease ease, float t, float k, float period) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    bool elastic =
        ease == Ease::InElastic || ease == Ease::OutElastic || ease == Ease::InOutElastic;
    if (std::isnan(k)) k = elastic ? 1 : kBackOvershoot;
    // Zero marks "use the default", which the elastic cases resolve themselves because
    // InOutElastic has a longer one.
    if (std::isnan(period) || period <= 0) period = 0;
    auto sineIn = [](float x) { return 1 - std::cos(x * kPi / 2); };
    auto expoIn = [](float x) { return x <= 0 ? 0.0f : std::exp2(10 * x - 10); };
    // The max keeps rounding from handing sqrt a negative number, which would give NaN.
    auto circIn = [](float x) { return 1 - std::sqrt(std::max(0.0f, 1 - x * x)); };
    // Dips below 0 until x = k / (k + 1), then reaches 1 at x = 1 whatever k is. With k = 1, x =
    // 0.25 gives -0.03125.
    auto backIn = [k](float x) { return x * x * ((k + 1) * x - k); };
    auto bounceIn = [](float x) { return 1 - BounceOut(1 - x); };
    // Binds the degree so that Out and InOut get a function of one argument; n is captured by
    // value because it outlives this call.
    auto pow = [](int n) { return [n](float x) { return Power(x, n); }; };
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return sineIn(t);
        case Ease::OutSine:
            return Out(sineIn, t);
        case Ease::InOutSine:
            return InOut(sineIn, t);
        case Ease::InQuad:
            return Power(t, 2);
        case Ease::OutQuad:
            return Out(pow(2), t);
        case Ease::InOutQuad:
            return InOut(pow(2), t);
        case Ease::InCubic:
            return Power(t, 3);
        case Ease::OutCubic:
            return Out(pow(3), t);
        case Ease::InOutCubic:
            return InOut(pow(3), t);
        case Ease::InQuart:
            return Power(t, 4);
        case Ease::OutQuart:
            return Out(pow(4), t);
        case Ease::InOutQuart:
            return InOut(pow(4), t);
        case Ease::InQuint:
            return Power(t, 5);
        case Ease::OutQuint:
            return Out(pow(5), t);
        case Ease::InOutQuint:
            return InOut(pow(5), t);
        // The exponential curves are pinned at both ends: 2^-10 would leave a step at 0 and 1.
        case Ease::InExpo:
            return t >= 1 ? 1 : expoIn(t);
        case Ease::OutExpo:
            return t <= 0 ? 0 : Out(expoIn, t);
        case Ease::InOutExpo:
            return t <= 0 ? 0 : (t >= 1 ? 1 : InOut(expoIn, t));
        case Ease::InCirc:
            return circIn(t);
        case Ease::OutCirc:
            return Out(circIn, t);
        case Ease::InOutCirc:
            return InOut(circIn, t);
        case Ease::InBack:
            return backIn(t);
        case Ease::OutBack:
            return Out(backIn, t);
        case Ease::InOutBack: {
            // The customary in-out back overshoots as far as in and out do: k scaled by 1.525.
            float k2 = k * 1.525f;
            return InOut([k2](float x) { return x * x * ((k2 + 1) * x - k2); }, t);
        }
        case Ease::InElastic:
            return ElasticIn(t, k, period > 0 ? period : kElasticPeriod);
        case Ease::OutElastic:
            return 1 - ElasticIn(1 - t, k, period > 0 ? period : kElasticPeriod);
        case Ease::InOutElastic: {
            // InOut runs each half at double speed, so a period p spans only p / 2 of t.
            float p = period > 0 ? period : kElasticPeriod * 1.5f;
            return InOut([k, p](float x) { return ElasticIn(x, k, p); }, t);
        }
        case Ease::InBounce:
            return bounceIn(t);
        case Ease::OutBounce:
            return BounceOut(t);
        case Ease::InOutBounce:
            return InOut(bounceIn, t);
    }
    // A value that matches no case falls back to linear.
    return t;
}

}  // namespace wm::Easing
