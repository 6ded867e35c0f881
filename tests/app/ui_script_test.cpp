// Clicks on the HUD from a --script file through the real program and its event system.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/shell.h"

namespace {

using app_test::Outcome;
using app_test::RunProgram;
using app_test::Shell;

TEST(GameScript, TheHudResetButtonEndsTheLevelOnlyOnAClick) {
    auto dir =
        std::filesystem::temp_directory_path() / ("wobbelman-ui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The reset button spans x 20-95 and rows 25-100 from the top of the 540 x 960 screen.
    std::ofstream(dir / "clicks.txt") << R"(at 0.2 move 270 700
at 0.4 click 57 62       # 1: pressed and released within one frame
at 0.8 down 57 62
at 0.9 up                # 2
at 1.2 down 57 62
at 1.3 move 270 500
at 1.4 up                # dragged off before the release: no reset
at 1.6 down 270 300
at 1.7 move 57 62
at 1.8 up                # pressed elsewhere, released on it: no reset
)";
    Outcome o = RunProgram("--headless --fixed-dt 0.02 --seconds 2.2 --seed 1 --data-dir " +
                           (dir / "data").string() + " --script " + (dir / "clicks.txt").string() +
                           " --screenshot " + (dir / "shot.png").string() + " --log " +
                           (dir / "log.txt").string());
    EXPECT_EQ(o.status, 0) << o.output;
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = o.output.find(what); at != std::string::npos;
             at = o.output.find(what, at + 1))
            ++n;
        return n;
    };
    // Each line is on the console once (standard output) and in the log file.
    EXPECT_EQ(count("\nlevel 1 fail Alive\n"), 2) << o.output;
    EXPECT_EQ(count("] level 1"), 0) << o.output;
    EXPECT_EQ(count("\nlevel 1 start\n"), 3) << o.output;
    std::ifstream logFile(dir / "log.txt");
    std::string line;
    int logged = 0;
    while (std::getline(logFile, line)) logged += line == "[info] level 1 fail Alive";
    EXPECT_EQ(logged, 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
    std::filesystem::remove_all(dir);
}

// At every shape of window the reset button sits in the top-left corner, 40 and 50 units from the
// edges and 150 across, in units of 1 / 1080 of the screen's short side: a click on its centre
// restarts the level. Headless, the screen is the window's size rounded up to 4 pixels a side.
TEST(GameScript, TheResetButtonInTheTopLeftCornerRestartsAtEveryShape) {
    struct Shape {
        int w, h;
    } shapes[] = {{540, 960}, {450, 975}, {1080, 2400}, {768, 1024}, {1000, 600}, {1080, 2520}};
    auto dir =
        std::filesystem::temp_directory_path() / ("wobbelman-shapes-" + std::to_string(::getpid()));
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto up4 = [](int v) { return (v + 3) / 4 * 4; };
        float unit = float(std::min(up4(s.w), up4(s.h))) / 1080;
        std::ofstream(dir / "click.txt")
            << "at 0.4 click " << 115 * unit << " " << 125 * unit << "\n";
        Outcome o =
            RunProgram("--headless --window " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                       " --fixed-dt 0.02 --seconds 1.2 --seed 1 --data-dir " +
                       (dir / "data").string() + " --script " + (dir / "click.txt").string());
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find("\nlevel 1 fail Alive\n"), std::string::npos) << o.output;
        EXPECT_NE(
            o.output.find("SetReso: " + std::to_string(up4(s.w)) + "x" + std::to_string(up4(s.h))),
            std::string::npos)
            << "a render size of the window's shape\n"
            << o.output;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
