// Runs the real program headless.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/shell.h"

namespace {

using app_test::Outcome;
using app_test::RunProgram;
using app_test::Shell;

class ProgramRun : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run side by side out of each other's
    // files. SetUp only clears this path and does not create it, so a test that writes here itself
    // must make the folder first.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("wobbelman-run-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::remove_all(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ProgramRun, HeadlessThousandFramesWithFreshDataFolder) {
    // Neither the data folder nor its parent exists yet, so the program has to create both.
    Outcome o = RunProgram("--headless --frames 1000 --fixed-dt 0.02 --seed 1 --data-dir " +
                           (dir / "data").string() + " --log " + (dir / "run.log").string());
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("1000 frames"), std::string::npos) << o.output;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_GT(std::filesystem::file_size(dir / "run.log"), 0u);
}

TEST_F(ProgramRun, FixedFrameRunsLastTheirSecondsByCount) {
    struct Case {
        const char* args;
        const char* frames;
    };
    // By count: 1 / 0.0001 gives 10000 frames, where summing the steps could drift by one through
    // rounding. 30 / 0.02 would be 1500 frames, but the limit of 1000 comes first. 1 / 0.3 is
    // 3.33, and the started fourth frame is not run.
    for (Case k : {Case{"--fixed-dt 0.0001 --seconds 1", "10000 frames"},
                   Case{"--fixed-dt 0.02 --seconds 30 --frames 1000", "1000 frames"},
                   Case{"--fixed-dt 0.3 --seconds 1", "3 frames"}}) {
        Outcome o = RunProgram(std::string("--headless --seed 1 --data-dir ") +
                               (dir / "data").string() + " " + k.args);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find(k.frames), std::string::npos) << k.args << "\n" << o.output;
    }
}

TEST_F(ProgramRun, BadOptionExitsTwo) {
    Outcome o = RunProgram("--headless --no-such-option");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output.find("--no-such-option"), std::string::npos);
}

// A script is input given on the command line: bad, it stops the program before anything starts,
// with the status of every other bad option and the place of the fault.
TEST_F(ProgramRun, BadScriptExitsTwoNamingTheFileAndLine) {
    // Also creates the parent folder, without which the fopen below would fail.
    std::filesystem::create_directories(dir / "folder");
    std::string script = (dir / "run.txt").string();
    FILE* f = std::fopen(script.c_str(), "w");
    // The first two lines are valid, so the expected ":3:" shows that lines are counted from one
    // and that reading got past the good ones.
    std::fputs("at 0.1 down 10 10\nat 0.2 up\nat 0.3 jump\n", f);
    std::fclose(f);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {script, "wobbelman: " + script + ":3: unknown action 'jump'"},
        {(dir / "folder").string(), "is a folder"},
        {(dir / "missing.txt").string(), "cannot open the script"},
    };
    for (const Case& c : cases) {
        Outcome o = RunProgram("--headless --frames 1 --data-dir " + (dir / "data").string() +
                               " --script " + c.path);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing started";
    }
}

TEST_F(ProgramRun, UnusableDataFolderIsAClearError) {
    // A plain file stands where a parent folder is needed, so creating the data folder fails
    // whatever rights the user running the test has. The status is 1, not the 2 of a bad option:
    // the command line itself is well formed.
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir / "file").c_str(), "w");
    std::fclose(f);
    Outcome o = RunProgram("--headless --frames 1 --data-dir " + (dir / "file" / "sub").string());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("data folder"), std::string::npos) << o.output;
}

// Screenshots are what the player sees: the whole window with the view scaled into it and the
// banner over it, also when the view renders below the window's size (80 dpi on the 96-dpi
// offscreen display: 480 x 856 in 540 x 960). F12 saves into the data folder's screenshots/.
TEST_F(ProgramRun, ScreenshotsAreTheWholeWindowWithItsOverlays) {
    std::filesystem::create_directories(dir / "data");
    // The setting is JSON inside a JSON string, hence the escaped quotes. The temporary stream
    // closes at the end of the statement, so the file is complete before the program reads it.
    std::ofstream(dir / "data" / "prefs.json")
        << R"({"Drumo.HyperCasual.SystemService.SaveData": "{\"urpDpi\": 80.0}"})";
    // The key comes at 2.5 s of a 3 s run, which leaves 25 frames of 0.02 s after it.
    std::ofstream(dir / "keys.txt") << "at 2.5 key f12\n";
    Outcome o = RunProgram("--headless --fixed-dt 0.02 --seconds 3 --seed 1 --data-dir " +
                           (dir / "data").string() + " --script " + (dir / "keys.txt").string() +
                           " --screenshot " + (dir / "last.png").string());
    ASSERT_EQ(o.status, 0) << o.output;
    // Proves that the view really renders smaller than the window; otherwise the size checks below
    // would pass without any scaling.
    ASSERT_NE(o.output.find("SetReso: 480x856"), std::string::npos) << o.output;
    const std::string logged = "Screenshot: " + (dir / "data" / "screenshots").string() +
                               "/wobbelman-";
    size_t at = o.output.find(logged);
    ASSERT_NE(at, std::string::npos) << o.output;
    // 12 is the length of "Screenshot: ", so this takes the path from there to the end of the
    // line.
    std::string f12 = o.output.substr(at + 12, o.output.find('\n', at) - at - 12);
    EXPECT_NE(f12.find(".png"), std::string::npos) << f12;
    // The key's file and the option's file must pass the same checks.
    for (const std::string& path : {f12, (dir / "last.png").string()}) {
        SCOPED_TRACE(path);
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels whatever the file holds, which the index
        // arithmetic below relies on; n receives the file's own count.
        unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 540);
        EXPECT_EQ(h, 960);
        // The banner's grey (0.75 at 0.75) along the bottom, over the course.
        const unsigned char* p = &px[(size_t(h - 4) * size_t(w) + size_t(w / 2)) * 3];
        // The pixel is in the middle of the fourth row from the bottom. The banner alone gives
        // 0.75 * 0.75 * 255, about 143, over black; over white another 0.25 * 255 brings it to
        // about 207. The limits 140 and 210 therefore hold for any course colour behind it, while
        // a bare dark or bright pixel falls outside.
        EXPECT_GE(std::min({p[0], p[1], p[2]}), 140) << int(p[0]) << "," << int(p[1]) << ","
                                                       << int(p[2]);
        EXPECT_LE(std::max({p[0], p[1], p[2]}), 210);
        stbi_image_free(px);
    }
}

}  // namespace
