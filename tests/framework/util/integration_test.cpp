#include "framework/util/integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Drumo::Statistics::CdfEntry;
using Drumo::Statistics::DistributionDomain;
using Drumo::Statistics::EstimateDistributionDomain;
using Drumo::Statistics::IFunction;
using Drumo::Statistics::Integration;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

// Records where it was evaluated, so that tests can see what the integration asked for.
class Function : public IFunction {
public:
    explicit Function(std::function<double(double)> f, double hint = 0, bool positive = false)
        : _f(std::move(f)), _hint(hint), _positive(positive) {}

    double Evaluate(double x) const override {
        xs.push_back(x);
        return _f(x);
    }
    double NonZeroHintX() const override { return _hint; }
    bool DomainPositive() const override { return _positive; }

    mutable std::vector<double> xs;

private:
    std::function<double(double)> _f;
    double _hint;
    bool _positive;
};

double Normal(double x, double mean, double sigma) {
    const double z = (x - mean) / sigma;
    return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2 * pi));
}

// The right ends of the leaves, and the running integral at each, must agree with an
// antiderivative; the last entry must be the result itself.
void ExpectCdfFollows(const std::vector<CdfEntry>& cdf, double xMin, double xMax, double result,
                      const std::function<double(double)>& antiderivative, double tolerance) {
    ASSERT_FALSE(cdf.empty());
    EXPECT_EQ(cdf.back().x, xMax);
    EXPECT_NEAR(cdf.back().cdf, result, 1e-12 * (1 + std::abs(result)));
    double previous = xMin;
    for (const CdfEntry& e : cdf) {
        EXPECT_GT(e.x, previous);
        previous = e.x;
        EXPECT_NEAR(e.cdf, antiderivative(e.x) - antiderivative(xMin), tolerance) << "x " << e.x;
    }
}

TEST(IntegrationInterval, EvaluatesEndsAndMidpointInOrder) {
    Function square([](double x) { return x * x; });
    const Integration::Interval interval(0, 2, square);
    EXPECT_EQ(square.xs, (std::vector<double>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(interval.area, 8.0 / 3);
    EXPECT_EQ(interval.ToString(),
              "Interval(0,1,2) y(0,1,4) area=2.6666666666666665 left=-1 right=-1");
}

// Simpson's rule is exact up to cubics, so one step with no split must give the closed form.
TEST(IntegrationAdaptive, CubicIsExactInOneStep) {
    struct Case {
        std::function<double(double)> f;
        double xMin, xMax, exact;
    };
    const Case cases[] = {
        {[](double x) { return x * x; }, 0, 3, 9},
        {[](double x) { return 3 * x * x - 2 * x + 1; }, -1, 2, 9},
        {[](double x) { return x * x * x; }, -2, 1, -3.75},
        {[](double x) { return x * x; }, 3, 0, -9},  // reversed range
    };
    for (const Case& c : cases) {
        Function f(c.f);
        std::vector<CdfEntry> cdf{{42, 42}, {43, 43}};
        const double result = Integration::IntegrateAdaptive(f, c.xMin, c.xMax, 0, 0, 1e-9, &cdf);
        EXPECT_NEAR(result, c.exact, 1e-12) << c.xMin << ".." << c.xMax;
        EXPECT_EQ(f.xs.size(), 3u);
        ASSERT_EQ(cdf.size(), 1u);
        EXPECT_EQ(cdf[0].x, c.xMax);
        EXPECT_EQ(cdf[0].cdf, result);
    }
}

// A linear function never disagrees with itself, so its leaves show the depth bounds alone.
TEST(IntegrationAdaptive, DepthLiesBetweenMinAndMaxIteration) {
    struct Case {
        int minIteration, maxIteration;
        double epsilon;
        int leaves;
    };
    const Case cases[] = {
        {0, 10, 1e-9, 1},  // agrees at once: no split
        {3, 10, 1e-9, 8},  // forced down to depth 3, not further
        {5, 2, 1e-9, 4},   // maxIteration wins over minIteration
        {0, 4, 0, 16},     // an error of 0 is not below an epsilon of 0: split down to maxIteration
        {0, 1, 0, 2},
    };
    const double xMin = 1;
    const double xMax = 5;
    const auto antiderivative = [](double x) { return x * x + x; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.minIteration << " max " << c.maxIteration);
        Function f([](double x) { return 2 * x + 1; });
        std::vector<CdfEntry> cdf;
        const double result = Integration::IntegrateAdaptive(f, xMin, xMax, c.minIteration,
                                                             c.maxIteration, c.epsilon, &cdf);
        EXPECT_NEAR(result, 28, 1e-12);
        ASSERT_EQ(cdf.size(), static_cast<std::size_t>(c.leaves));
        for (int i = 0; i < c.leaves; ++i) {
            EXPECT_DOUBLE_EQ(cdf[i].x, xMin + (xMax - xMin) * (i + 1) / c.leaves);
        }
        ExpectCdfFollows(cdf, xMin, xMax, result, antiderivative, 1e-12);
    }
}

TEST(IntegrationAdaptive, RefinesOnlyWhereEstimatesDisagree) {
    // Zero on [0, 1], a quartic on [1, 2]: after the forced first split the left half agrees
    // exactly and stays one leaf.
    Function f([](double x) { return x <= 1 ? 0 : std::pow(x - 1, 4); });
    std::vector<CdfEntry> cdf;
    const double result = Integration::IntegrateAdaptive(f, 0, 2, 1, 30, 1e-12, &cdf);
    EXPECT_NEAR(result, 0.2, 1e-10);
    ASSERT_GT(cdf.size(), 4u);
    EXPECT_EQ(cdf[0].x, 1);
    EXPECT_EQ(cdf[0].cdf, 0);
    ExpectCdfFollows(
        cdf, 0, 2, result, [](double x) { return x <= 1 ? 0 : std::pow(x - 1, 5) / 5; }, 1e-10);
}

TEST(IntegrationAdaptive, ConvergesToClosedForm) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        std::function<double(double)> antiderivative;
        double xMin, xMax, tolerance;
    };
    const Case cases[] = {
        {"exp", [](double x) { return std::exp(x); }, [](double x) { return std::exp(x); }, 0, 1,
         1e-10},
        {"sin", [](double x) { return std::sin(x); }, [](double x) { return -std::cos(x); }, 0, pi,
         1e-10},
        {"lorentz", [](double x) { return 1 / (1 + x * x); }, [](double x) { return std::atan(x); },
         -5, 5, 1e-10},
        // Unbounded slope at 0.
        {"sqrt", [](double x) { return std::sqrt(x); },
         [](double x) { return 2.0 / 3 * std::pow(x, 1.5); }, 0, 1, 1e-8},
        // Integral of -17.7: well below -1.
        {"negative gaussian", [](double x) { return -10 * std::exp(-x * x); },
         [](double x) { return -5 * std::sqrt(pi) * std::erf(x); }, -6, 6, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Function f(c.f);
        std::vector<CdfEntry> cdf;
        const double result = Integration::IntegrateAdaptive(f, c.xMin, c.xMax, 2, 40, 1e-12, &cdf);
        EXPECT_NEAR(result, c.antiderivative(c.xMax) - c.antiderivative(c.xMin), c.tolerance);
        ExpectCdfFollows(cdf, c.xMin, c.xMax, result, c.antiderivative, c.tolerance);
    }
}

// The relative error is taken against the size of the coarse estimate whatever its sign, so a
// negated function is refined exactly as the original.
TEST(IntegrationAdaptive, NegatedFunctionGivesNegatedIntegral) {
    for (double scale : {0.5, 1.0, 10.0, 1e6}) {
        SCOPED_TRACE(scale);
        Function f([scale](double x) { return scale * std::exp(-x * x); });
        Function g([scale](double x) { return -scale * std::exp(-x * x); });
        std::vector<CdfEntry> cdfF;
        std::vector<CdfEntry> cdfG;
        const double integralF = Integration::IntegrateAdaptive(f, -6, 6, 0, 40, 1e-10, &cdfF);
        const double integralG = Integration::IntegrateAdaptive(g, -6, 6, 0, 40, 1e-10, &cdfG);
        EXPECT_EQ(integralG, -integralF);
        EXPECT_EQ(cdfG.size(), cdfF.size());
        EXPECT_NEAR(integralG, -scale * std::sqrt(pi), 1e-8 * scale);
    }
}

TEST(IntegrationAdaptive, NonFiniteValuesAreNotHidden) {
    Function hole([](double x) { return x == 0.5 ? nan : 1.0; });
    EXPECT_TRUE(std::isnan(Integration::IntegrateAdaptive(hole, 0, 1, 0, 20, 1e-9)));
    Function pole([](double x) { return 1 / x; });
    EXPECT_FALSE(std::isfinite(Integration::IntegrateAdaptive(pole, 0, 1, 0, 20, 1e-9)));
}

struct DensityCase {
    const char* name;
    std::function<double(double)> density;
    std::function<double(double)> cdf;
    double hint;
    bool positive;
    double epsilon;
    double maxWidth;  // a domain wider than this wastes the integration's resolution
};

std::vector<DensityCase> DensityCases() {
    const auto normalCdf = [](double mean, double sigma) {
        return [=](double x) { return 0.5 * std::erfc(-(x - mean) / (sigma * std::sqrt(2.0))); };
    };
    return {
        {"normal", [](double x) { return Normal(x, 3, 0.5); }, normalCdf(3, 0.5), 3, false, 1e-8,
         40 * 0.5},
        {"wide normal off centre", [](double x) { return Normal(x, -1e4, 1e3); },
         normalCdf(-1e4, 1e3), -1.1e4, false, 1e-8, 40 * 1e3},
        {"exponential", [](double x) { return 2 * std::exp(-2 * x); },
         [](double x) { return 1 - std::exp(-2 * x); }, 0.5, true, 1e-8, 40},
        {"gamma 3", [](double x) { return x * x * std::exp(-x) / 2; },
         [](double x) { return 1 - std::exp(-x) * (1 + x + x * x / 2); }, 2, true, 1e-8, 120},
        // Heavy tails: a domain cut where the density is small would leave far more than
        // epsilon outside.
        {"cauchy", [](double x) { return 1 / (pi * (1 + x * x)); },
         [](double x) { return 0.5 + std::atan(x) / pi; }, 0, false, 1e-3, 1e4},
    };
}

TEST(DistributionDomainEstimate, CoversTheMassOfADensity) {
    for (const DensityCase& c : DensityCases()) {
        SCOPED_TRACE(c.name);
        Function f(c.density, c.hint, c.positive);
        const auto domain = EstimateDistributionDomain(f, 64, c.epsilon);
        ASSERT_TRUE(domain.has_value());
        EXPECT_TRUE(std::isfinite(domain->xMin) && std::isfinite(domain->xMax));
        EXPECT_LT(domain->xMin, c.hint);
        EXPECT_GT(domain->xMax, c.hint);
        EXPECT_LT(domain->xMax - domain->xMin, c.maxWidth);
        const double outside = c.cdf(domain->xMin) + (1 - c.cdf(domain->xMax));
        EXPECT_LT(outside, 5 * c.epsilon);
        if (c.positive) {
            EXPECT_GT(domain->xMin, 0);
            EXPECT_GT(*std::min_element(f.xs.begin(), f.xs.end()), 0);
        }
    }
}

TEST(DistributionDomainEstimate, IntegratesADensityToOne) {
    for (const DensityCase& c : DensityCases()) {
        SCOPED_TRACE(c.name);
        Function f(c.density, c.hint, c.positive);
        std::vector<CdfEntry> cdf;
        const double result = Integration::IntegrateAdaptive(f, 64, c.epsilon, 4, 50, &cdf);
        ASSERT_FALSE(cdf.empty());
        // A leaf is kept when its Simpson estimate is within about epsilon of its split one,
        // so each leaf may be off by that much; the tails add a few epsilon more.
        const double tolerance = (static_cast<double>(cdf.size()) + 5) * c.epsilon;
        EXPECT_NEAR(result, 1, tolerance);
        EXPECT_NEAR(cdf.back().cdf, result, 1e-12);
        const double xMin = EstimateDistributionDomain(f, 64, c.epsilon).value().xMin;
        for (const CdfEntry& e : cdf) {
            EXPECT_NEAR(e.cdf, c.cdf(e.x) - c.cdf(xMin), tolerance) << "x " << e.x;
        }
        if (c.positive) {
            EXPECT_GT(*std::min_element(f.xs.begin(), f.xs.end()), 0);
        }
    }
}

// Far from 0 a spike's natural first step is below the spacing of doubles there; the ends must
// still leave the hint.
TEST(DistributionDomainEstimate, EndsMoveOffTheHint) {
    const double hint = 1e10;
    Function spike([hint](double x) { return Normal(x, hint, 1e-7); }, hint);
    const auto domain = EstimateDistributionDomain(spike, 64, 1e-6);
    ASSERT_TRUE(domain.has_value());
    EXPECT_LT(domain->xMin, hint);
    EXPECT_GT(domain->xMax, hint);
}

TEST(DistributionDomainEstimate, GivesUpRatherThanGuess) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double hint;
        bool positive;
        int iterations;
    };
    const auto standardNormal = [](double x) { return Normal(x, 0, 1); };
    const Case cases[] = {
        {"zero at the hint", [](double x) { return std::abs(x) < 1 ? 0.0 : 1.0; }, 0, false, 64},
        {"hint not a number", standardNormal, nan, false, 64},
        {"hint outside a positive domain", [](double x) { return std::exp(-x); }, 0, true, 64},
        {"no steps", standardNormal, 0, false, 0},
        {"too few steps", standardNormal, 0, false, 1},
        {"not finite at a probe", [](double x) { return std::abs(x) > 3 ? nan : Normal(x, 0, 1); },
         0, false, 64},
        {"infinite at the hint", [](double x) { return 1 / x; }, 0, false, 64},
        // Mass grows like the square root of the range: never negligible beyond it.
        {"not integrable", [](double x) { return 1 / std::sqrt(1 + std::abs(x)); }, 0, false, 64},
        {"not integrable at 0", [](double x) { return 1 / x; }, 1, true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Function f(c.f, c.hint, c.positive);
        EXPECT_FALSE(EstimateDistributionDomain(f, c.iterations, 1e-6).has_value());
        std::vector<CdfEntry> cdf{{1, 1}};
        EXPECT_TRUE(std::isnan(Integration::IntegrateAdaptive(f, c.iterations, 1e-6, 4, 30, &cdf)));
        EXPECT_TRUE(cdf.empty());
        if (c.positive) {
            for (double x : f.xs) EXPECT_GT(x, 0);
        }
    }
}

}  // namespace
