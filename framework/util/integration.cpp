#include "framework/util/integration.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Drumo::Statistics {

namespace {

// One end of the domain search.
struct SearchEnd {
    double x;
    double y;  // |func(x)|
    double lastWidth;
    bool open = true;
};

}  // namespace

// Each step moves every open end one doubling further from the hint and adds the trapezoid of
// |func| over the step to the mass found; an end closes once its last step's width times |func|
// at it is at most epsilon times that mass. Judging by that strip rather than by |func| alone
// keeps heavy tails (where |func| is small long before the mass beyond is) and a density that
// stays high towards x = 0 honest. Gives up, rather than guess, when the hint is not usable,
// func is not finite at a probe, or an end is still open after domainEstimateIteration steps.
std::optional<DistributionDomain> EstimateDistributionDomain(const IFunction& func,
                                                             int domainEstimateIteration,
                                                             double epsilon) {
    const double hint = func.NonZeroHintX();
    const bool positive = func.DomainPositive();
    if (!std::isfinite(hint) || (positive && hint <= 0)) return std::nullopt;
    const double yHint = std::abs(func.Evaluate(hint));
    if (!std::isfinite(yHint) || yHint == 0) return std::nullopt;

    // On the real line the first step is the width a unit mass of height func(hint) would have,
    // which suits a density of any scale. On (0, inf) the ends move by halving and doubling x,
    // which never reaches x <= 0.
    const double step = 1.0 / yHint;
    SearchEnd ends[2] = {{hint, yHint, 0}, {hint, yHint, 0}};
    double mass = 0;
    for (int k = 0; k < domainEstimateIteration && (ends[0].open || ends[1].open); ++k) {
        for (int side = 0; side < 2; ++side) {
            SearchEnd& end = ends[side];
            if (!end.open) continue;
            const double sign = side == 0 ? -1.0 : 1.0;
            const double x = positive ? (side == 0 ? end.x * 0.5 : end.x * 2)
                                      : hint + sign * std::ldexp(step, k);
            if (!std::isfinite(x) || (positive && x <= 0)) return std::nullopt;
            const double y = std::abs(func.Evaluate(x));
            if (!std::isfinite(y)) return std::nullopt;
            const double width = std::abs(x - end.x);
            mass += width * (y + end.y) * 0.5;
            end.lastWidth = width;
            end.x = x;
            end.y = y;
        }
        for (SearchEnd& end : ends) {
            // An end that a step too fine for the hint's magnitude left in place has looked at
            // nothing yet.
            if (end.open && end.lastWidth > 0 && end.lastWidth * end.y <= epsilon * mass) {
                end.open = false;
            }
        }
    }
    if (ends[0].open || ends[1].open) return std::nullopt;
    return DistributionDomain{ends[0].x, ends[1].x};
}

Integration::Interval::Interval(double xBegin, double xEnd, const IFunction& func)
    : x0(xBegin),
      x1((xBegin + xEnd) * 0.5),
      x2(xEnd),
      y0(func.Evaluate(x0)),
      y1(func.Evaluate(x1)),
      y2(func.Evaluate(x2)),
      area(IntegrateSimpson(x0, x1, x2, y0, y1, y2)),
      leftIndex(-1),
      rightIndex(-1) {}

std::string Integration::Interval::ToString() const {
    return fmt::format("Interval({},{},{}) y({},{},{}) area={} left={} right={}", x0, x1, x2, y0,
                       y1, y2, area, leftIndex, rightIndex);
}

// The midpoint's position is implied by the rule; only its value counts.
double Integration::IntegrateSimpson(double x0, double /*x1*/, double x2, double y0, double y1,
                                     double y2) {
    return (x2 - x0) * (y1 * 4 + y0 + y2) / 6;
}

double Integration::IntegrateAdaptive(const IFunction& func, double xMin, double xMax,
                                      int minIteration, int maxIteration, double epsilon,
                                      std::vector<CdfEntry>* cdfOut) {
    std::vector<Interval> intervals;
    intervals.emplace_back(xMin, xMax, func);
    if (maxIteration >= 1) TryDivide(intervals, 0, minIteration, maxIteration, epsilon, func, 0);
    const double result = intervals[0].area;

    if (cdfOut) {
        cdfOut->clear();
        double sum = 0;
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const Interval& interval = intervals[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            if (interval.leftIndex < 0) {
                sum += interval.area;
                cdfOut->push_back({interval.x2, sum});
            } else {
                // Right first so that the left half comes off the stack first.
                stack.push_back(interval.rightIndex);
                stack.push_back(interval.leftIndex);
            }
        }
    }
    return result;
}

double Integration::IntegrateAdaptive(const IFunction& func, int domainEstimateIteration,
                                      double epsilon, int minIteration, int maxIteration,
                                      std::vector<CdfEntry>* cdfOut) {
    const std::optional<DistributionDomain> domain =
        EstimateDistributionDomain(func, domainEstimateIteration, epsilon);
    if (!domain) {
        if (cdfOut) cdfOut->clear();
        return std::numeric_limits<double>::quiet_NaN();
    }
    return IntegrateAdaptive(func, domain->xMin, domain->xMax, minIteration, maxIteration, epsilon,
                             cdfOut);
}

void Integration::TryDivide(std::vector<Interval>& intervals, int index, int minIteration,
                            int maxIteration, double epsilon, const IFunction& func, int depth) {
    // By value and by index throughout: appending may move the list.
    Interval p = intervals[static_cast<std::size_t>(index)];
    const double a = p.area;
    const int n = static_cast<int>(intervals.size());
    const Interval left(p.x0, p.x1, func);
    const Interval right(p.x1, p.x2, func);

    // |a| rather than a: with a + 1 an integral below -1 gives a negative error that never
    // asks for refinement, and one near -1 divides by almost zero.
    const double err = std::abs(a - (left.area + right.area)) / (std::abs(a) + 1);
    // Written so that a NaN err counts as converged.
    if (depth >= minIteration && !(depth < maxIteration && err >= epsilon)) return;

    intervals.push_back(left);
    intervals.push_back(right);
    p.leftIndex = n;
    p.rightIndex = n + 1;
    intervals[static_cast<std::size_t>(index)] = p;

    if (depth + 1 < maxIteration) {
        TryDivide(intervals, n, minIteration, maxIteration, epsilon, func, depth + 1);
        TryDivide(intervals, n + 1, minIteration, maxIteration, epsilon, func, depth + 1);
    }

    p.area = intervals[static_cast<std::size_t>(n)].area +
             intervals[static_cast<std::size_t>(n) + 1].area;
    intervals[static_cast<std::size_t>(index)] = p;
}

}  // namespace Drumo::Statistics
