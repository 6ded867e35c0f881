#include <gtest/gtest.h>

#include <fstream>
#include <thread>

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
            // Each line holds more than 300 characters, so writes that cut into one another would
            // leave lines that do not parse.
            for (int i = 0; i < 200; ++i)
                SdkJournal::Append("mixed",
                                   {{"thread", t}, {"i", i}, {"text", std::string(300, 'x')}});
        });
    for (auto& t : threads) t.join();
    auto lines = Journal("mixed");
    ASSERT_EQ(lines.size(), 800u);
    std::vector<int> next(4, 0);
    for (auto& j : lines) {
        int t = j["thread"];
        // Threads may interleave freely; only the count within each thread must rise by one, from
        // 0 to 199.
        EXPECT_EQ(j["i"], next[t]) << "lines of one thread keep their order";
        ++next[t];
    }
}

TEST_F(SdkJournalTest, TextThatIsNotUtf8IsWrittenReadably) {
    // The literal is split because a hex escape takes in every hex digit after it, and c and d are
    // hex digits.
    SdkJournal::Append("odd", {{"value", std::string("ab\xff\xfe"
                                                     "cd")}});
    auto lines = Journal("odd");
    ASSERT_EQ(lines.size(), 1u);
    // Each invalid byte becomes one U+FFFD, three bytes in UTF-8, so the two bad bytes turn into
    // six and the text around them stays.
    EXPECT_EQ(lines[0]["value"],
              "ab\xEF\xBF\xBD\xEF\xBF\xBD"
              "cd");
}

TEST_F(SdkJournalTest, NoDataFolderWritesNothing) {
    Application::persistentDataPath.clear();
    SdkJournal::Append("none", {{"a", 1}});
    EXPECT_EQ(SdkJournal::PathOf("none"), "");
    // With the folder set again, PathOf names the place where the file would be, which shows that
    // the earlier Append left nothing there.
    Application::persistentDataPath = dir;
    EXPECT_FALSE(std::filesystem::exists(SdkJournal::PathOf("none")));
}

class ServicesSettingsFile : public SdkFixture {
protected:
    std::string Write(const std::string& text) {
        std::string path = dir + "/services.json";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned. Each call replaces the previous file.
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
    // A key that the file does not name keeps its default.
    EXPECT_FALSE(s.noFill);
}

TEST_F(ServicesSettingsFile, BadFilesLeaveTheDefaultsAndSayWhere) {
    struct Case {
        const char* text;
        // Text that must occur somewhere in the message: the file name when the document as a
        // whole is bad, otherwise the key or the allowed range.
        const char* inError;
    } cases[] = {
        {R"({"offline": tru})", "services.json"},
        {R"({"ofline": true})", "ofline"},
        {R"({"offline": "yes"})", "offline"},
        {R"({"adFillSeconds": -1})", "between 0 and 3600"},
        {R"({"adRevenue": -0.1})", "adRevenue"},
        {R"([1, 2])", "services.json"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a value changed by a failed load cannot hide behind an earlier
        // one.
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
    // A missing file is reported as a failure and not quietly taken as all defaults.
    EXPECT_FALSE(LoadServicesSettings(dir + "/nothing.json", s, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace wm
