#pragma once
// An invisible full-screen tap code: every new press is numbered by the cell of a 3 x 3 grid over
// the screen it falls in, and when the latest presses spell `code`, the match action runs (the
// services open the debug menu with it). It reads the engine's input, so it takes no press away
// from the game or the UI.

#include <deque>
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Drumo::HyperCasual {

class HiddenCommand final : public wm::Component {
public:
    /// Cells in reading order: 0 1 2 on the top row, 3 4 5 in the middle, 6 7 8 at the bottom.
    /// Scene data; an empty code is replaced at start by one that nothing matches.
    std::vector<int> code;

    void SetMatchAction(std::function<void()> action) { onMatch = std::move(action); }

    void Start() override;
    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

    /// Counts one press at a screen pixel (from the bottom-left) of a screen this big.
    void Press(wm::Vector2 position, int screenWidth, int screenHeight);
    /// The cell of a screen pixel; points on the edges go to the nearest cell.
    static int CellOf(wm::Vector2 position, int screenWidth, int screenHeight);

private:
    std::function<void()> onMatch;
    std::deque<int> recent;
};

}  // namespace Drumo::HyperCasual
