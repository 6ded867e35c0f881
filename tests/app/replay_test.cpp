// --record and --replay through the real program: a run in real time, with no fixed frame length,
// replays to the same trace byte for byte, from the stored data it started from.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/shell.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using app_test::Outcome;
using app_test::RunProgram;
using wm::test::ReadAll;

size_t Lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

class Replays : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("wobbelman-replay-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    /// Replays `record` headless in a scratch folder of its own; its trace.
    std::string Replay(const std::string& record, Outcome* outcome = nullptr) {
        fs::remove(dir / "replayed.txt");
        Outcome o =
            RunProgram("--headless --replay " + P(record) + " --trace " + P("replayed.txt"));
        EXPECT_EQ(o.status, 0) << o.output;
        if (outcome) *outcome = o;
        return ReadAll(dir / "replayed.txt");
    }
};

TEST_F(Replays, TheBotsRealTimePlayReplaysToTheSameTrace) {
    Outcome run = RunProgram("--headless --autoplay --seconds 60 --data-dir " + P("data") +
                             " --record " + P("run.record") + " --trace " + P("run.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::string record = ReadAll(dir / "run.record");
    ASSERT_NE(record.find(" D0 "), std::string::npos) << "the bot never pressed";
    std::string trace = ReadAll(dir / "run.txt");
    ASSERT_GT(Lines(trace), 2500u);  // 50 steps a second
    EXPECT_EQ(Replay("run.record"), trace);
    // The same record is kept in the data folder for a bug report.
    EXPECT_EQ(ReadAll(dir / "data/last-run.record"), record);
}

TEST_F(Replays, AScriptedRunWithAResizeAndAFocusLossReplaysFromItsStoredData) {
    // Stored progress: the run plays the third level; a replay must start there too.
    std::ofstream(dir / "data/prefs.json") << "{\"levelIndex\": 2}\n";
    // The second pull comes after the window turned landscape: its drag is measured in the
    // shorter side, so the size decides where the character goes.
    std::ofstream(dir / "s.txt") << "at 0.5 down 270 600\nat 0.7 move 270 800\nat 1.0 up\n"
                                    "at 1.5 window 800 600\nat 2.0 focus off\nat 2.6 focus on\n"
                                    "at 3.0 down 400 300\nat 3.2 move 400 500\nat 3.5 up\n";
    Outcome run =
        RunProgram("--headless --seconds 4.5 --data-dir " + P("data") + " --script " + P("s.txt") +
                   " --record " + P("run.record") + " --trace " + P("run.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("level 3 start"), std::string::npos) << run.output;
    std::string record = ReadAll(dir / "run.record");
    EXPECT_NE(record.find("file prefs.json {\"levelIndex\": 2}\\n\n"), std::string::npos);
    EXPECT_NE(record.find(" S 800 600 "), std::string::npos) << record;
    EXPECT_NE(record.find(" F0"), std::string::npos) << record;
    EXPECT_NE(record.find(" F1"), std::string::npos) << record;
    std::string trace = ReadAll(dir / "run.txt");
    Outcome replay;
    EXPECT_EQ(Replay("run.record", &replay), trace);
    EXPECT_NE(replay.output.find("level 3 start"), std::string::npos) << replay.output;
    // The player's folder is left as the run left it.
    EXPECT_EQ(ReadAll(dir / "data/last-run.record"), record);

    // Another version's record says so, and plays on.
    std::string other = record;
    other.replace(other.find("\nversion ") + 9, 0, "0.0.1-other+");
    std::ofstream(dir / "other.record") << other;
    EXPECT_EQ(Replay("other.record", &replay), trace);
    EXPECT_NE(replay.output.find("was recorded by version 0.0.1-other+"), std::string::npos)
        << replay.output;

    // A run killed in the middle of a line: the frames before it replay as they were.
    std::string cut = record.substr(0, record.rfind(" F0") + 2);
    std::ofstream(dir / "cut.record") << cut;
    std::string cutTrace = Replay("cut.record");
    EXPECT_FALSE(cutTrace.empty());
    EXPECT_EQ(trace.compare(0, cutTrace.size(), cutTrace), 0);

    // The next run keeps this one's record beside its own.
    ASSERT_EQ(RunProgram("--headless --frames 5 --data-dir " + P("data")).status, 0);
    EXPECT_EQ(ReadAll(dir / "data/previous-run.record"), record);
}

TEST_F(Replays, ABadRecordIsOneLineNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a script\n", ":1: not a wobbelman run record"},
        {"wobbelman-record 1\nseed 1\nframes\n0.02 M 3\n", ":4: 'M' takes 2 values"},
        {"wobbelman-record 1\nseed 1\nframes\n0.02 KD nokey\n", ":4: unknown key 'nokey'"},
        {"wobbelman-record 1\nseed 1\nfile ../../etc/passwd x\nframes\n",
         ":3: '../../etc/passwd' is not a stored file"},
        {"wobbelman-record 1\nframes\n", ":2: no seed before the frames"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "bad.record", std::ios::trunc) << c.text;
        Outcome o = RunProgram("--headless --replay " + P("bad.record"));
        EXPECT_EQ(o.status, 2) << c.text;
        EXPECT_NE(o.output.find("bad.record" + std::string(c.message)), std::string::npos)
            << o.output;
    }
    Outcome both = RunProgram("--headless --replay " + P("bad.record") + " --autoplay");
    EXPECT_EQ(both.status, 2) << both.output;
}

}  // namespace
