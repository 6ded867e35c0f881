/*
 * Turns the command line into an `Options` value, or into a message and an exit code. The CLI11
 * parser writes straight into the fields of one local `Options`, and hand-written checks then
 * cover what its validators do not: empty paths, non-finite times, the screenshot pair and the
 * window size. Script and replay files are loaded last, so their errors leave by the same route as
 * a mistyped option. The first failure returns at once, and `options` is filled only after every
 * check has passed.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "app/replay.h"
#include "engine/core/application.h"

namespace wm::app {

ParseResult ParseOptions(int argc, const char* const* argv) {
    Options o;
    // Each `add_option` below keeps a reference to a field of `o` or to a local, so these must
    // stay in place until `parse` has run; `o` is moved from only at the end.
    CLI::App cli{"WobbelMan: fling a floppy ragdoll across the course to the goal."};
    cli.set_version_flag("--version", Application::version());
    cli.add_flag("--headless", o.headless, "No window, no GL, no audio device");
    std::string window;
    cli.add_option("--window", window, "Open the window at W x H points (headless: the screen)")
        ->type_name("WxH");
    // A value out of range, such as 0, makes `parse` throw, so it ends below with exit code 2.
    cli.add_option("--frames", o.frames, "Stop after N frames")->check(CLI::Range(1, 1 << 30));
    cli.add_option("--seconds", o.seconds, "Stop after S seconds of unscaled time")
        ->check(CLI::Range(1e-3, 1e7));
    cli.add_option("--fixed-dt", o.fixedDt, "Every frame lasts S seconds (reproducible runs)")
        ->check(CLI::Range(1e-4, 1.0));
    cli.add_option("--seed", o.seed, "Seed of the random source");
    cli.add_option("--data-dir", o.dataDir, "The player's data folder (default: the platform's)");
    cli.add_option("--log", o.logFile, "Also write the log to FILE");
    cli.add_option("--assets", o.assetDir, "Asset folder (default: assets/ beside the program)");
    cli.add_option("--script", o.scriptFile, "Timed pointer and key events to play");
    cli.add_option("--services", o.servicesFile,
                   "Settings of the local ad, attribution and analytics stand-ins (default: "
                   "services.json in the data folder)");
    cli.add_option("--screenshot", o.screenshotFile, "Save a PNG of the last frame");
    // Holds the count and the folder as plain text, since the two words have different types; the
    // count is converted after parsing.
    std::vector<std::string> every;
    cli.add_option("--screenshot-every", every, "Save a PNG every N frames into DIR")
        ->expected(2)
        ->type_name("N DIR");
    cli.add_flag("--autoplay", o.autoplay, "A bot plays");
    cli.add_flag("--cursor", o.cursor,
                 "Show the pointer and its presses on screen (for recordings; Space adds a "
                 "larger finger)");
    cli.add_option("--trace", o.traceFile,
                   "Write one line per fixed step of the character (hip position and velocity, "
                   "life state, hands on ground) into FILE (- for standard output)");
    cli.add_option("--record", o.recordFile,
                   "Write what a replay needs of this run (seed, stored data, frame lengths, "
                   "input) into FILE");
    // The record brings its own seed, frame lengths, input and services settings.
    cli.add_option("--replay", o.replayFile, "Play a run's record again, frame by frame")
        ->excludes("--record")
        ->excludes("--script")
        ->excludes("--autoplay")
        ->excludes("--seed")
        ->excludes("--fixed-dt")
        ->excludes("--services");

    ParseResult r;
    // CLI11 reports help and version as exceptions derived from `ParseError`, so their handlers
    // must come before the general one; otherwise `--help` would exit with 2 instead of 0.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        r.output = cli.help();
        return r;
    } catch (const CLI::CallForVersion&) {
        r.output = Application::version() + "\n";
        return r;
    } catch (const CLI::ParseError& e) {
        r.exitCode = 2;
        r.output = std::string("wobbelman: ") + e.what() + " (see --help)\n";
        return r;
    }
    // An empty path would quietly mean the default: the platform's folder, no script at all.
    const std::pair<const char*, const std::string*> paths[] = {
        {"--data-dir", &o.dataDir},      {"--log", &o.logFile},
        {"--assets", &o.assetDir},       {"--script", &o.scriptFile},
        {"--services", &o.servicesFile}, {"--screenshot", &o.screenshotFile},
        {"--trace", &o.traceFile},       {"--record", &o.recordFile},
        {"--replay", &o.replayFile}};
    // The count tells an option given as empty from one not given at all, which is allowed.
    for (const auto& [name, value] : paths)
        if (cli.count(name) > 0 && value->empty()) {
            r.exitCode = 2;
            r.output = std::string("wobbelman: ") + name +
                       " needs a value, not an empty one (see --help)\n";
            return r;
        }
    // NaN compares false with both bounds, so a range test alone cannot be relied on to reject it.
    for (const std::optional<double>* v : {&o.seconds, &o.fixedDt})
        if (*v && !std::isfinite(**v)) {
            r.exitCode = 2;
            r.output = "wobbelman: times must be finite numbers (see --help)\n";
            return r;
        }
    if (!every.empty()) {
        int n = 0;
        try {
            size_t used = 0;
            n = std::stoi(every[0], &used);
            // `stoi` stops at the first character that is not a digit: "10x" gives 10 with one of
            // three characters unused, which counts as invalid. Text without a number, or one too
            // large for an int, throws and ends up as 0 too.
            if (used != every[0].size()) n = 0;
        } catch (...) {
            n = 0;
        }
        if (n <= 0 || every[1].empty()) {
            r.exitCode = 2;
            r.output =
                "wobbelman: --screenshot-every needs a positive frame count and a folder (see "
                "--help)\n";
            return r;
        }
        o.screenshotEvery = n;
        o.screenshotDir = every[1];
    }
    if (!window.empty()) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        // The fourth conversion is there to catch trailing text. "540x960" fills three fields and
        // passes, "540x960p" fills four and "540x" only two, so both are refused.
        if (std::sscanf(window.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 ||
            (x != 'x' && x != 'X') || w < 1 || h < 1 || w > 8192 || h > 8192) {
            r.exitCode = 2;
            r.output = "wobbelman: --window takes WxH, each from 1 to 8192 (see --help)\n";
            return r;
        }
        o.window = std::pair{w, h};
    }
    // Read here so that a bad script is bad input like any other, before anything starts.
    if (!o.scriptFile.empty()) {
        std::string error;
        o.script = ScriptedInput::Load(o.scriptFile, error);
        if (!o.script) {
            r.exitCode = 2;
            r.output = "wobbelman: " + error + "\n";
            return r;
        }
    }
    if (!o.replayFile.empty()) {
        std::string error;
        auto record = RunRecord::Load(o.replayFile, error);
        if (!record) {
            r.exitCode = 2;
            r.output = "wobbelman: " + error + "\n";
            return r;
        }
        // The header only forward-declares `RunRecord`; a `shared_ptr` takes its deleter here,
        // where the type is complete, so users of `Options` need not include the record's header.
        o.replay = std::make_shared<const RunRecord>(std::move(*record));
    }
    r.options = std::move(o);
    return r;
}

}  // namespace wm::app
