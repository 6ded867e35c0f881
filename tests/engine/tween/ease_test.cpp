/*
 * Checks Easing::Evaluate as a pure function, with no scene or clock. The first test holds every
 * curve in kAll to the ends 0 and 1, and a table then pins single values worked out by hand. Two
 * identities, point symmetry and in/out mirroring, tie the remaining stretches of the curves to
 * each other. The last test passes explicit shape parameters in place of the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/tween.h"

namespace wm {
namespace {

// Written out by hand, so an enumerator added to Ease is not covered by the end-point test until
// it is listed here too.
constexpr Ease kAll[] = {Ease::Linear,     Ease::InSine,     Ease::OutSine,    Ease::InOutSine,
                         Ease::InQuad,     Ease::OutQuad,    Ease::InOutQuad,  Ease::InCubic,
                         Ease::OutCubic,   Ease::InOutCubic, Ease::InQuart,    Ease::OutQuart,
                         Ease::InOutQuart, Ease::InQuint,    Ease::OutQuint,   Ease::InOutQuint,
                         Ease::InExpo,     Ease::OutExpo,    Ease::InOutExpo,  Ease::InCirc,
                         Ease::OutCirc,    Ease::InOutCirc,  Ease::InBack,     Ease::OutBack,
                         Ease::InOutBack,  Ease::InElastic,  Ease::OutElastic, Ease::InOutElastic,
                         Ease::InBounce,   Ease::OutBounce,  Ease::InOutBounce};

TEST(Easing, EveryCurveRunsFromZeroToOne) {
    for (Ease e : kAll) {
        SCOPED_TRACE(int(e));
        // The tolerance is tighter than the raw exponential formula allows: 2^(10(t - 1)) at t = 0
        // is about 0.00098, so InExpo has to land on 0 some other way.
        EXPECT_NEAR(Easing::Evaluate(e, 0), 0, 1e-6);
        EXPECT_NEAR(Easing::Evaluate(e, 1), 1, 1e-6);
        // Outside [0, 1] the curve holds its ends.
        EXPECT_NEAR(Easing::Evaluate(e, -0.5f), 0, 1e-6);
        EXPECT_NEAR(Easing::Evaluate(e, 1.5f), 1, 1e-6);
    }
}

struct Point {
    Ease ease;
    float t;
    float expected;
};

TEST(Easing, CurvesMatchHandComputedValues) {
    // For the in-out curves a quarter of the time is half of the in curve, at half height:
    // InOutQuad(0.25) = InQuad(0.5) / 2 = 0.125, and its mirror at 0.75 is 1 - 0.125 = 0.875.
    const Point points[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InSine, 0.5f, 0.2928932f},      // 1 - cos(pi/4)
        {Ease::OutSine, 0.5f, 0.7071068f},     // sin(pi/4)
        {Ease::InOutSine, 0.25f, 0.1464466f},  // (1 - cos(pi/4)) / 2
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},  // 4 t^3
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.25f, 0.03125f},  // 8 t^4
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InOutQuint, 0.25f, 0.015625f},  // 16 t^5
        {Ease::InExpo, 0.5f, 0.03125f},        // 2^-5
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.25f, 0.015625f},  // 2^-5 / 2
        {Ease::InCirc, 0.5f, 0.1339746f},     // 1 - sqrt(0.75)
        {Ease::OutCirc, 0.5f, 0.8660254f},
        {Ease::InOutCirc, 0.25f, 0.0669873f},
        {Ease::InBack, 0.5f, -0.0876975f},  // 2.70158 / 8 - 1.70158 / 4
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InOutBack, 0.25f, -0.0996818f},  // k = 1.70158 * 1.525 at half time
        {Ease::OutBounce, 0.2f, 0.3025f},       // 7.5625 t^2 on the first arc
        {Ease::OutBounce, 0.5f, 0.765625f},     // second arc: 7.5625 (t - 1.5/2.75)^2 + 0.75
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutElastic, 0.1f, 1.25f},      // 1 - 2^-1 cos(2 pi 0.1 / 0.3)
        {Ease::InElastic, 0.5f, -0.015625f},  // -2^-5 sin(-0.575 * 2 pi / 0.3)
        {Ease::OutElastic, 0.5f, 1.015625f},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(::testing::Message() << "ease " << int(p.ease) << " at " << p.t);
        EXPECT_NEAR(Easing::Evaluate(p.ease, p.t), p.expected, 2e-6);
    }
}

// For InOutElastic and InOutBounce this and the end-point test are the only checks here, as the
// table of values has no row for them.
TEST(Easing, InOutCurvesArePointSymmetric) {
    const Ease inOut[] = {Ease::InOutSine,    Ease::InOutQuad,  Ease::InOutCubic, Ease::InOutQuart,
                          Ease::InOutQuint,   Ease::InOutExpo,  Ease::InOutCirc,  Ease::InOutBack,
                          Ease::InOutElastic, Ease::InOutBounce};
    for (Ease e : inOut)
        for (float t : {0.1f, 0.3f, 0.45f}) {
            SCOPED_TRACE(::testing::Message() << int(e) << " at " << t);
            // The two samples fall on opposite sides of the midpoint, so both branches of a curve
            // are compared. InOutQuad at 0.3 gives 2 * 0.09 = 0.18 and at 0.7 gives 0.82, which
            // add up to 1.
            EXPECT_NEAR(Easing::Evaluate(e, t) + Easing::Evaluate(e, 1 - t), 1, 1e-5);
        }
}

TEST(Easing, OutCurvesMirrorTheirInCurves) {
    const std::pair<Ease, Ease> pairs[] = {
        {Ease::InSine, Ease::OutSine},       {Ease::InQuad, Ease::OutQuad},
        {Ease::InCubic, Ease::OutCubic},     {Ease::InQuart, Ease::OutQuart},
        {Ease::InQuint, Ease::OutQuint},     {Ease::InExpo, Ease::OutExpo},
        {Ease::InCirc, Ease::OutCirc},       {Ease::InBack, Ease::OutBack},
        {Ease::InElastic, Ease::OutElastic}, {Ease::InBounce, Ease::OutBounce}};
    for (auto [in, out] : pairs)
        for (float t : {0.2f, 0.5f, 0.7f}) {
            SCOPED_TRACE(::testing::Message() << int(in) << " at " << t);
            // An out curve is its in curve turned by half a revolution: OutQuad(0.2) = 1 - 0.8^2 =
            // 0.36, the same as 1 - InQuad(0.8).
            EXPECT_NEAR(Easing::Evaluate(out, t), 1 - Easing::Evaluate(in, 1 - t), 1e-5);
        }
}

// The third argument is the overshoot for the back curves but the amplitude for the elastic ones,
// whose period comes fourth. With overshoot s, InBack is (s + 1) t^3 - s t^2, so s = 0 leaves
// 0.5^3 = 0.125.
TEST(Easing, ParametersShapeBackAndElastic) {
    // No overshoot leaves a plain cubic.
    EXPECT_NEAR(Easing::Evaluate(Ease::InBack, 0.5f, 0), 0.125f, 1e-6);
    // Amplitude 2, period 0.3: phase s = 0.3 / 2pi * asin(1/2) = 0.025, so at t = 0.1
    // 1 + 2 * 2^-1 * sin(-(0.1 + 0.025) * 2pi / 0.3) = 1 - sin(5pi/6) = 0.5.
    EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.1f, 2, 0.3f), 0.5f, 1e-5);
    // A period of 1: 1 - 2^-10t cos(2 pi t); at t = 0.5, 1 + 2^-5.
    EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.5f, 1, 1), 1.03125f, 1e-6);
}

}  // namespace
}  // namespace wm
