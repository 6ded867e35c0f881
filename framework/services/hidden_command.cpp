/*
 * Turns new touches, or a mouse click when no touch began this frame, into grid cell numbers and
 * keeps the latest in a window as long as the code. A full match empties the window, then runs the
 * action.
 */
#include "framework/services/hidden_command.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/render/screen.h"

namespace Drumo::HyperCasual {

void HiddenCommand::VisitFields(wm::FieldVisitor& v) {
    v("code", code);
}

void HiddenCommand::Start() {
    if (code.empty()) code = {-1};  // no press falls in cell -1
}

void HiddenCommand::Update() {
    int w = wm::Screen::width(), h = wm::Screen::height();
    bool touched = false;
    for (int i = 0; i < wm::Input::touchCount(); ++i) {
        wm::Touch t = wm::Input::GetTouch(i);
        if (!t.beganThisFrame) continue;
        touched = true;
        Press(t.position, w, h);
    }
    // The first touch also drives mouse button 0: count it once.
    if (!touched && wm::Input::GetMouseButtonDown(0)) {
        wm::Vector3 p = wm::Input::mousePosition();
        Press({p.x, p.y}, w, h);
    }
}

// On a 1080 x 1920 screen, (1000, 1900) gives column floor(2.78) = 2 and band 2 from the bottom,
// so row 0 from the top: cell 2.
int HiddenCommand::CellOf(wm::Vector2 position, int screenWidth, int screenHeight) {
    auto band = [](float v, int size) {
        if (size <= 0) return 0;
        return std::clamp(int(std::floor(v * 3 / float(size))), 0, 2);
    };
    int column = band(position.x, screenWidth);
    int rowFromTop = 2 - band(position.y, screenHeight);
    return rowFromTop * 3 + column;
}

void HiddenCommand::Press(wm::Vector2 position, int screenWidth, int screenHeight) {
    if (code.empty()) return;
    recent.push_back(CellOf(position, screenWidth, screenHeight));
    while (recent.size() > code.size()) recent.pop_front();
    if (recent.size() == code.size() && std::equal(recent.begin(), recent.end(), code.begin())) {
        // Presses of one match can't count towards the next: code 0 0 needs four presses to match
        // twice, not three.
        recent.clear();
        if (onMatch) onMatch();
    }
}

}  // namespace Drumo::HyperCasual
