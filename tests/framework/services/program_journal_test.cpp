// The real program, run headless in a temporary data folder, leaves readable JSON Lines of what
// its services sent at start-up.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/engine/platform/jsonl.h"

namespace {

namespace fs = std::filesystem;

// The status is what pclose returns, not a plain exit code, and -1 when the program could not be
// launched. The tests compare it with 0 only.
struct ProgramRun {
    int status;
    std::string output;
};

// The error stream is joined to the output, so a test can search the log lines and show them when
// it fails.
ProgramRun RunProgram(const std::string& args) {
    std::string cmd = std::string(WOBBELMAN_BINARY) + " " + args + " 2>&1";
    ProgramRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // Reached once the pipe is read to its end. Waiting for the program earlier could hang, as it
    // would block on a full pipe.
    r.status = pclose(p);
    return r;
}

class ProgramJournal : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in parallel processes: one folder each.
        dir = (fs::temp_directory_path() /
               (std::string("wm-program-journal-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        // Preferences left by a run that ended before its TearDown would turn a first start into a
        // later one. A folder that doesn't exist is no error here.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<nlohmann::json> Read(const std::string& name) {
        return wm::testing::ReadJsonLines(dir + "/sdk/" + name + ".jsonl");
    }
    std::vector<std::string> AnalyticsEvents() {
        std::vector<std::string> out;
        for (auto& j : Read("analytics"))
            if (j["call"] == "log_event") out.push_back(j["name"]);
        return out;
    }
    // The fixed step makes each run 40 * 0.02 = 0.8 s of game time however fast the machine is,
    // which the comparison of two runs needs.
    std::string Args() { return "--headless --frames 40 --fixed-dt 0.02 --data-dir " + dir; }
    std::string dir;
};

TEST_F(ProgramJournal, HeadlessStartLeavesTheStartEvents) {
    ProgramRun r = RunProgram(Args());
    ASSERT_EQ(r.status, 0) << r.output;
    // The test kit's start events, the services' own first open with the install time, then the
    // start of the first level.
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"zu_first_open", "zu_session_start",
                                                           "zu_first_open", "level_start"}));
    std::vector<std::string> firstParameter;
    for (auto& j : Read("analytics"))
        if (j["call"] == "log_event") firstParameter.push_back(j["parameters"][0]["name"]);
    EXPECT_EQ(firstParameter,
              (std::vector<std::string>{"version", "version", "install_time", "total_play_time"}));
    auto attribution = Read("attribution");
    ASSERT_FALSE(attribution.empty());
    EXPECT_EQ(attribution[0]["call"], "start");
    // Reproducible: the same frames give the same lines.
    auto first = Read("analytics");
    // The preferences go along with the journals, because a stored record would make the second
    // run a later start with fewer events.
    fs::remove_all(dir + "/sdk");
    fs::remove(dir + "/prefs.json");
    ASSERT_EQ(RunProgram(Args()).status, 0);
    auto second = Read("analytics");
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Lines without a frame number are compared by their count alone.
        if (first[i].contains("frame")) {
            EXPECT_EQ(second[i]["frame"], first[i]["frame"]);
        }
    }
}

TEST_F(ProgramJournal, SecondStartIsNoFirstOpen) {
    ASSERT_EQ(RunProgram(Args()).status, 0);
    // Only the journals are removed. The preferences stay, and they are what makes the next run a
    // second start.
    fs::remove_all(dir + "/sdk");
    ASSERT_EQ(RunProgram(Args()).status, 0);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"zu_session_start", "level_start"}));
}

TEST_F(ProgramJournal, ServicesSettingsChooseTheStandInsAndABadFileIsOneLine) {
    // The program has not run yet and SetUp removed the folder; a file stream would not create it.
    fs::create_directories(dir);
    std::string settings = dir + "/mine.json";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // program reads it.
    std::ofstream(settings) << R"({"dependencyCheckFails": true})";
    ProgramRun r = RunProgram(Args() + " --services " + settings);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(AnalyticsEvents().empty()) << "a failed check drops the analytics copy";
    EXPECT_NE(r.output.find("Firebase Dependencies error: UnavailableOther"), std::string::npos);

    fs::remove_all(dir + "/sdk");
    // This file is found in the data folder without an option. Its key lacks the final "s" of the
    // one above, so it is unknown: the program names it in a single line, keeps the defaults and
    // still exits with 0. The preferences of the first run remain, hence no first open.
    std::ofstream(dir + "/services.json") << R"({"dependencyCheckFail": true})";
    r = RunProgram(Args());
    ASSERT_EQ(r.status, 0) << r.output;
    size_t lines = 0;
    for (size_t at = r.output.find("Services settings:"); at != std::string::npos;
         at = r.output.find("Services settings:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.output;
    EXPECT_NE(r.output.find("dependencyCheckFail"), std::string::npos) << r.output;
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"zu_session_start", "level_start"}))
        << "the defaults: the check passes";
}

}  // namespace
