#pragma once
// A run's record: enough to play it again step for step. A text file, one line a frame:
//
//   wobbelman-record 1
//   version 0.9.0
//   seed 1234
//   batch 1                          headless (the stand-ins behave differently without a window)
//   autoplay 1                       the bot played: a replay runs it too, for its physics queries,
//                                    and takes its input from the record
//   file prefs.json {"levelIndex":3}  a stored file as the run found it (\n, \\, \xNN escaped)
//   frames
//   0.016683 S 540 960 160 540 960 60 M 270 595 D0 270 595
//   0.016702
//
// A frame line is its length in seconds, then what happened before it: `S` the window's drawable
// size, dpi and the display's mode (when they changed), `P1`/`P0` paused or not, and the input
// events in the order queued: `D<button> x y`, `U<button> x y`, `M x y`, `W x y` (wheel steps),
// `TD finger x y d|i|s`, `TM finger x y`, `TU finger x y`, `KD key`, `KU key`, `F1`/`F0` focus.
// Positions are screen pixels from the top-left.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "engine/input/input.h"

namespace wm::app {

/// The stored files that change how a run goes, relative to the data folder.
inline constexpr const char* kRecordedFiles[] = {"prefs.json", "services.json",
                                                 "sdk/attribution-device-id"};
/// The record of the last run, in the data folder; the one before it is kept beside it.
inline constexpr const char* kLastRunRecord = "last-run.record";
inline constexpr const char* kPreviousRunRecord = "previous-run.record";

struct ScreenFacts {
    int drawableWidth = 0, drawableHeight = 0;
    float dpi = 0;
    int displayWidth = 0, displayHeight = 0;
    uint32_t refreshRate = 0;
    bool operator==(const ScreenFacts&) const = default;
    static ScreenFacts Current();
    void Apply() const;
};

struct RecordedFrame {
    double length = 0;
    std::optional<ScreenFacts> screen;
    std::optional<bool> paused;
    std::vector<InputEvent> events;
};

struct RunRecord {
    std::string version;
    uint32_t seed = 0;
    bool batch = true;
    bool autoplay = false;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, contents
    std::vector<RecordedFrame> frames;

    /// Null with `error` as "file:line: what".
    [[nodiscard]] static std::optional<RunRecord> Load(const std::string& path,
                                                       std::string& error);
    [[nodiscard]] static std::optional<RunRecord> Parse(const std::string& text,
                                                        const std::string& sourceName,
                                                        std::string& error);
};

/// Writes the record of the running program into one or more files, each with a size cap past
/// which it stops with a note (the frames it holds still replay).
class RunRecorder final : public Subsystem {
public:
    explicit RunRecorder(Scene&) {}
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    /// `yieldsToSave`: the file stops before it takes the room a save of the player's progress
    /// needs (the one kept in the data folder).
    [[nodiscard]] bool AddFile(const std::string& path, size_t capBytes, bool yieldsToSave,
                               std::string& error);
    /// Taps the input queue; once, before the first frame, with the stored files already read.
    void Begin(uint32_t seed, bool batch, bool autoplay,
               const std::vector<std::pair<std::string, std::string>>& files);
    /// Before the frame, after the window's events: its length and the window's state.
    void StartFrame(double length);
    /// After the input system took the queue: what it took first is this frame's.
    void OnInput() override;
    int Order() const override { return -99; }
    /// Everything written so far is in the files.
    void Flush();

private:
    struct Sink {
        std::FILE* file = nullptr;
        std::string path;
        size_t cap = 0;
        size_t written = 0;
        bool yieldsToSave = false;
        bool capped = false;
        size_t roomUntil = 0;  // written bytes that the last ask for room covers
    };
    void Write(const std::string& text);

    static constexpr size_t kRoomCheckBytes = 4096;
    std::vector<Sink> sinks;
    std::vector<InputEvent> pending;
    std::string line;  // the frame's, kept for its storage
    double length = 0;
    std::optional<ScreenFacts> lastScreen;
    bool lastPaused = false;
    bool started = false;
};

/// Reads the stored files a record lists, as they are in `dataDir` now.
std::vector<std::pair<std::string, std::string>> ReadRecordedFiles(const std::string& dataDir);
/// Puts a record's stored files into `dataDir`, and takes away those it does not list.
[[nodiscard]] bool WriteRecordedFiles(const RunRecord& record, const std::string& dataDir,
                                      std::string& error);

/// Feeds a record's frames back: live input is shut out while it is set up.
class RunReplayer {
public:
    explicit RunReplayer(const RunRecord& record);
    ~RunReplayer();
    RunReplayer(const RunReplayer&) = delete;
    RunReplayer& operator=(const RunReplayer&) = delete;

    /// The next frame's length, or none after the last frame.
    std::optional<double> NextFrameLength() const;
    /// Before the frame, after the window's events: the recorded window state and input.
    void StartFrame();

private:
    const RunRecord& record;
    size_t next = 0;
    bool injecting = false;
    std::optional<ScreenFacts> screen;
};

}  // namespace wm::app
