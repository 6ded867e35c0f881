/*
 * Checks the program's command line parser without starting the program. Each test hands a list of
 * arguments to a small helper, which calls the parser and returns its result: either filled
 * options, or no options with an exit code and a text to print. Accepted input is checked value by
 * value, rejected input by its exit code and the length of its message.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace wm::app {
namespace {

// Takes the list by value, so putting the program name in front as argv[0] leaves the caller's
// list alone: in the loop over bad input, args[0] is still the option under test.
ParseResult Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "wobbelman");
    return ParseOptions(int(args.size()), args.data());
}

TEST(ProgramOptions, ValuesReachTheOptions) {
    ParseResult r = Parse({"--headless", "--frames", "30", "--fixed-dt", "0.02", "--seed", "7",
                           "--data-dir", "/tmp/d", "--log", "/tmp/l", "--screenshot-every", "10",
                           "shots", "--trace", "/tmp/t", "--cursor", "--window", "1000x600"});
    // Must be an ASSERT: the lines below dereference the options, which are empty when parsing
    // fails.
    ASSERT_TRUE(r.options) << r.output;
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->frames, 30);
    EXPECT_DOUBLE_EQ(*r.options->fixedDt, 0.02);
    EXPECT_EQ(r.options->seed, 7u);
    EXPECT_EQ(r.options->dataDir, "/tmp/d");
    EXPECT_EQ(r.options->logFile, "/tmp/l");
    EXPECT_EQ(r.options->screenshotEvery, 10);
    EXPECT_EQ(r.options->screenshotDir, "shots");
    EXPECT_EQ(r.options->traceFile, "/tmp/t");
    EXPECT_TRUE(r.options->cursor);
    EXPECT_EQ(r.options->window, std::pair(1000, 600));
    EXPECT_FALSE(Parse({}).options->window) << "the default size";
    EXPECT_FALSE(Parse({}).options->cursor) << "players never see the cursor overlays";
}

TEST(ProgramOptions, BadInputExitsTwoWithOneLine) {
    // Some of these are well formed but out of range: 9000x600 parses as two numbers, and nan
    // compares false with every limit, so a plain "less than zero" check would let it through.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},
        {"--frames", "x"},
        {"--frames", "0"},
        {"--frames"},
        {"--fixed-dt", "-1"},
        {"--seconds", "nan"},
        {"--seed", "-3"},
        {"--screenshot-every", "0", "d"},
        {"--screenshot-every", "5"},
        {"--trace"},
        {"--window", "1000"},
        {"--window", "0x600"},
        {"--window", "1000x600x2"},
        {"--window", "9000x600"},
        {"--window", "1000 x 600"},
        {"--window"},
        {"stray-argument"},
        // An empty path would mean the default quietly: the player's own folder, no script.
        {"--data-dir", ""},
        {"--services", ""},
        {"--script", ""},
        {"--log", ""},
        {"--trace", ""},
        {"--record", ""},
        {"--replay", ""},
    };
    for (const auto& args : bad) {
        ParseResult r = Parse(args);
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

TEST(ProgramOptions, HelpAndVersionExitZero) {
    for (const char* flag : {"--help", "--version"}) {
        ParseResult r = Parse({flag});
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(r.output.empty());
    }
}

}  // namespace
}  // namespace wm::app
