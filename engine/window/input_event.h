#pragma once
// What the window system (or a script, or a run's record) tells the input facility, in the
// engine's own terms: keys, pointer and finger events, the wheel, focus. The window produces these;
// `Input` turns them into the states of a frame.

#include "engine/core/math.h"

namespace wm {

enum class KeyCode : int {
    None = 0,
    Backspace,
    Tab,
    Return,
    Escape,
    Space,
    Delete,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    UpArrow,
    DownArrow,
    RightArrow,
    LeftArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    Count
};

/// A finger on the screen, a pointer through a touch pad or remote, or a pen.
enum class TouchType { Direct, Indirect, Stylus };

/// One platform or scripted event. Positions are in screen pixels from the TOP-left, as the window
/// system and screenshots give them; applied, row y becomes `pointerSpaceHeight() - 1 - y`, so that
/// every on-screen pixel stays inside [0, height).
struct InputEvent {
    enum class Kind {
        MouseDown,
        MouseUp,
        MouseMove,
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        Focus,
        Scroll
    };
    Kind kind = Kind::MouseMove;
    int id = 0;  // mouse button 0..2, or finger id
    Vector2 position{0};
    Vector2 scroll{0};  // Scroll: wheel steps, x to the right, y away from the user
    TouchType touchType = TouchType::Direct;
    KeyCode key = KeyCode::None;
    bool focus = true;
};

}  // namespace wm
