// What a person sees first when the program starts: who plays, and how to stop it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/app/shell.h"

namespace {

namespace fs = std::filesystem;

TEST(FirstRun, TheFirstLineSaysWhoPlaysAndHowToStop) {
    fs::path dir = fs::temp_directory_path() / ("wobbelman-first-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    struct Case {
        std::string command;
        std::string firstLine;
    } cases[] = {
        // As `make play` runs it without a display: stopped the way the line says.
        {"timeout -s INT 8 " + std::string(WOBBELMAN_BINARY) + " --headless --autoplay",
         "wobbelman: no display, so the bot plays headless; Ctrl-C stops it."},
        {std::string(WOBBELMAN_BINARY) + " --frames 3",
         "wobbelman: the mouse is the finger: press, pull back and let go to fling him.\n"
         "  F11 full screen, F12 screenshot, Esc quits.\n"},
    };
    for (const Case& c : cases) {
        app_test::Outcome o = app_test::Shell(c.command + " --data-dir '" + dir.string() + "'");
        EXPECT_EQ(o.output.rfind(c.firstLine, 0), 0u) << o.output;
        EXPECT_NE(o.output.find("frames, "), std::string::npos) << "did not end cleanly\n"
                                                                 << o.output;
    }
    fs::remove_all(dir);
}

}  // namespace
