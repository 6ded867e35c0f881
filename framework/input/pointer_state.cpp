/*
 * Keeps one record per pointer id, filled by down and up notifications or by polling a handler,
 * and answers questions about movement from those records. A record holds the current, the
 * previous and the down position in pixels; the normalised values are worked out on request
 * through NormalizePointer. Records stay in the list after their pointer goes up, so the sums skip
 * those that are not down.
 */
#include "framework/input/pointer_state.h"

#include "framework/input/full_screen_input_handler.h"

namespace Drumo {

using wm::Vector2;
using N = FullScreenInputHandler;

Vector2 PointerState::Pointer::NormalizedScreenPosition() const {
    return N::NormalizePointer(position);
}
Vector2 PointerState::Pointer::PrevNormalizedScreenPosition() const {
    return N::NormalizePointer(previous);
}
Vector2 PointerState::Pointer::DownNormalizedScreenPosition() const {
    return N::NormalizePointer(downPosition);
}
Vector2 PointerState::Pointer::NormalizedScreenPositionDelta() const {
    return N::NormalizePointer(position) - N::NormalizePointer(previous);
}
Vector2 PointerState::Pointer::DownNormalizedScreenPositionDelta() const {
    return N::NormalizePointer(position) - N::NormalizePointer(downPosition);
}

// The delta covers the last update alone: (10, 0) followed by (14, 0) gives (4, 0), and a second
// call with (14, 0) gives zero.
void PointerState::Pointer::UpdatePosition(Vector2 p) {
    previous = position;
    position = p;
}

void PointerState::Pointer::OnDown(Vector2 p) {
    down = true;
    downTime = std::chrono::steady_clock::now();
    // All three start equal, so both deltas are zero at the down and show no jump from where the
    // pointer was last seen.
    position = previous = downPosition = p;
}

PointerState::Pointer& PointerState::GetPointer(int id) {
    for (Pointer& p : pointers)
        if (p.Id() == id) return p;
    // Growing the vector may move the records, so references and IPointers taken earlier can
    // dangle once a new id appears.
    pointers.emplace_back(id);
    return pointers.back();
}

void PointerState::UpdatePositions(FullScreenInputHandler& handler) {
    // Polling moves pointers but puts none down; that takes OnDown.
    for (const auto& p : handler.GetPointers()) GetPointer(p.Id).UpdatePosition(p.ScreenPosition);
    for (Pointer& p : pointers)
        if (p.Down() && !handler.GetPointer(p.Id())) p.OnUp();
}

bool PointerState::AnyDown() const {
    for (const Pointer& p : pointers)
        if (p.Down()) return true;
    return false;
}

void PointerState::ResetDownPointers() {
    for (Pointer& p : pointers)
        if (p.Down()) p.ResetDownPointer();
}

std::optional<Vector2> PointerState::NewestNormalizedPointer() const {
    std::optional<Vector2> result;
    IPointer::TimePoint best = IPointer::TimePoint::min();
    for (const Pointer& p : pointers)
        if (p.Down() && p.DownTime() > best) {
            best = p.DownTime();
            result = p.NormalizedScreenPosition();
        }
    return result;
}

Vector2 PointerState::DownPointerDeltaSum() const {
    for (const Pointer& p : pointers)
        if (p.Down()) return p.DownScreenPositionDelta();
    return Vector2(0);
}

// Opposite movements cancel: (0.1, 0) and (-0.1, 0) sum to zero.
Vector2 PointerState::DownNormalizedPointerDeltaSum() const {
    Vector2 sum(0);
    for (const Pointer& p : pointers)
        if (p.Down()) sum += p.DownNormalizedScreenPositionDelta();
    return sum;
}

Vector2 PointerState::NormalizedPointerDeltaSum() const {
    Vector2 sum(0);
    for (const Pointer& p : pointers)
        if (p.Down()) sum += p.NormalizedScreenPositionDelta();
    return sum;
}

std::vector<const IPointer*> PointerState::GetPointers() const {
    std::vector<const IPointer*> out;
    for (const Pointer& p : pointers) out.push_back(&p);
    return out;
}

}  // namespace Drumo
