#pragma once
// Adaptive Simpson integration of a real function, with an optional cumulative table over the
// leaves of the subdivision (a cumulative distribution when the function is a density).

#include <optional>
#include <string>
#include <vector>

namespace Drumo::Statistics {

class IFunction {
public:
    virtual ~IFunction() = default;

    virtual double Evaluate(double x) const = 0;
    /// A point where the function is not zero; where the domain estimator starts looking.
    virtual double NonZeroHintX() const = 0;
    /// The function is only defined for x > 0; the domain estimator then never looks at x <= 0.
    virtual bool DomainPositive() const = 0;
};

struct CdfEntry {
    double x;
    double cdf;
};

struct DistributionDomain {
    double xMin;
    double xMax;
};

/// A finite range outside which func is negligible: starting at func.NonZeroHintX(), both ends
/// double their distance from it, at most domainEstimateIteration times, until the mass beyond
/// each is at most about epsilon times the mass found. None when func is zero or not finite at
/// the hint (or the hint is not positive for a positive domain), when func is not finite at a
/// probe, or when an end is still open after the last step.
std::optional<DistributionDomain> EstimateDistributionDomain(const IFunction& func,
                                                             int domainEstimateIteration,
                                                             double epsilon);

class Integration {
public:
    Integration() = delete;

    struct Interval {
        /// Evaluates func at xBegin, the midpoint and xEnd, in that order.
        Interval(double xBegin, double xEnd, const IFunction& func);

        std::string ToString() const;

        double x0;
        double x1;
        double x2;
        double y0;
        double y1;
        double y2;
        double area;
        // List indices of the halves; -1 while the interval is a leaf.
        int leftIndex;
        int rightIndex;
    };

    /// Splits every interval down to depth minIteration, and further while the split estimate
    /// disagrees with the coarse one by epsilon or more (relative), but never deeper than
    /// maxIteration. When cdfOut is given it is replaced by one entry per leaf, left to right:
    /// the leaf's right end and the running integral up to it.
    static double IntegrateAdaptive(const IFunction& func, double xMin, double xMax,
                                    int minIteration, int maxIteration, double epsilon,
                                    std::vector<CdfEntry>* cdfOut = nullptr);

    /// Integrates over the range EstimateDistributionDomain finds; NaN (and an empty cdfOut)
    /// when it finds none.
    static double IntegrateAdaptive(const IFunction& func, int domainEstimateIteration,
                                    double epsilon, int minIteration, int maxIteration,
                                    std::vector<CdfEntry>* cdfOut = nullptr);

    static double IntegrateSimpson(double x0, double x1, double x2, double y0, double y1,
                                   double y2);

    /// Refines intervals[index], which lies at the given depth, appending its halves to the
    /// list; leaves it a leaf when the split is not needed.
    static void TryDivide(std::vector<Interval>& intervals, int index, int minIteration,
                          int maxIteration, double epsilon, const IFunction& func, int depth);
};

}  // namespace Drumo::Statistics
