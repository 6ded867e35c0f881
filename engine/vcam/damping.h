#pragma once
// Frame-rate independent damping, shared by the follow body and the aim composer.

#include <cmath>

namespace wm::vcam {

/// ln(100): a damping of d seconds leaves 1 % of a sudden gap after d seconds.
inline constexpr double kDampingRate = 4.605170185988091;

/// One step of `current` chasing a goal that went from `previousGoal` to `goal` during `dt`.
/// The gap shrinks as exp(-t * ln(100) / damping) while the goal is taken to move at constant
/// speed over the step; the motion is solved exactly, so a smooth goal path gives the same result
/// whatever the frame length. No damping (0 or less) follows the goal exactly.
inline double Damp(double current, double previousGoal, double goal, double damping, double dt) {
    if (!(damping > 0)) return goal;
    if (!(dt > 0)) return current;
    double x = kDampingRate * dt / damping;
    double keep = std::exp(-x);
    // Share of the step's goal motion still ahead at the end of the step; -expm1 keeps it exact
    // for short steps.
    double lag = -std::expm1(-x) / x;
    double gap = (previousGoal - current) * keep + (goal - previousGoal) * lag;
    return goal - gap;
}

}  // namespace wm::vcam
