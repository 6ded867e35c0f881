/*
 * Checks two things that live in files: append-only journals with one JSON object per line, and
 * service settings loaded from a JSON file. The journal tests write through SdkJournal::Append
 * into the fixture's temporary data folder, then read the lines back as JSON or compare the raw
 * bytes. Several of them first prepare a damaged or unusual file, or change state that belongs to
 * the whole process, such as the data path, the file size limit or a signal handler. That state
 * has to be put back before the later checks and tests run. The settings tests write a small file,
 * load it into a fresh ServicesSettings and look at both the fields and the error text.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/services_settings.h"
#include "tests/engine/platform/jsonl.h"

namespace wm {
namespace {

using testing::SdkFixture;

using SdkJournalTest = SdkFixture;

TEST_F(SdkJournalTest, LinesFromSeveralThreadsStayWholeObjects) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // 300 characters of text make each line long enough that writes mixed between threads
            // would show up as broken JSON in the reader.
            for (int i = 0; i < 200; ++i)
                SdkJournal::Append("mixed",
                                   {{"thread", t}, {"i", i}, {"text", std::string(300, 'x')}});
        });
    for (auto& t : threads) t.join();
    auto lines = Journal("mixed");
    ASSERT_EQ(lines.size(), 800u);
    // The next number expected from each thread. Lines of different threads may alternate freely,
    // but within one thread i must run 0, 1, 2 and so on.
    std::vector<int> next(4, 0);
    for (auto& j : lines) {
        int t = j["thread"];
        EXPECT_EQ(j["i"], next[t]) << "lines of one thread keep their order";
        ++next[t];
    }
}

TEST_F(SdkJournalTest, TextThatIsNotUtf8IsWrittenReadably) {
    // The literal is split because a hex escape takes as many hex digits as follow it: in one
    // piece, "cd" would become part of \xfe.
    SdkJournal::Append("odd", {{"value", std::string("ab\xff\xfe"
                                                     "cd")}});
    auto lines = Journal("odd");
    ASSERT_EQ(lines.size(), 1u);
    // Each of the two invalid bytes becomes its own U+FFFD, which is EF BF BD in UTF-8. The valid
    // letters around them stay.
    EXPECT_EQ(lines[0]["value"],
              "ab\xEF\xBF\xBD\xEF\xBF\xBD"
              "cd");
}

TEST_F(SdkJournalTest, NoDataFolderWritesNothing) {
    Application::persistentDataPath.clear();
    SdkJournal::Append("none", {{"a", 1}});
    EXPECT_EQ(SdkJournal::PathOf("none"), "");
    // The folder is set again before the last check so that PathOf names a real place, where the
    // earlier Append must have left nothing.
    Application::persistentDataPath = dir;
    EXPECT_FALSE(std::filesystem::exists(SdkJournal::PathOf("none")));
}

// A previous run cut off mid-line: the next line starts on a line of its own.
TEST_F(SdkJournalTest, ALineCutByACrashIsEndedBeforeTheNext) {
    std::filesystem::create_directories(SdkJournal::Directory());
    // The second line has neither its end nor a line feed, as when a process dies while writing.
    std::ofstream(SdkJournal::PathOf("cut"), std::ios::binary) << "{\"a\": 1}\n{\"b\": 2, \"c";
    SdkJournal::Append("cut", {{"d", 3}});
    std::ifstream in(SdkJournal::PathOf("cut"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The raw bytes are compared because the broken line is kept as it is, and the JSON Lines
    // reader would report it as an error.
    EXPECT_EQ(text.str(), "{\"a\": 1}\n{\"b\": 2, \"c\n{\"d\":3}\n");
}

// A file size limit makes writes come up short as a full disk does: the journal still ends on its
// last whole line, and once there is room again the next line follows it.
TEST_F(SdkJournalTest, AWriteThatFailsLeavesWholeLines) {
    SdkJournal::Append("short", {{"i", 0}, {"text", std::string(100, 'x')}});
    auto size = std::filesystem::file_size(SdkJournal::PathOf("short"));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error that the journal can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowering the soft limit alone leaves the hard limit in place, so the old value can be set
    // again without privileges.
    small.rlim_cur = size + 50;  // half the next line
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SdkJournal::Append("short", {{"i", 1}, {"text", std::string(100, 'x')}});
    // Limit and handler hold for the whole process, so both go back before anything is checked or
    // written.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The size is exactly what it was before, so the part of the line that did fit has been
    // removed again.
    EXPECT_EQ(std::filesystem::file_size(SdkJournal::PathOf("short")), size);
    SdkJournal::Append("short", {{"i", 2}});
    auto lines = Journal("short");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["i"], 2);
}

// Long runs keep one older file beside the current one, neither past the limit.
TEST_F(SdkJournalTest, AJournalIsRotatedAtItsLimit) {
    std::string text(1000, 'y');
    // Each line is over 1000 bytes, so this many exceed twice the limit. Two files cannot hold
    // them, which forces at least two rotations and the loss of the oldest lines.
    size_t count = 2 * SdkJournal::kMaxBytes / 1000 + 50;
    for (size_t i = 0; i < count; ++i) SdkJournal::Append("long", {{"i", i}, {"text", text}});
    std::string path = SdkJournal::PathOf("long");
    EXPECT_LE(std::filesystem::file_size(path), SdkJournal::kMaxBytes);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), SdkJournal::kMaxBytes);
    auto current = Journal("long");
    auto older = testing::ReadJsonLines(path + ".1");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(current.back()["i"], count - 1);
    EXPECT_EQ(older.back()["i"].get<size_t>() + 1, current.front()["i"].get<size_t>())
        << "the older file ends where the current one starts";
}

// A pipe in a journal's place would block the game in open() until a reader came.
TEST_F(SdkJournalTest, WhatIsNotARegularFileIsNotWritten) {
    std::filesystem::create_directories(SdkJournal::Directory());
    std::string path = SdkJournal::PathOf("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    int warnings = 0;
    int id = Log::AddListener([&](LogLevel level, std::string_view m, std::string_view) {
        // Counts warnings that name this path, so other messages do not disturb the result.
        warnings += level == LogLevel::Warning && m.find(path) != std::string_view::npos;
    });
    SdkJournal::Append("pipe", {{"a", 1}});
    SdkJournal::Append("pipe", {{"a", 2}});
    // The listener refers to locals of this test, so it must be gone before they are.
    Log::RemoveListener(id);
    // Two appends give one warning: a journal that cannot be written is reported once, not on each
    // line.
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// Each Write replaces services.json in the test's own folder. The stream is a temporary that
// closes at the end of its statement, so the text is on disk before the path is returned.
class ServicesSettingsFile : public SdkFixture {
protected:
    std::string Write(const std::string& text) {
        std::string path = dir + "/services.json";
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(ServicesSettingsFile, ReadsEveryKindOfSetting) {
    ServicesSettings s;
    std::string error;
    ASSERT_TRUE(
        LoadServicesSettings(Write(R"({"offline": true, "countryCode": "CN", "adFillSeconds": 0.25,
                  "adRevenue": 0.5, "dependencyCheckFails": true})"),
                             s, error))
        << error;
    EXPECT_TRUE(s.offline);
    EXPECT_EQ(s.countryCode, "CN");
    EXPECT_FLOAT_EQ(s.adFillSeconds, 0.25f);
    EXPECT_DOUBLE_EQ(s.adRevenue, 0.5);
    EXPECT_TRUE(s.dependencyCheckFails);
    // A setting the file does not name keeps its default.
    EXPECT_FALSE(s.noFill);
}

TEST_F(ServicesSettingsFile, BadFilesLeaveTheDefaultsAndSayWhere) {
    // The cases cover broken JSON, an unknown key, a wrong type, values out of range and a top
    // level that is no object. The banner refresh starts at 1 and not at 0, so 0.5 is refused
    // there although adFillSeconds accepts 0.25 above.
    struct Case {
        const char* text;
        const char* inError;
    } cases[] = {
        {R"({"offline": tru})", "services.json"},
        {R"({"ofline": true})", "ofline"},
        {R"({"offline": "yes"})", "offline"},
        {R"({"adFillSeconds": -1})", "adFillSeconds must lie between 0 and 3600"},
        {R"({"reviewSeconds": 4000})", "reviewSeconds must lie between 0 and 3600"},
        {R"({"bannerRefreshSeconds": 0})", "bannerRefreshSeconds must lie between 1 and 3600"},
        {R"({"bannerRefreshSeconds": 0.5})", "bannerRefreshSeconds"},
        {R"({"adRevenue": -0.1})", "adRevenue"},
        {R"([1, 2])", "services.json"},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so the checks below show that a refused file changed none
        // of these fields.
        ServicesSettings s;
        std::string error;
        EXPECT_FALSE(LoadServicesSettings(Write(c.text), s, error)) << c.text;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.text << " -> " << error;
        EXPECT_FALSE(s.offline);
        EXPECT_FLOAT_EQ(s.adFillSeconds, 1.0f);
        EXPECT_DOUBLE_EQ(s.adRevenue, 0.002);
    }
}

TEST_F(ServicesSettingsFile, MissingFileIsAnError) {
    ServicesSettings s;
    std::string error;
    // A missing file is reported as a failure with a message; it does not pass silently as a set
    // of defaults.
    EXPECT_FALSE(LoadServicesSettings(dir + "/nothing.json", s, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace wm
