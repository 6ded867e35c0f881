#pragma once
// The engine's legacy input: mouse buttons, pointer position, touches, keys and focus, as states
// that hold for one whole frame. Platform events and scripted events are queued and become these
// states at the start of the next frame (`InputSystem::OnInput`).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/window/input_event.h"

namespace wm {

/// Lower-case name as scripts write it ("space", "a", "f12", "uparrow"); empty for None.
std::string_view KeyName(KeyCode key);
/// Case-insensitive; also accepts "enter", "esc", "up", "down", "left", "right", "0".."9".
KeyCode KeyFromName(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    /// Pixels from the bottom-left of the screen.
    Vector2 position{0};
    Vector2 deltaPosition{0};
    float deltaTime = 0;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
    TouchType type = TouchType::Direct;
    /// Also true for a touch that ended in the frame it began in (its phase is then Ended).
    bool beganThisFrame = true;
};

class Input {
public:
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    /// Pixels from the bottom-left; z is 0. The first touch moves it while it is down.
    static Vector3 mousePosition();
    /// Wheel steps of this frame, summed: y > 0 away from the user.
    static Vector2 mouseScrollDelta();

    static int touchCount();
    /// Asserts on an index outside [0, touchCount()).
    static Touch GetTouch(int index);
    static inline bool touchSupported = false;
    static inline bool mousePresent = true;

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();

    static bool hasFocus();

    /// Queues an event for the next frame. Main thread only.
    static void QueueEvent(const InputEvent& e);
    /// Sees every event before it is queued; an event it returns false for is dropped (a run's
    /// recorder, a replay that shuts out live input). Kept across `Reset`; null: none.
    static void SetEventFilter(std::function<bool(const InputEvent&)> filter);
    /// Height in pixels of the space that event positions are given in (the screen height).
    static void SetPointerSpaceHeight(int height);
    static int pointerSpaceHeight();

    /// Applies queued events as the states of a new frame. A press and then a release of the same
    /// button or finger are both seen in one frame (GetMouseButtonDown and GetMouseButtonUp true,
    /// the touch began and ended); any other second transition waits for the next frame, as do key
    /// presses and releases queued together.
    static void BeginFrame();
    /// Takes the pointer from the game for this frame, as a screen of the platform over the game
    /// does (a full-screen ad): no button reads held, pressed or released, the fingers read as
    /// cancelled, and the releases still to come are dropped. Call after `BeginFrame`.
    static void CancelPointer();
    /// Forgets every state and queued event (tests, a new scene).
    static void Reset();
    static size_t queuedEventCount();
};

/// Runs `Input::BeginFrame` (and the scripted input, if one is set) at the start of every frame.
class ScriptedInput;
class InputSystem final : public Subsystem {
public:
    explicit InputSystem(Scene&) {}
    void OnInput() override;
    int Order() const override { return -100; }
    /// The script whose due events are queued before each frame; not owned, may be null.
    static void SetScript(ScriptedInput* script);
};

}  // namespace wm
