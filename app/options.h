#pragma once
// The program's command line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/scripted_input.h"

namespace wm::app {

struct RunRecord;

struct Options {
    bool headless = false;
    /// The window's size in points (headless: the screen's size in pixels); none: 540 x 960.
    std::optional<std::pair<int, int>> window;
    std::optional<int> frames;
    std::optional<double> seconds;
    std::optional<double> fixedDt;  // a fixed frame length makes a run reproducible
    std::optional<uint32_t> seed;
    std::string dataDir;
    std::string logFile;
    std::string assetDir;
    std::string scriptFile;
    std::optional<ScriptedInput> script;  // read from scriptFile while parsing
    std::string servicesFile;             // behaviour of the local SDK stand-ins
    std::string screenshotFile;
    int screenshotEvery = 0;
    std::string screenshotDir;
    bool autoplay = false;
    bool cursor = false;  // the demo cursor overlays, for recordings
    std::string traceFile;  // one line per fixed step of the character
    std::string recordFile;  // what a replay needs of this run
    std::string replayFile;
    std::shared_ptr<const RunRecord> replay;  // read from replayFile while parsing
};

struct ParseResult {
    std::optional<Options> options;  // none: exit with `exitCode` after printing `output`
    int exitCode = 0;
    std::string output;
};

/// Parses argv. Help and version exit 0; a bad option, or a `--script` file that does not load,
/// exits 2 with a one-line message (for a script: "file:line: what").
ParseResult ParseOptions(int argc, const char* const* argv);

}  // namespace wm::app
