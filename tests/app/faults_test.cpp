// The real program where its surroundings fail: a data folder it cannot write, a full disk,
// missing assets, no audio device, no GL. It either plays on or stops with one line that says
// why, and the player's file stays as it was.
//
// The read-only folder and the full disk are made in a private mount namespace (`unshare`), so
// that they hold for root too; where the machine allows none, those cases are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/shell.h"
#include "tests/support/files.h"

namespace {

using app_test::Outcome;
using app_test::Quote;
using app_test::RunProgram;
using app_test::Shell;

using wm::test::ReadAll;

namespace fs = std::filesystem;

int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
}

bool PrivateMountsWork() {
    static bool works =
        Shell("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs /mnt'").status == 0;
    return works;
}

class Faults : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() /
                   ("wobbelman-faults-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(data);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// The program, with `args` after the common ones.
    static std::string Program(const std::string& args) {
        return std::string(WOBBELMAN_BINARY) + " --fixed-dt 0.02 --seed 3 " + args;
    }
    /// A first run that plays a while and leaves the player's file, whose text it returns.
    std::string PlayOnce() {
        Outcome o = Shell(Program("--headless --autoplay --seconds 30 --data-dir " + Quote(data)));
        EXPECT_EQ(o.status, 0) << o.output;
        std::string text = ReadAll(data / "prefs.json");
        EXPECT_NE(text.find("Drumo.HyperCasual.SystemService.SaveData"), std::string::npos)
            << "the first run saved the service record";
        return text;
    }
};

TEST_F(Faults, ReadOnlyDataFolderPlaysOnAndKeepsTheFile) {
    if (!PrivateMountsWork()) GTEST_SKIP() << "no private mount namespace on this machine";
    std::string before = PlayOnce();
    Outcome o =
        Shell("unshare -rm sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' " + Quote(data) +
              " " + Program("--headless --autoplay --seconds 30 --data-dir " + Quote(data)));
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("frames"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("cannot save"), std::string::npos) << o.output;
    EXPECT_EQ(ReadAll(data / "prefs.json"), before);
}

TEST_F(Faults, FullDiskPlaysOnAndKeepsTheFile) {
    if (!PrivateMountsWork()) GTEST_SKIP() << "no private mount namespace on this machine";
    std::string before = PlayOnce();
    fs::path result = dir / "after";
    fs::create_directories(result);
    // A small disk holding the file, then filled to the last byte; what is left is copied out.
    std::string script =
        "d=\"$1\"; out=\"$2\"; shift 2; cp \"$d/prefs.json\" /tmp/seed.json &&"
        " mount -t tmpfs -o size=256k tmpfs \"$d\" && cp /tmp/seed.json \"$d/prefs.json\" &&"
        " (head -c 1000000 /dev/zero > \"$d/fill\" 2>/dev/null; true) && \"$@\"; rc=$?;"
        " rm -f \"$d/fill\"; cp -a \"$d/.\" \"$out/\"; exit $rc";
    Outcome o =
        Shell("unshare -rm sh -c '" + script + "' sh " + Quote(data) + " " + Quote(result) + " " +
              Program("--headless --autoplay --seconds 30 --data-dir " + Quote(data)));
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("cannot save"), std::string::npos) << o.output;
    EXPECT_EQ(ReadAll(result / "prefs.json"), before);
    EXPECT_FALSE(fs::exists(result / "prefs.json.tmp")) << "a failed save cleans up";
}

// An asset the game scene names stops the start with one line naming it; one that is looked up
// later is a logged line and the game plays on, unless nothing is left to play.
TEST_F(Faults, MissingAssetsStopWithOneLineOrPlayOn) {
    struct Case {
        const char* removed;
        int status;
        const char* says;  // on standard error
    } cases[] = {
        {"Scenes/Game.prefab.json", 1, "no game scene: \"Scenes/Game\" names nothing"},
        {"UI/Coin.png", 1, "\"UI/Coin\" names no asset"},
        {"LevelTables/LevelTable6.asset.json", 1, "\"LevelTables/LevelTable6\" names no asset"},
        // No level of the table loads: nothing can be played.
        {"Levels/A", 1, "Levels/A/A"},  // whichever level the progress is at
        {"ProjectSettings", 1, "Physics.json: no such file"},
        {"Sounds", 0, "wobbelman: 500 frames"},
        {"Fonts", 0, "wobbelman: 500 frames"},
    };
    std::string before = PlayOnce();
    for (const Case& c : cases) {
        fs::path assets = dir / "assets";
        fs::remove_all(assets);
        fs::copy(WM_TEST_ASSET_DIR, assets, fs::copy_options::recursive);
        fs::remove_all(assets / c.removed);
        Outcome o = Shell(Program("--headless --autoplay --seconds 10 --assets " + Quote(assets) +
                                  " --data-dir " + Quote(data)));
        EXPECT_EQ(o.status, c.status) << c.removed << "\n" << o.output;
        EXPECT_NE(o.output.find(c.says), std::string::npos) << c.removed << "\n" << o.output;
        if (c.status != 0) {
            EXPECT_EQ(CountLines(o.output, "wobbelman:"), 1) << c.removed << "\n" << o.output;
            EXPECT_EQ(ReadAll(data / "prefs.json"), before) << c.removed;
        }
    }
}

// The game needs no sound to be played: without a device it goes on silently.
TEST_F(Faults, NoAudioDevicePlaysOnSilently) {
    Outcome o =
        Shell("ALSOFT_DRIVERS=nosuchdriver " + Program("--frames 30 --data-dir " + Quote(data)));
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("no audio device could be opened"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("wobbelman: 30 frames"), std::string::npos) << o.output;
}

// Without GL a window, or a headless screenshot, cannot be had: one line says so and what to do,
// before anything is saved.
TEST_F(Faults, NoGlStopsWithOneLineAndSavesNothing) {
    std::string before = PlayOnce();
    struct Case {
        const char* environment;
        const char* args;
    } cases[] = {
        {"SDL_VIDEODRIVER=dummy", "--frames 30 --log"},
        {"LIBGL_DRIVERS_PATH=/nonexistent", "--headless --frames 3 --screenshot"},
    };
    for (const Case& c : cases) {
        Outcome o = Shell(std::string(c.environment) + " " +
                              Program(std::string(c.args) + " " + Quote(dir / "shot.png") +
                                      " --data-dir " + Quote(data)),
                          true);
        EXPECT_EQ(o.status, 1) << c.environment << "\n" << o.output;
        EXPECT_EQ(CountLines(o.output, "wobbelman:"), 1) << c.environment << "\n" << o.output;
        EXPECT_NE(o.output.find("wobbelman: no display: "), std::string::npos) << o.output;
        EXPECT_EQ(ReadAll(data / "prefs.json"), before) << c.environment;
    }
}

}  // namespace
