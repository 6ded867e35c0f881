/*
 * Turns a queue of input events into states that stay fixed for a whole frame. `QueueEvent`
 * filters and stores; `BeginFrame` clears the last frame's presses and releases, feeds the queue
 * to `Apply` in order until one event has to wait, then works out the touch deltas. All of it
 * meets in the one global `state`, which the getters only read. `InputSystem::OnInput` queues the
 * script's due events just before `BeginFrame`, which lets them count in the same frame.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cctype>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/input/scripted_input.h"

namespace wm {
namespace {

constexpr int kButtons = 3;
constexpr size_t kKeys = size_t(KeyCode::Count);

struct TouchState {
    Touch touch;
    // Position at the start of the frame, or where the finger came down if it is new; `BeginFrame`
    // subtracts it to get `deltaPosition`.
    Vector2 previous{0};
    bool changedThisFrame = false;
};

struct State {
    std::array<bool, kButtons> held{}, down{}, up{};
    Vector2 mouse{0};
    Vector2 scroll{0};
    std::bitset<kKeys> keyHeld, keyDown, keyUp;
    std::vector<TouchState> touches;
    int primaryFinger = -1;  // the touch that drives button 0
    bool focus = true;
    int spaceHeight = 960;
    std::deque<InputEvent> queue;
    float lastFrameTime = 0;
    ScriptedInput* script = nullptr;
} state;

// Kept outside `State` because `Reset` replaces the whole of `state`.
std::function<bool(const InputEvent&)> eventFilter;

// Indexed by the `KeyCode` value, so the order here must follow the enum: entry 0 is None's empty
// name and "0" sits at 7. Too few names would still compile and leave empty entries at the end.
constexpr std::array<std::string_view, kKeys> kKeyNames = {
    "",        "backspace", "tab",       "return",     "escape",     "space",       "delete",
    "0",       "1",         "2",         "3",          "4",          "5",           "6",
    "7",       "8",         "9",         "a",          "b",          "c",           "d",
    "e",       "f",         "g",         "h",          "i",          "j",           "k",
    "l",       "m",         "n",         "o",          "p",          "q",           "r",
    "s",       "t",         "u",         "v",          "w",          "x",           "y",
    "z",       "uparrow",   "downarrow", "rightarrow", "leftarrow",  "f1",          "f2",
    "f3",      "f4",        "f5",        "f6",         "f7",         "f8",          "f9",
    "f10",     "f11",       "f12",       "leftshift",  "rightshift", "leftcontrol", "rightcontrol",
    "leftalt", "rightalt"};

// Flips y with the height in force when the event is applied, not when it was queued. At a height
// of 960, y 0 becomes 959 and y 959 becomes 0.
Vector2 ToBottomLeft(Vector2 topLeft) {
    return {topLeft.x, float(state.spaceHeight - 1) - topLeft.y};
}

// Also finds touches that ended in this frame, as they stay listed until the next `BeginFrame`.
// The pointer is into the vector, so adding or erasing a touch can invalidate it.
TouchState* FindTouch(int id) {
    for (auto& t : state.touches)
        if (t.touch.fingerId == id) return &t;
    return nullptr;
}

// Per frame: which buttons, keys and fingers already changed, so that a second change waits.
struct FrameTransitions {
    std::array<bool, kButtons> button{};  // pressed or released
    std::array<bool, kButtons> released{};
    std::bitset<kKeys> key;
    std::vector<int> fingers;
    bool Finger(int id) const {
        return std::find(fingers.begin(), fingers.end(), id) != fingers.end();
    }
};

// Returns false when the event must wait for the next frame.
bool Apply(const InputEvent& e, FrameTransitions& done) {
    using K = InputEvent::Kind;
    const int b = e.id;
    switch (e.kind) {
        case K::MouseDown:
        case K::MouseUp: {
            // True means consumed: an event that can never apply must leave the queue, or it would
            // block all those behind it.
            if (b < 0 || b >= kButtons) return true;
            bool press = e.kind == K::MouseDown;
            if (state.held[b] == press) return true;  // repeated press or release without press
            // A press then a release both show in this frame; a release then a press would read
            // as a press first, so the press waits.
            if (press ? done.button[b] : done.released[b]) return false;
            // With press, release, press queued for a free button, the first two are applied and
            // the third finds `button` set and waits.
            done.button[b] = true;
            if (!press) done.released[b] = true;
            state.held[b] = press;
            (press ? state.down : state.up)[b] = true;
            state.mouse = ToBottomLeft(e.position);
            return true;
        }
        case K::MouseMove:
            state.mouse = ToBottomLeft(e.position);
            return true;
        case K::TouchDown: {
            // A finger lifted in this frame comes down again in the next; a repeated down is
            // dropped.
            if (TouchState* t = FindTouch(b)) return t->touch.phase != TouchPhase::Ended;
            bool primary = state.primaryFinger < 0;
            // A finger that lands while button 0 is held or has already changed in this frame does
            // not become the primary one, even if the button is freed later; it stays a plain
            // touch.
            if (primary && (done.button[0] || state.held[0])) primary = false;
            done.fingers.push_back(b);
            TouchState t;
            t.touch.fingerId = b;
            t.touch.position = t.previous = ToBottomLeft(e.position);
            t.touch.phase = TouchPhase::Began;
            t.touch.type = e.touchType;
            t.touch.beganThisFrame = true;
            t.changedThisFrame = true;
            state.touches.push_back(t);
            if (primary) {
                state.primaryFinger = b;
                done.button[0] = true;
                state.held[0] = state.down[0] = true;
                state.mouse = t.touch.position;
            }
            return true;
        }
        case K::TouchMove:
        case K::TouchUp: {
            TouchState* t = FindTouch(b);
            if (!t || t->touch.phase == TouchPhase::Ended || t->touch.phase == TouchPhase::Canceled)
                return true;
            bool lift = e.kind == K::TouchUp;
            bool primary = b == state.primaryFinger;
            // The mouse may have released button 0 already in this frame; the lift then waits so
            // that its own release is seen.
            if (lift && primary && done.released[0]) return false;
            t->touch.position = ToBottomLeft(e.position);
            if (lift) {
                done.fingers.push_back(b);
                t->touch.phase = TouchPhase::Ended;
            } else if (t->touch.phase != TouchPhase::Began) {
                // A finger that moves in its first frame stays Began, so the game does not miss
                // the start.
                t->touch.phase = TouchPhase::Moved;
            }
            if (primary) {
                state.mouse = t->touch.position;
                if (lift) {
                    done.button[0] = done.released[0] = true;
                    state.held[0] = false;
                    state.up[0] = true;
                    state.primaryFinger = -1;
                }
            }
            return true;
        }
        case K::KeyDown:
        case K::KeyUp: {
            size_t k = size_t(e.key);
            if (k == 0 || k >= kKeys) return true;
            bool press = e.kind == K::KeyDown;
            if (state.keyHeld[k] == press) return true;
            // A key changes once per frame, so a tap queued as down and up reads as pressed in one
            // frame and released in the next.
            if (done.key[k]) return false;
            done.key[k] = true;
            state.keyHeld[k] = press;
            (press ? state.keyDown : state.keyUp)[k] = true;
            return true;
        }
        case K::Scroll:
            state.scroll += e.scroll;
            return true;
        case K::Focus:
            if (state.focus != e.focus) {
                state.focus = e.focus;
                Application::SetFocus(e.focus);
            }
            return true;
    }
    return true;
}

}  // namespace

std::string_view KeyName(KeyCode key) {
    size_t k = size_t(key);
    return k < kKeys ? kKeyNames[k] : std::string_view();
}

KeyCode KeyFromName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty()) return KeyCode::None;
    static const std::pair<std::string_view, KeyCode> aliases[] = {
        {"enter", KeyCode::Return},   {"esc", KeyCode::Escape},     {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow}, {"left", KeyCode::LeftArrow}, {"right", KeyCode::RightArrow},
        {"alpha0", KeyCode::Alpha0}};
    for (auto& [alias, key] : aliases)
        if (lower == alias) return key;
    // "alpha7" gives Alpha0 + 7, which relies on the digit codes being consecutive.
    if (lower.size() == 6 && lower.rfind("alpha", 0) == 0 &&
        std::isdigit(static_cast<unsigned char>(lower[5])))
        return KeyCode(int(KeyCode::Alpha0) + (lower[5] - '0'));
    for (size_t k = 1; k < kKeys; ++k)
        if (kKeyNames[k] == lower) return KeyCode(k);
    return KeyCode::None;
}

bool Input::GetMouseButtonDown(int b) {
    return b >= 0 && b < kButtons && state.down[b];
}
bool Input::GetMouseButton(int b) {
    return b >= 0 && b < kButtons && state.held[b];
}
bool Input::GetMouseButtonUp(int b) {
    return b >= 0 && b < kButtons && state.up[b];
}
Vector3 Input::mousePosition() {
    return {state.mouse.x, state.mouse.y, 0};
}
Vector2 Input::mouseScrollDelta() {
    return state.scroll;
}

int Input::touchCount() {
    return int(state.touches.size());
}
Touch Input::GetTouch(int index) {
    assert(index >= 0 && index < touchCount() && "Input::GetTouch: index outside [0, touchCount)");
    // With asserts compiled out, a bad index yields a default `Touch` instead of reading outside
    // the vector.
    if (index < 0 || index >= touchCount()) return {};
    return state.touches[size_t(index)].touch;
}

bool Input::GetKey(KeyCode k) {
    return size_t(k) < kKeys && state.keyHeld[size_t(k)];
}
bool Input::GetKeyDown(KeyCode k) {
    return size_t(k) < kKeys && state.keyDown[size_t(k)];
}
bool Input::GetKeyUp(KeyCode k) {
    return size_t(k) < kKeys && state.keyUp[size_t(k)];
}
bool Input::anyKey() {
    return state.keyHeld.any() ||
           std::any_of(state.held.begin(), state.held.end(), [](bool h) { return h; });
}
bool Input::anyKeyDown() {
    return state.keyDown.any() ||
           std::any_of(state.down.begin(), state.down.end(), [](bool d) { return d; });
}
bool Input::hasFocus() {
    return state.focus;
}

void Input::QueueEvent(const InputEvent& e) {
    if (eventFilter && !eventFilter(e)) return;
    state.queue.push_back(e);
}
void Input::SetEventFilter(std::function<bool(const InputEvent&)> filter) {
    eventFilter = std::move(filter);
}
void Input::SetPointerSpaceHeight(int height) {
    state.spaceHeight = std::max(1, height);
}
int Input::pointerSpaceHeight() {
    return state.spaceHeight;
}
size_t Input::queuedEventCount() {
    return state.queue.size();
}

void Input::BeginFrame() {
    state.down.fill(false);
    state.up.fill(false);
    state.keyDown.reset();
    state.keyUp.reset();
    state.scroll = Vector2(0);
    // Ended and cancelled touches have been readable for a frame by now. They must go before the
    // queue is applied, or a new down of an ended finger would keep waiting.
    std::erase_if(state.touches, [](const TouchState& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    float now = Time::unscaledTime;
    float frameDelta = now - state.lastFrameTime;
    state.lastFrameTime = now;
    for (auto& t : state.touches) {
        t.previous = t.touch.position;
        t.touch.phase = TouchPhase::Stationary;
        t.touch.beganThisFrame = false;
    }

    FrameTransitions done;
    // Stops at the first event that must wait, and all later ones wait with it, which keeps their
    // order. Since `done` starts empty and ended touches are gone, the first event in the queue is
    // always consumed, so the queue cannot get stuck.
    while (!state.queue.empty()) {
        if (!Apply(state.queue.front(), done)) break;
        state.queue.pop_front();
    }
    for (auto& t : state.touches) {
        // A tap that begins and ends in one frame has phase Ended here, so its delta is the travel
        // from where it came down.
        t.touch.deltaPosition =
            t.touch.phase == TouchPhase::Began ? Vector2(0) : t.touch.position - t.previous;
        t.touch.deltaTime = frameDelta;
    }
}

void Input::CancelPointer() {
    // With `held` cleared, a later mouse release matches the state and `Apply` drops it; a later
    // lift finds no touch, as the cancelled ones are erased first.
    state.held.fill(false);
    state.down.fill(false);
    state.up.fill(false);
    state.primaryFinger = -1;
    // A finger that came down under the screen never reached the game; one it already knew
    // ends as cancelled, and leaves with the next frame.
    std::erase_if(state.touches, [](const TouchState& t) { return t.touch.beganThisFrame; });
    for (auto& t : state.touches) t.touch.phase = TouchPhase::Canceled;
}

void Input::Reset() {
    ScriptedInput* script = state.script;
    // The script survives, but the pointer space height goes back to 960 until it is set again.
    state = State{};
    state.script = script;
}

void InputSystem::OnInput() {
    if (state.script) state.script->QueueDue(Time::unscaledTime);
    Input::BeginFrame();
}

void InputSystem::SetScript(ScriptedInput* script) {
    // `OnInput` uses this pointer each frame, so set it to null before the script is destroyed.
    state.script = script;
}

}  // namespace wm
