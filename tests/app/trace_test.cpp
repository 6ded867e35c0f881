// --trace through the real program: runs with the same seed, script and frame length leave the
// same file byte for byte; another seed or another drag leaves another; "-" is standard output.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using wm::test::ReadAll;

class TraceRuns : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("wobbelman-trace-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A pull on the first level: press, drag down 0.3 of the short side, hold, let go.
        std::ofstream(dir / "pull.txt") << "at 0.6 down 270 600\nat 0.7 move 270 700\n"
                                           "at 0.8 move 270 760\nat 1.3 up 270 760\n";
        std::ofstream(dir / "short.txt") << "at 0.6 down 270 600\nat 0.7 move 270 650\n"
                                            "at 1.3 up 270 650\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Run {
        int seed;
        std::string script;
    };
    /// Plays the runs side by side, each in a fresh data folder; their traces, in order.
    std::vector<std::string> Play(const std::vector<Run>& runs) {
        std::string cmd;
        const size_t first = played;
        for (size_t i = 0; i < runs.size(); ++i) {
            // A folder of its own: a run stores the player's test groups and progress.
            fs::path run = dir / std::to_string(played++);
            fs::create_directories(run);
            cmd += "( '" + std::string(WOBBELMAN_BINARY) +
                   "' --headless --fixed-dt 0.02 --seconds 2.5 --seed " +
                   std::to_string(runs[i].seed) + " --data-dir '" + (run / "data").string() +
                   "' --script '" + (dir / runs[i].script).string() + "' --trace '" +
                   (run / "trace.txt").string() + "' > '" + (run / "out.txt").string() +
                   "' 2>&1; echo $? > '" + (run / "status").string() + "' ) & ";
        }
        cmd += "wait";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::vector<std::string> traces;
        for (size_t i = first; i < played; ++i) {
            fs::path run = dir / std::to_string(i);
            EXPECT_EQ(ReadAll(run / "status"), "0\n") << ReadAll(run / "out.txt");
            traces.push_back(ReadAll(run / "trace.txt"));
        }
        return traces;
    }
    size_t played = 0;
};

TEST_F(TraceRuns, TheSameSeedScriptAndFrameLengthGiveTheSameTrace) {
    // Two batches, so as not to load a shared machine with a dozen programs at once.
    std::vector<std::string> same = Play(std::vector<Run>(5, Run{3, "pull.txt"}));
    std::vector<std::string> more = Play(std::vector<Run>(5, Run{3, "pull.txt"}));
    same.insert(same.end(), more.begin(), more.end());
    const std::string& first = same[0];
    ASSERT_EQ(
        first.rfind("frame time hip_x hip_y hip_z vel_x vel_y vel_z state hands_on_ground\n", 0),
        0u)
        << first.substr(0, 200);
    // 2.5 s of 0.02 s frames is 125 fixed steps; a few go by before the level has its character.
    size_t lines = size_t(std::count(first.begin(), first.end(), '\n'));
    EXPECT_GT(lines, 100u);
    EXPECT_LE(lines, 126u);
    EXPECT_NE(first.find(" Alive 1\n"), std::string::npos) << "the pull planted both hands";
    for (size_t i = 1; i < same.size(); ++i) EXPECT_TRUE(same[i] == first) << "run " << i;

    std::vector<std::string> other = Play({{4, "pull.txt"}, {3, "short.txt"}});
    EXPECT_NE(other[0], first) << "another seed";
    EXPECT_NE(other[1], first) << "another drag";
}

TEST_F(TraceRuns, ATraceToStandardOutputHasTheLinesOfTheFile) {
    // Where no file can be handed back (a page in a browser), "-" puts the trace among the
    // program's own lines; the log goes to standard error.
    std::string file = Play({{3, "pull.txt"}})[0];
    fs::path run = dir / "stdout";
    fs::create_directories(run);
    std::string cmd = "cd '" + run.string() + "' && '" + std::string(WOBBELMAN_BINARY) +
                      "' --headless --fixed-dt 0.02 --seconds 2.5 --seed 3 --data-dir data "
                      "--script '" +
                      (dir / "pull.txt").string() + "' --trace - > out.txt 2> err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(run / "err.txt");
    std::istringstream out(ReadAll(run / "out.txt"));
    std::string traced, line;
    while (std::getline(out, line))
        if (line.rfind("level ", 0) != 0 && line.rfind("wobbelman: ", 0) != 0)
            traced += line + "\n";
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(traced == file) << traced.substr(0, 300);
    EXPECT_FALSE(fs::exists(run / "-")) << "a file named -";
}

TEST_F(TraceRuns, AnUnwritableTraceIsAClearError) {
    std::string cmd = "'" + std::string(WOBBELMAN_BINARY) + "' --headless --frames 1 --data-dir '" +
                      (dir / "data").string() + "' --trace '" +
                      (dir / "no" / "trace.txt").string() + "' > '" + (dir / "out.txt").string() +
                      "' 2>&1";
    int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_NE(ReadAll(dir / "out.txt").find("wobbelman: trace: "), std::string::npos)
        << ReadAll(dir / "out.txt");
}

}  // namespace
