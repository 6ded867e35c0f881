/*
 * Writes a run's seed, stored files, screen state, frame lengths and input to a text record, and
 * plays such a record back. While recording, an input filter collects events, and `OnInput` turns
 * them into one line per frame, which goes to each open sink. For a replay, `Parse` rebuilds the
 * frames, and `RunReplayer` applies them one by one while its own filter holds back live events.
 * The writing helpers and `ParseFrame` are two halves of one format and must change together.
 * Recorder and replayer both use the single input event filter, so only one of them can be active
 * at a time.
 */
#include "app/replay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/json_fields.h"
#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/screen.h"

namespace wm::app {

namespace fs = std::filesystem;

namespace {

// `Begin` writes this as the first line and `Parse` wants an exact match, so changing it makes
// existing records unreadable.
constexpr const char* kMagic = "wobbelman-record 1";

// Keeps a whole file's contents on one line of the record: a tab becomes `\x09`, a line break
// `\n`. The loop reads unsigned chars because bytes from 0x80 up, as in UTF-8 text, would be
// negative as signed ones and be taken for control characters; here they pass through unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out += char(c);
    }
    return out;
}

// Reverses `Escape`. A backslash at the very end, an unknown letter after one or a bad hex pair
// returns false, and `out` then holds only the part decoded so far.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        if (text[i] == '\\') {
            out += '\\';
        } else if (text[i] == 'n') {
            out += '\n';
        } else if (text[i] == 'x' && i + 2 < text.size()) {
            char hex[3] = {text[i + 1], text[i + 2], 0};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            // `strtol` stops at the first character it cannot use, so for `\x4g` the end lies one
            // short and the escape is refused. After a good pair `i` moves to the second digit,
            // and the loop's own step goes past it.
            if (end != hex + 2) return false;
            out += char(v);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Accepts a word only if all of it is one finite number: "12ab", "nan" and "1e999" fail. `errno`
// is cleared first because `strtod` sets it on a range error but never resets it. `out` may be
// changed even when the result is false.
bool Number(const std::string& word, double& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out);
}

std::string Pos(Vector2 p) {
    return fmt::format("{} {}", p.x, p.y);  // shortest text that reads back as the same float
}

// Gives one event as words without a leading space, which the caller adds. `ParseFrame` splits
// lines at whitespace and reads a key back as a single word through `KeyFromName`.
std::string EventText(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::MouseDown:
            return fmt::format("D{} {}", e.id, Pos(e.position));
        case K::MouseUp:
            return fmt::format("U{} {}", e.id, Pos(e.position));
        case K::MouseMove:
            return "M " + Pos(e.position);
        case K::Scroll:
            return "W " + Pos(e.scroll);
        case K::TouchDown:
            return fmt::format("TD {} {} {}", e.id, Pos(e.position),
                               e.touchType == TouchType::Direct     ? 'd'
                               : e.touchType == TouchType::Indirect ? 'i'
                                                                    : 's');
        case K::TouchMove:
            return fmt::format("TM {} {}", e.id, Pos(e.position));
        case K::TouchUp:
            return fmt::format("TU {} {}", e.id, Pos(e.position));
        case K::KeyDown:
            return fmt::format("KD {}", KeyName(e.key));
        case K::KeyUp:
            return fmt::format("KU {}", KeyName(e.key));
        case K::Focus:
            return e.focus ? "F1" : "F0";
    }
    return {};
}

// The six values stand in the order in which `ParseFrame` fills its array.
std::string ScreenText(const ScreenFacts& s) {
    return fmt::format("S {} {} {} {} {} {}", s.drawableWidth, s.drawableHeight, s.dpi,
                       s.displayWidth, s.displayHeight, s.refreshRate);
}

// One frame line's words after the length.
bool ParseFrame(const std::vector<std::string>& w, RecordedFrame& f, std::string& what) {
    using K = InputEvent::Kind;
    // Word 0 is the frame's length, which the caller has already read.
    size_t i = 1;
    // By now `i` is past the item's name, so `w[i - 1]` is that name. For the words `0.0167 M
    // 270`, `i` is 2 and two values would need four words, so the message is "'M' takes 2 values".
    auto need = [&](size_t n) {
        if (i + n > w.size()) {
            what = fmt::format("'{}' takes {} values", w[i - 1], n);
            return false;
        }
        return true;
    };
    // Moves on only after a good number, so the callers' reads follow one another without
    // counting. It does no bounds check of its own: `need` has to come first.
    auto num = [&](double& v) {
        if (!Number(w[i], v)) {
            what = fmt::format("bad number '{}'", w[i].substr(0, 32));
            return false;
        }
        ++i;
        return true;
    };
    auto pos = [&](Vector2& p) {
        double x = 0, y = 0;
        if (!num(x) || !num(y)) return false;
        p = {float(x), float(y)};
        return true;
    };
    while (i < w.size()) {
        const std::string& word = w[i++];
        InputEvent e;
        double v = 0;
        // Screen and pause items set the frame's state and skip the `push_back` below; if one is
        // repeated on a line, the last one counts.
        if (word == "S") {
            if (!need(6)) return false;
            double d[6];
            for (double& x : d)
                if (!num(x)) return false;
            f.screen = ScreenFacts{int(d[0]), int(d[1]),      float(d[2]),
                                   int(d[3]), int(d[4]), uint32_t(d[5])};
            continue;
        }
        if (word == "P0" || word == "P1") {
            f.paused = word == "P1";
            continue;
        }
        if (word == "F0" || word == "F1") {
            e.kind = K::Focus;
            e.focus = word == "F1";
        } else if (word.size() == 2 && (word[0] == 'D' || word[0] == 'U') && word[1] >= '0' &&
                   word[1] <= '2') {
            if (!need(2)) return false;
            e.kind = word[0] == 'D' ? K::MouseDown : K::MouseUp;
            e.id = word[1] - '0';
            if (!pos(e.position)) return false;
        } else if (word == "M" || word == "W") {
            if (!need(2)) return false;
            e.kind = word == "M" ? K::MouseMove : K::Scroll;
            if (!pos(word == "M" ? e.position : e.scroll)) return false;
        } else if (word == "TD" || word == "TM" || word == "TU") {
            // A touch down has four values: finger, x, y and the touch type. The other two kinds
            // have no type.
            if (!need(word == "TD" ? 4 : 3) || !num(v)) return false;
            e.id = int(v);
            e.kind = word == "TD" ? K::TouchDown : word == "TM" ? K::TouchMove : K::TouchUp;
            if (!pos(e.position)) return false;
            if (e.kind == K::TouchDown) {
                // In bounds because `need(4)` counted this word as well.
                const std::string& t = w[i++];
                e.touchType = t == "i" ? TouchType::Indirect
                              : t == "s" ? TouchType::Stylus
                                         : TouchType::Direct;
            }
        } else if (word == "KD" || word == "KU") {
            if (!need(1)) return false;
            e.kind = word == "KD" ? K::KeyDown : K::KeyUp;
            e.key = KeyFromName(w[i++]);
            if (e.key == KeyCode::None) {
                what = fmt::format("unknown key '{}'", w[i - 1].substr(0, 32));
                return false;
            }
        } else {
            what = fmt::format("unknown item '{}'", word.substr(0, 32));
            return false;
        }
        f.events.push_back(e);
    }
    return true;
}

}  // namespace

ScreenFacts ScreenFacts::Current() {
    Resolution d = Screen::currentResolution();
    return {Screen::drawableWidth(), Screen::drawableHeight(), Screen::dpi(),
            d.width,                 d.height,                 d.refreshRateRatio.numerator};
}

// A record keeps the refresh rate as one whole number, so it goes back as a fraction over 1.
void ScreenFacts::Apply() const {
    Screen::SetPlatformFacts(drawableWidth, drawableHeight, dpi,
                             Resolution{displayWidth, displayHeight, {refreshRate, 1}});
}

// A missing file gets a message of its own; for other failures `error` stays as `ReadTextFile`
// left it.
std::optional<RunRecord> RunRecord::Load(const std::string& path, std::string& error) {
    std::string text;
    ReadFailure failure = ReadFailure::None;
    if (!ReadTextFile(path, text, error, &failure)) {
        if (failure == ReadFailure::Missing) error = path + ": cannot open the record";
        return std::nullopt;
    }
    return Parse(text, path, error);
}

// Reads header lines until `frames`, then treats each further line as a frame. Text without any
// line break is cut to nothing, since `npos + 1` wraps to 0, and so ends as "no frames".
std::optional<RunRecord> RunRecord::Parse(const std::string& text, const std::string& source,
                                          std::string& error) {
    RunRecord r;
    // A run that was killed may have left half a line: the frames before it still replay.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::string line;
    // Counts blank lines and comments too, so that messages give the line an editor shows.
    int n = 0;
    bool inFrames = false, sawSeed = false;
    auto fail = [&](const std::string& what) {
        error = fmt::format("{}:{}: {}", source, n, what);
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++n;
        if (n == 1) {
            if (line != kMagic) return fail("not a wobbelman run record");
            continue;
        }
        // Skipping `#` lines also lets the recorder's own note about its size limit pass.
        if (line.empty() || line[0] == '#') continue;
        if (inFrames) {
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            if (words.empty()) continue;
            RecordedFrame f;
            // A length of zero is allowed, a negative one is not.
            if (!Number(words[0], f.length) || f.length < 0)
                return fail(fmt::format("bad frame length '{}'", words[0].substr(0, 32)));
            std::string what;
            if (!ParseFrame(words, f, what)) return fail(what);
            r.frames.push_back(std::move(f));
            continue;
        }
        // Only the first space separates key from value, so spaces in a file's contents survive. A
        // line without a space is all key, with an empty value.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "frames") {
            if (!sawSeed) return fail("no seed before the frames");
            inFrames = true;
        } else if (key == "version") {
            r.version = rest;
        } else if (key == "seed") {
            double v = 0;
            // A double holds every 32-bit integer exactly, so 4294967295 survives the detour. The
            // range is checked before the cast, because converting a value that does not fit is
            // undefined; `floor` rejects fractions such as 1.5.
            if (!Number(rest, v) || v < 0 || v > 4294967295.0 || v != std::floor(v))
                return fail("bad seed");
            r.seed = uint32_t(v);
            sawSeed = true;
        } else if (key == "batch") {
            r.batch = rest == "1";
        } else if (key == "autoplay") {
            r.autoplay = rest == "1";
        } else if (key == "file") {
            size_t s = rest.find(' ');
            std::string name = rest.substr(0, s), contents;
            bool known = false;
            // `WriteRecordedFiles` later replaces files under these names in the data folder, so a
            // record naming any other file is refused here.
            for (const char* f : kRecordedFiles) known = known || name == f;
            if (!known) return fail(fmt::format("'{}' is not a stored file", name.substr(0, 64)));
            if (!Unescape(s == std::string::npos ? "" : rest.substr(s + 1), contents))
                return fail("bad escape in the file's contents");
            r.files.emplace_back(name, contents);
        } else {
            return fail(fmt::format("unknown line '{}'", key.substr(0, 32)));
        }
    }
    if (!inFrames) return fail("no frames");
    return r;
}

// The filter set by `Begin` captures `this` and must go before the object does. A recorder that
// never began leaves the filter alone, as it may belong to someone else.
RunRecorder::~RunRecorder() {
    if (started) Input::SetEventFilter(nullptr);
    for (Sink& s : sinks)
        if (s.file) std::fclose(s.file);
}

// Call this before `Begin`: a sink added later would miss the header, and its file would not load.
// An existing file is emptied. A folder that cannot be created is not reported by itself but shows
// up as the failed open.
bool RunRecorder::AddFile(const std::string& path, size_t cap, bool yieldsToSave,
                          std::string& error) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    sinks.push_back({f, path, cap, 0, yieldsToSave});
    return true;
}

// Each sink takes the text whole or not at all, so a limit never cuts a line in half. Sinks stop
// independently: one that reached its cap does not hold up the others.
void RunRecorder::Write(const std::string& text) {
    for (Sink& s : sinks) {
        if (s.capped) continue;
        // Filling the cap exactly is still allowed. With a cap of 1000 and 980 bytes written, 20
        // more fit, while 30 stop the sink.
        if (s.written + text.size() > s.cap) {
            // The frames so far still replay; the note says the run went on.
            std::fputs("# the record stops here: it reached its size limit\n", s.file);
            std::fflush(s.file);
            s.capped = true;
            Log::Warningf("Run record {}: reached {} bytes; the rest of the run is not in it",
                          s.path, s.cap);
            continue;
        }
        // The free space is asked for a few kilobytes at a time, not at every frame.
        if (s.yieldsToSave && s.written + text.size() > s.roomUntil) {
            // `roomUntil` starts at 0, so the first write asks. With 100 bytes written and a
            // 50-byte line it asks for 4096, and no further question comes until the file would
            // pass 4196. A text above 4096 bytes asks for its own size.
            size_t ask = std::max(text.size(), kRoomCheckBytes);
            if (!PlayerPrefs::LeavesRoomForSave(fileno(s.file), ask)) {
                // No note goes into the file in this case, as even that would use up disk space;
                // the log tells of it instead.
                s.capped = true;
                Log::Warningf("Run record {}: the disk is nearly full; the rest of the run is "
                              "left out to leave room for the save",
                              s.path);
                continue;
            }
            s.roomUntil = s.written + ask;
        }
        std::fwrite(text.data(), 1, text.size(), s.file);
        s.written += text.size();
    }
}

void RunRecorder::Flush() {
    for (Sink& s : sinks)
        if (s.file) std::fflush(s.file);
}

// The header goes out before `started` is set, because `OnInput` writes frame lines from then on
// and `Parse` expects them after `frames`. Escaping keeps each stored file on a single line.
void RunRecorder::Begin(uint32_t seed, bool batch, bool autoplay,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    std::string head = fmt::format("{}\nversion {}\nseed {}\nbatch {}\nautoplay {}\n", kMagic,
                                   Application::version(), seed, batch ? 1 : 0, autoplay ? 1 : 0);
    for (auto& [name, contents] : files) head += fmt::format("file {} {}\n", name, Escape(contents));
    head += "frames\n";
    Write(head);
    Flush();
    started = true;
    // Copies each event and returns true, so the game still receives it. The capture of `this`
    // ties the filter to this object's address.
    Input::SetEventFilter([this](const InputEvent& e) {
        pending.push_back(e);
        return true;
    });
}

// Only remembers the length; the line is written in `OnInput`, once the frame's events are known.
void RunRecorder::StartFrame(double frameLength) {
    length = frameLength;
}

void RunRecorder::OnInput() {
    if (!started) return;
    // Kept between frames: a frame without input writes without allocating.
    line.clear();
    fmt::format_to(std::back_inserter(line), "{}", length);
    ScreenFacts now = ScreenFacts::Current();
    // `lastScreen` starts empty, so the first frame always carries an `S` item; later ones do only
    // after a change. The pause state starts as false, so a run that begins unpaused writes no
    // `P0`.
    if (now != lastScreen) line += " " + ScreenText(now);
    lastScreen = now;
    if (Application::isPaused() != lastPaused) line += Application::isPaused() ? " P1" : " P0";
    lastPaused = Application::isPaused();
    for (const InputEvent& e : pending) line += " " + EventText(e);
    // Events that arrive from here on belong to the next frame's line.
    pending.clear();
    line += '\n';
    Write(line);
    Flush();  // a crash is a bug report too
}

// Files that are absent or cannot be read are left out rather than reported.
std::vector<std::pair<std::string, std::string>> ReadRecordedFiles(const std::string& dataDir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : kRecordedFiles) {
        std::string text, error;
        std::error_code ec;
        std::string path = dataDir + "/" + name;
        if (!fs::is_regular_file(path, ec)) continue;
        if (ReadTextFile(path, text, error)) out.emplace_back(name, std::move(text));
    }
    return out;
}

// Each known file is removed first and written again only if the record lists it, so leftovers of
// another run cannot influence the replay. A failure stops midway, with earlier files already
// replaced.
bool WriteRecordedFiles(const RunRecord& record, const std::string& dataDir, std::string& error) {
    std::error_code ec;
    for (const char* name : kRecordedFiles) {
        fs::path path = fs::path(dataDir) / name;
        fs::remove(path, ec);
        for (auto& [file, contents] : record.files) {
            if (file != name) continue;
            // One of the recorded names lies in a subfolder, which a fresh data folder does not
            // have yet.
            fs::create_directories(path.parent_path(), ec);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << contents;
            if (!out) {
                error = fmt::format("{}: cannot be written", path.string());
                return false;
            }
        }
    }
    return true;
}

// Keeps a reference, so the record must outlive the replayer. The filter lets events in only while
// `StartFrame` is queueing its own.
RunReplayer::RunReplayer(const RunRecord& r) : record(r) {
    Input::SetEventFilter([this](const InputEvent&) { return injecting; });
}

RunReplayer::~RunReplayer() {
    Input::SetEventFilter(nullptr);
}

// Does not advance, so ask for the length before calling `StartFrame` for the same frame;
// afterwards it gives the following one.
std::optional<double> RunReplayer::NextFrameLength() const {
    if (next >= record.frames.size()) return std::nullopt;
    return record.frames[next].length;
}

// Does nothing once the frames have run out. State is applied in the order of a recorded line:
// screen, pause, then events.
void RunReplayer::StartFrame() {
    if (next >= record.frames.size()) return;
    const RecordedFrame& f = record.frames[next++];
    // Every frame: a live window's own resizes must not show through.
    if (f.screen) screen = f.screen;
    if (screen) screen->Apply();
    // Frames hold a pause value only where it changed, so without one the current state stays.
    if (f.paused) Application::SetPaused(*f.paused);
    // Raised just around the queueing, so the filter can tell recorded events from live ones.
    injecting = true;
    for (const InputEvent& e : f.events) Input::QueueEvent(e);
    injecting = false;
}

}  // namespace wm::app
