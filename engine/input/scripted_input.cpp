/*
 * Reads a text script of timed input lines and plays it back as queued input events. `Load` reads
 * the file and hands the text to `Parse`, which checks each line, and the pairing of downs and ups
 * across lines, and gives up at the first error. `QueueDue` then walks the parsed list as the
 * clock advances, fills in the position that a bare `up` leaves out, and passes the events to
 * `Input::QueueEvent`. Parsing refuses times that go backwards, and playback relies on it: it
 * stops at the first event not yet due.
 */
#include "engine/input/scripted_input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/assets/json_fields.h"

namespace wm {
namespace {

// No pointer lands farther than this from the window, and a float holds it exactly to the pixel.
constexpr double kMaxPosition = 1e6;

// A word of the script as quoted in a message: short, and nothing that a terminal would act on.
std::string Excerpt(std::string_view word) {
    // Limits the bytes read, not the length written: an escaped byte takes four characters, so a
    // tab becomes `\x09`.
    constexpr size_t kMax = 32;
    std::string out;
    for (size_t i = 0; i < word.size() && i < kMax; ++i) {
        auto c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    if (word.size() > kMax) out += "...";
    return out;
}

bool ParseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    // `strtod` sets errno on overflow but never clears it, so an old value would count as an error
    // here. The whole word must be used up, which refuses "5px"; "1e999" fails on errno, and "inf"
    // and "nan", which `strtod` accepts, fail on `isfinite`.
    errno = 0;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out);
}

}  // namespace

// On failure returns nullopt with `error` set to source, line and reason; on success `error` is
// left alone. Text with no events gives an empty script, and a script may end with the pointer or
// a finger still down.
std::optional<ScriptedInput> ScriptedInput::Parse(std::string_view text,
                                                  std::string_view sourceName, std::string& error) {
    ScriptedInput script;
    std::istringstream lines{std::string(text)};
    std::string line;
    int lineNumber = 0;
    double lastTime = 0;
    // What the script holds down so far, the pointer apart from the fingers, so that an up without
    // its down is refused here and not during play.
    bool pointerDown = false;
    std::map<int, bool> touchesDown;
    auto fail = [&](const std::string& what) {
        error = fmt::format("{}:{}: {}", sourceName, lineNumber, what);
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // A '#' starts a comment anywhere in the line. Lines left empty are skipped but still
        // counted, so messages keep the right number.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;

        if (words[0] != "at")
            return fail(
                fmt::format("expected 'at <seconds> <action>', got '{}'", Excerpt(words[0])));
        ScriptEvent e;
        e.line = lineNumber;
        if (words.size() < 3) return fail("expected 'at <seconds> <action>'");
        if (!ParseNumber(words[1], e.time) || e.time < 0)
            return fail(fmt::format("bad time '{}' (seconds, not negative)", Excerpt(words[1])));
        // Equal times are allowed, and such events keep their order in the script.
        if (e.time < lastTime)
            return fail(fmt::format("time {} is before the previous line's {}", e.time, lastTime));
        const std::string& action = words[2];
        // Words after the action: "at 0.5 down 10 20" has five words, so this is 2. The size check
        // above keeps the subtraction from wrapping.
        size_t args = words.size() - 3;
        std::string badPosition;
        // Reads words 3 and 4 without a size check, so callers test `args` first.
        auto readPosition = [&]() -> bool {
            double x = 0, y = 0;
            if (!ParseNumber(words[3], x) || !ParseNumber(words[4], y)) {
                badPosition = fmt::format("'{}' has a bad position '{} {}'", action,
                                          Excerpt(words[3]), Excerpt(words[4]));
                return false;
            }
            if (std::fabs(x) > kMaxPosition || std::fabs(y) > kMaxPosition) {
                badPosition =
                    fmt::format("'{}' position {} {} is out of range (at most {} pixels)", action,
                                Excerpt(words[3]), Excerpt(words[4]), kMaxPosition);
                return false;
            }
            e.position = {float(x), float(y)};
            return true;
        };
        if (action == "down" || action == "move") {
            if (args != 2) return fail(fmt::format("'{}' takes two numbers: x y", action));
            if (!readPosition()) return fail(badPosition);
            e.action = action == "down" ? ScriptEvent::Action::Down : ScriptEvent::Action::Move;
            if (e.action == ScriptEvent::Action::Down) {
                if (pointerDown) return fail("'down' while the pointer is already down");
                pointerDown = true;
            }
        } else if (action == "up") {
            if (args != 0 && args != 2) return fail("'up' takes no position or two numbers: x y");
            if (args == 2 && !readPosition()) return fail(badPosition);
            if (!pointerDown) return fail("'up' without a 'down' before it");
            pointerDown = false;
            e.action = ScriptEvent::Action::Up;
            // NaN marks a position left out; `QueueDue` replaces it. It cannot clash with a
            // written one, since `ParseNumber` refuses NaN.
            if (args == 0) e.position = {NAN, NAN};
        } else if (action == "key") {
            if (args != 1) return fail("'key' takes one key name");
            e.key = KeyFromName(words[3]);
            if (e.key == KeyCode::None)
                return fail(fmt::format("unknown key '{}'", Excerpt(words[3])));
            e.action = ScriptEvent::Action::Key;
        } else if (action == "click") {
            if (args != 2) return fail("'click' takes two numbers: x y");
            if (!readPosition()) return fail(badPosition);
            // A click is a press and its release in one, so `pointerDown` stays as it is.
            if (pointerDown) return fail("'click' while the pointer is already down");
            e.action = ScriptEvent::Action::Click;
        } else if (action == "scroll") {
            if (args != 2) return fail("'scroll' takes two numbers: steps to the right, away");
            // Borrows `e.position` for the steps, which `QueueDue` moves to `scroll`; the pixel
            // limit applies to them as well.
            if (!readPosition()) return fail("'scroll' has bad steps");
            e.action = ScriptEvent::Action::Scroll;
        } else if (action == "touch") {
            if (args < 2) return fail("'touch' takes a finger and down, move or up");
            double finger = 0;
            if (!ParseNumber(words[3], finger) || finger < 0 || finger > 1000 ||
                finger != std::floor(finger))
                return fail(fmt::format("bad finger '{}' (0 to 1000)", Excerpt(words[3])));
            e.finger = int(finger);
            const std::string& phase = words[4];
            // The finger and the phase take words 3 and 4, so callers pass 5 for the first
            // coordinate.
            auto position = [&](size_t at) {
                double x = 0, y = 0;
                if (!ParseNumber(words[at], x) || !ParseNumber(words[at + 1], y)) return false;
                if (std::fabs(x) > kMaxPosition || std::fabs(y) > kMaxPosition) return false;
                e.position = {float(x), float(y)};
                return true;
            };
            auto& down = touchesDown[e.finger];
            if (phase == "down") {
                if (args != 4 && args != 5) return fail("'touch N down' takes x y and a kind");
                if (!position(5)) return fail("'touch N down' has a bad position");
                if (args == 5) {
                    const std::string& kind = words[7];
                    if (kind == "direct")
                        e.touchType = TouchType::Direct;
                    else if (kind == "indirect")
                        e.touchType = TouchType::Indirect;
                    else if (kind == "stylus")
                        e.touchType = TouchType::Stylus;
                    else
                        return fail(fmt::format(
                            "unknown touch kind '{}' (direct, indirect, stylus)", Excerpt(kind)));
                }
                if (down) return fail(fmt::format("finger {} is already down", e.finger));
                down = true;
                e.action = ScriptEvent::Action::TouchDown;
            } else if (phase == "move" || phase == "up") {
                bool up = phase == "up";
                // "touch 1 up" has 2 arguments, "touch 1 up 10 20" has 4; only an up may leave the
                // position out.
                if (args != 4 && !(up && args == 2))
                    return fail(fmt::format("'touch N {}' takes x y", phase));
                if (args == 4 && !position(5))
                    return fail(fmt::format("'touch N {}' has a bad position", phase));
                if (!down) return fail(fmt::format("finger {} is not down", e.finger));
                if (up) down = false;
                if (args == 2) e.position = {NAN, NAN};
                e.action = up ? ScriptEvent::Action::TouchUp : ScriptEvent::Action::TouchMove;
            } else {
                return fail(
                    fmt::format("unknown touch phase '{}' (down, move, up)", Excerpt(phase)));
            }
        } else if (action == "focus") {
            if (args != 1 || (words[3] != "on" && words[3] != "off"))
                return fail("'focus' takes on or off");
            e.action = ScriptEvent::Action::Focus;
            e.focus = words[3] == "on";
        } else if (action == "window") {
            // The order of the tests matters: `args` comes first so that `words[4]` exists when it
            // is read.
            double w = 0, h = 0;
            if (args != 2 || !ParseNumber(words[3], w) || !ParseNumber(words[4], h) || w < 1 ||
                h < 1 || w > 8192 || h > 8192 || w != std::floor(w) || h != std::floor(h))
                return fail("'window' takes a width and a height: whole pixels, 1 to 8192");
            e.action = ScriptEvent::Action::Window;
            e.position = {float(w), float(h)};
        } else {
            return fail(fmt::format(
                "unknown action '{}' (down, move, up, key, click, scroll, touch, focus, window)",
                Excerpt(action)));
        }
        lastTime = e.time;
        script.list.push_back(e);
    }
    return script;
}

std::optional<ScriptedInput> ScriptedInput::Load(const std::string& path, std::string& error) {
    std::string text;
    ReadFailure failure = ReadFailure::None;
    if (!ReadTextFile(path, text, error, &failure)) {
        // Only a missing file gets its own message; other failures keep what `ReadTextFile`
        // reported.
        if (failure == ReadFailure::Missing)
            error = fmt::format("{}: cannot open the script", path);
        return std::nullopt;
    }
    return Parse(text, path, error);
}

// Each event is consumed once, as `next` only moves forward. After a long frame several may fall
// due together; they are queued at once, and `Input::BeginFrame` spreads those that cannot share a
// frame.
void ScriptedInput::QueueDue(double time) {
    using A = ScriptEvent::Action;
    using K = InputEvent::Kind;
    // The frame clock is a float sum; the tolerance keeps "at 0.5" on the frame that reaches 0.5.
    while (next < list.size() && list[next].time <= time + 1e-5) {
        const ScriptEvent& s = list[next++];
        InputEvent e;
        e.id = 0;
        e.position = s.position;
        switch (s.action) {
            case A::Down:
                e.kind = K::MouseDown;
                break;
            case A::Move:
                e.kind = K::MouseMove;
                break;
            case A::Up:
                e.kind = K::MouseUp;
                if (std::isnan(e.position.x)) e.position = lastPosition;
                break;
            case A::Key:
                e.kind = K::KeyDown;
                e.key = s.key;
                // Queues the press here; the release goes out with the shared call after the
                // switch and shows a frame later, since `Apply` lets a key change once per frame.
                Input::QueueEvent(e);
                e.kind = K::KeyUp;
                break;
            case A::Click:
                e.kind = K::MouseDown;
                Input::QueueEvent(e);
                e.kind = K::MouseUp;
                break;
            case A::Focus:
                e.kind = K::Focus;
                e.focus = s.focus;
                Input::QueueEvent(e);
                // `continue` goes on with the next event, past the code below that would store a
                // pointer position and queue this event again.
                continue;
            case A::Window:
                // Called at once, not queued, so it runs before the events queued in this call are
                // applied. Without a sizer the event is simply used up.
                if (windowSizer) windowSizer(int(s.position.x), int(s.position.y));
                continue;
            case A::Scroll:
                e.kind = K::Scroll;
                e.scroll = s.position;
                Input::QueueEvent(e);
                continue;
            case A::TouchDown:
            case A::TouchMove:
            case A::TouchUp: {
                e.kind = s.action == A::TouchDown   ? K::TouchDown
                         : s.action == A::TouchMove ? K::TouchMove
                                                    : K::TouchUp;
                e.id = s.finger;
                e.touchType = s.touchType;
                auto it = std::find_if(fingerPositions.begin(), fingerPositions.end(),
                                       [&](auto& f) { return f.first == s.finger; });
                if (std::isnan(e.position.x))
                    e.position = it != fingerPositions.end() ? it->second : Vector2(0);
                // Stored after the replacement above, so that no NaN is kept: after a down at 10
                // 20 and a move to 30 40, a bare up lifts at 30 40.
                if (it != fingerPositions.end())
                    it->second = e.position;
                else
                    fingerPositions.push_back({s.finger, e.position});
                Input::QueueEvent(e);
                continue;
            }
        }
        // A key line carries no position; storing it would lose the pointer's place. After "down
        // 10 20" and a key, a bare "up" must still release at 10 20.
        if (s.action != A::Key) lastPosition = e.position;
        Input::QueueEvent(e);
    }
}

}  // namespace wm
