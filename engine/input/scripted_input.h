#pragma once
// Timed pointer and key events from a text file, for reproducible runs:
//
//   # comment
//   at 0.5 down 270 480     pointer (mouse button 0) pressed at pixel (270, 480) from the top-left
//   at 0.6 move 260 700
//   at 0.9 up               released where it is (or `up X Y`)
//   at 2.0 key space        key pressed, released in the next frame
//   at 2.5 click 100 200    pointer pressed and released within one frame
//   at 3.0 scroll 0 -2      mouse wheel: two steps towards the user
//   at 3.5 touch 1 down 50 60 stylus   finger 1 (a touch, not the mouse): down, move or up,
//   at 3.6 touch 1 up                  with a kind for down: direct (default), indirect, stylus
//   at 4.0 focus off        the window loses the focus (`focus on`: gets it back)
//   at 4.5 window 800 600   the window is resized to 800 x 600 (see `SetWindowSizer`)
//
// Times are seconds of unscaled game time since the run started and may not go backwards.
// Positions are finite and at most 1 000 000 pixels either way. A script file is a regular file
// of at most 16 MiB (the limit of every loader).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

namespace wm {

struct ScriptEvent {
    enum class Action {
        Down,
        Move,
        Up,
        Key,
        Click,
        Scroll,
        TouchDown,
        TouchMove,
        TouchUp,
        Focus,
        Window
    };
    double time = 0;
    Action action = Action::Move;
    Vector2 position{0};  // pixels from the top-left; Scroll: the wheel steps; Window: the size
    int finger = 0;       // Touch...
    TouchType touchType = TouchType::Direct;
    KeyCode key = KeyCode::None;
    bool focus = true;
    int line = 0;
};

class ScriptedInput {
public:
    /// Null with `error` naming the source and the line ("run.txt:3: unknown action 'jump'"); the
    /// words quoted are cut short and non-printable bytes shown as \xNN.
    [[nodiscard]] static std::optional<ScriptedInput> Parse(std::string_view text,
                                                            std::string_view sourceName,
                                                            std::string& error);
    [[nodiscard]] static std::optional<ScriptedInput> Load(const std::string& path,
                                                           std::string& error);

    const std::vector<ScriptEvent>& events() const { return list; }
    /// Queues into `Input` every event with a time at or before `time` not queued yet.
    void QueueDue(double time);
    bool finished() const { return next >= list.size(); }
    /// Starts over (a new run).
    void Rewind() { next = 0; }
    /// What resizes the window for `window W H` (the platform layer's); unset, the line does
    /// nothing.
    void SetWindowSizer(std::function<void(int width, int height)> sizer) {
        windowSizer = std::move(sizer);
    }

private:
    std::vector<ScriptEvent> list;
    size_t next = 0;
    Vector2 lastPosition{0};
    std::vector<std::pair<int, Vector2>> fingerPositions;
    std::function<void(int, int)> windowSizer;
};

}  // namespace wm
