// The real program, run headless in a temporary data folder, leaves readable JSON Lines of what
// its services sent at start-up.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/engine/platform/jsonl.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// The result of one run of the binary; a status of -1 with empty output also stands for a shell
// that could not be started.
struct ProgramRun {
    // The raw wait status from pclose, not the exit code: 0 means a normal exit with code 0, while
    // an exit code of 1 reads as 256 on Linux.
    int status;
    std::string output;
};

// The command goes through the shell unquoted, so a space in a path inside `args` would split it.
// Standard error is merged into the same pipe, which lets the tests search `output` for error
// messages too.
ProgramRun RunProgram(const std::string& args) {
    std::string cmd = std::string(WOBBELMAN_BINARY) + " " + args + " 2>&1";
    ProgramRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // Reading to the end of the pipe comes first: pclose waits for the child, and a child blocked
    // on a full pipe would never exit.
    r.status = pclose(p);
    return r;
}

class ProgramJournal : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in parallel processes: one folder each.
        dir = wm::test::ProcessTempPath(
                  std::string("wm-program-journal-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .string();
        // Clears what an earlier run left but does not create the folder, so a test that places
        // files in it before the run has to call create_directories first.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<nlohmann::json> Read(const std::string& name) {
        return wm::testing::ReadJsonLines(dir + "/sdk/" + name + ".jsonl");
    }
    // Names in file order, repeats kept; journal lines of other calls are passed over.
    std::vector<std::string> AnalyticsEvents() {
        std::vector<std::string> out;
        for (auto& j : Read("analytics"))
            if (j["call"] == "log_event") out.push_back(j["name"]);
        return out;
    }
    // 40 frames of 0.02 s are 0.8 s of game time, enough for the first level to start.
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
    // The event names alone cannot tell the two zu_first_open events apart; their first parameter
    // does, version for one and install_time for the other.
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
    // The stored preferences must go along with the journals, or the second run would not be a
    // first open and would write fewer lines.
    fs::remove_all(dir + "/sdk");
    fs::remove(dir + "/prefs.json");
    ASSERT_EQ(RunProgram(Args()).status, 0);
    auto second = Read("analytics");
    // Equal sizes are asserted, not just expected, because the loop below indexes both lists with
    // one counter.
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i].contains("frame")) {
            EXPECT_EQ(second[i]["frame"], first[i]["frame"]);
        }
    }
}

// Only the journals are removed between the runs. The preferences stay, and with them the memory
// of the first open, so both zu_first_open events are gone.
TEST_F(ProgramJournal, SecondStartIsNoFirstOpen) {
    ASSERT_EQ(RunProgram(Args()).status, 0);
    fs::remove_all(dir + "/sdk");
    ASSERT_EQ(RunProgram(Args()).status, 0);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"zu_session_start", "level_start"}));
}

TEST_F(ProgramJournal, ServicesSettingsChooseTheStandInsAndABadFileIsOneLine) {
    fs::create_directories(dir);
    std::string settings = dir + "/mine.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it.
    std::ofstream(settings) << R"({"dependencyCheckFails": true})";
    ProgramRun r = RunProgram(Args() + " --services " + settings);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(AnalyticsEvents().empty()) << "a failed check drops the analytics copy";
    EXPECT_NE(r.output.find("Firebase Dependencies error: UnavailableOther"), std::string::npos);

    fs::remove_all(dir + "/sdk");
    // The key lacks its final "s", so it matches no setting. This run gets no --services option:
    // the file is found by its name in the data folder.
    std::ofstream(dir + "/services.json") << R"({"dependencyCheckFail": true})";
    r = RunProgram(Args());
    ASSERT_EQ(r.status, 0) << r.output;
    size_t lines = 0;
    // Counts occurrences by searching again from one character past each match, so a message
    // repeated within one line would count as well.
    for (size_t at = r.output.find("Services settings:"); at != std::string::npos;
         at = r.output.find("Services settings:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.output;
    EXPECT_NE(r.output.find("dependencyCheckFail"), std::string::npos) << r.output;
    // No zu_first_open here: the first run used it up in the preferences, although its analytics
    // lines were dropped.
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"zu_session_start", "level_start"}))
        << "the defaults: the check passes";
}

// ---- the money through the running game ----

struct Line {
    int frame;
    nlohmann::json j;
};

/// The lines of a journal that were written on the main thread, with their frame.
std::vector<Line> Framed(const std::vector<nlohmann::json>& journal) {
    // Indices into this list are not line numbers of the journal, since lines without a frame are
    // left out; the order is kept.
    std::vector<Line> out;
    for (const nlohmann::json& j : journal)
        if (j.contains("frame")) out.push_back({j["frame"].get<int>(), j});
    return out;
}

bool IsEvent(const Line& l, const std::string& name) {
    return l.j.value("call", "") == "log_event" && l.j.value("name", "") == name;
}

// The line must have a "parameters" array, as reading a missing key of a const json is undefined.
// A missing name fails the test but returns 0, so the remaining checks still report.
double Param(const Line& l, const std::string& name) {
    for (const nlohmann::json& p : l.j["parameters"])
        if (p["name"] == name) return p["value"].get<double>();
    ADD_FAILURE() << "no " << name << " in " << l.j.dump();
    return 0;
}

/// The first line at or after `from` (an index) that `match` takes, or -1.
template <class F>
int Find(const std::vector<Line>& lines, int from, F match) {
    // A negative `from` is raised to 0, so the -1 of an earlier failed search can be passed on and
    // asserted afterwards; cast directly to size_t it would skip every line.
    for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i)
        if (match(lines[i])) return int(i);
    return -1;
}

TEST_F(ProgramJournal, TheBotsLevelsPayThroughInterstitialsAndTheReviewStandsInForOne) {
    // A player 1 s short of the review request; the bot plays.
    fs::create_directories(dir);
    nlohmann::json prefs;
    // The value is a string that itself holds JSON; dump() escapes its quotes when the outer file
    // is written.
    prefs["Drumo.HyperCasual.SystemService.SaveData"] =
        R"({"totalPlayTime":1199.0,"testGroupAssigned":false})";
    std::ofstream(dir + "/prefs.json") << prefs.dump();
    ProgramRun r = RunProgram(
        "--headless --autoplay --fixed-dt 0.05 --seconds 100 --seed 1 "
        "--data-dir " +
        dir);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<Line> analytics = Framed(Read("analytics"));
    std::vector<Line> ads = Framed(Read("ads"));
    // Requests are journalled under "call" and the ad's answers under "callback", so one matcher
    // looks at both fields.
    auto interstitial = [](const char* what) {
        return [what](const Line& l) {
            return l.j.value("format", "") == "interstitial" &&
                   (l.j.value("call", "") == what || l.j.value("callback", "") == what);
        };
    };
    auto event = [](const char* name) {
        return [name](const Line& l) { return IsEvent(l, name); };
    };

    // The first level's end: the review request instead of an ad, then the next level.
    int end1 = Find(analytics, 0, event("level_end"));
    ASSERT_GE(end1, 0) << r.output;
    int review = Find(analytics, end1, event("zu_store_review"));
    int start2 = Find(analytics, end1, event("level_start"));
    ASSERT_GE(review, 0);
    ASSERT_GT(start2, review);
    EXPECT_GE(Param(analytics[size_t(end1)], "total_play_time"), 1200.0);
    // Ads and analytics are separate journals, so their indices cannot be compared; the frame
    // number is what orders lines across them.
    EXPECT_EQ(Find(ads, 0,
                   [&](const Line& l) {
                       return interstitial("show")(l) && l.frame <= analytics[size_t(start2)].frame;
                   }),
              -1)
        << "no interstitial with the review";
    EXPECT_FALSE(Read("review").empty());

    // The next end with an interstitial due: show, displayed, revenue, closed, then the level.
    int show = Find(ads, 0, interstitial("show"));
    ASSERT_GE(show, 0) << r.output;
    int showFrame = ads[size_t(show)].frame;
    int end2 = -1;
    // Keeps the last level_end at or before the frame of the show, which is the one that led to
    // this ad.
    for (int i = 0; i < int(analytics.size()) && analytics[size_t(i)].frame <= showFrame; ++i)
        if (IsEvent(analytics[size_t(i)], "level_end")) end2 = i;
    ASSERT_GT(end2, end1);
    int displayed = Find(ads, show, interstitial("displayed"));
    int hidden = Find(ads, show, interstitial("hidden"));
    ASSERT_GE(displayed, 0);
    ASSERT_GT(hidden, displayed);
    // The name is tested first, so "parameters" is only read on a revenue event; the ad format has
    // to be its first parameter.
    int revenue = Find(analytics, end2, [](const Line& l) {
        return IsEvent(l, "zu_revenue") && l.j["parameters"][0]["value"] == "interstitial";
    });
    ASSERT_GE(revenue, 0);
    EXPECT_EQ(analytics[size_t(revenue)].frame, ads[size_t(displayed)].frame);
    EXPECT_EQ(Param(analytics[size_t(revenue)], "revenue"), 0.002);
    int start3 = Find(analytics, end2, event("level_start"));
    ASSERT_GE(start3, 0);
    EXPECT_GT(start3, revenue);
    // Equality is allowed: the level may start in the very frame the ad closes.
    EXPECT_GE(analytics[size_t(start3)].frame, ads[size_t(hidden)].frame);
    // The play clock stood still while the ad played.
    double adSeconds = ads[size_t(hidden)].j["time"].get<double>() -
                       ads[size_t(displayed)].j["time"].get<double>();
    EXPECT_GE(adSeconds, 1.0);
    double played = Param(analytics[size_t(start3)], "total_play_time") -
                    Param(analytics[size_t(end2)], "total_play_time");
    double between = analytics[size_t(start3)].j["time"].get<double>() -
                     analytics[size_t(end2)].j["time"].get<double>();
    // With 6 s between the events and a 5 s ad, the play time may grow by less than 1.2 s; a clock
    // running through the ad would show about 6. The 0.2 s of slack is four frames, well below the
    // 1 s minimum asked of the ad.
    EXPECT_LT(played, between - adSeconds + 0.2);
    EXPECT_EQ(Find(analytics, 0, event("zu_interstitial_not_ready")), -1);
}

TEST_F(ProgramJournal, AFailAfterThirtySecondsWithNoAdLoadedIsNotReadyAndTheLevelAgain) {
    // Nothing fills; the player waits 31 s, then flings sideways until off the course.
    fs::create_directories(dir);
    std::ofstream(dir + "/services.json") << R"({"noFill": true})";
    std::ofstream script(dir + "/fling.txt");
    // Three tries, each pressing at x 270, moving to x 20 after 0.3 s and letting go after 0.6 s,
    // in case one fling is not enough.
    for (int at : {31, 34, 37})
        script << "at " << at << ".0 down 270 600\nat " << at << ".3 move 20 600\nat " << at
               << ".6 up\n";
    // The named stream lives until the end of the test, so without this the script could still sit
    // in its buffer when the program opens it.
    script.close();
    ProgramRun r = RunProgram("--headless --script " + dir +
                              "/fling.txt --fixed-dt 0.05 "
                              "--seconds 45 --seed 1 --data-dir " +
                              dir);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("level 1 fail"), std::string::npos) << r.output;
    std::vector<Line> analytics = Framed(Read("analytics"));
    auto event = [](const char* name) {
        return [name](const Line& l) { return IsEvent(l, name); };
    };
    int start1 = Find(analytics, 0, event("level_start"));
    int notReady = Find(analytics, start1, event("zu_interstitial_not_ready"));
    // Starts one past the first level_start, which would otherwise be found again.
    int start2 = Find(analytics, start1 + 1, event("level_start"));
    ASSERT_GE(start1, 0);
    ASSERT_GT(notReady, start1) << r.output;
    ASSERT_GT(start2, notReady);
    EXPECT_GE(analytics[size_t(notReady)].j["time"].get<double>(), 31.0);
    EXPECT_EQ(Find(analytics, 0, event("level_end")), -1) << "a fail is no level end";
    for (const Line& l : Framed(Read("ads")))
        EXPECT_NE(l.j.value("call", ""), "show") << l.j.dump();
}

}  // namespace
