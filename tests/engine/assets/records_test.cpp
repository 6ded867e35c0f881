// Plain records stored as JSON text (the services' save record and the like).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "test_types.h"

namespace wm::test {
namespace {

using nlohmann::json;

// Member order matters: the tests fill this by position, so {250.5f, 4} means dpi 250.5 and msaa
// 4. The defaults 0 and 1 are what a reader gets for a member the text lacks.
struct Resolution {
    float dpi = 0;
    int msaa = 1;
    // This one list of members serves both writing and reading. The strings are the JSON keys, so
    // after renaming one, older text yields an unknown member and a default in its place.
    void VisitFields(FieldVisitor& v) {
        v("dpi", dpi);
        v("msaa", msaa);
    }
};

// Mixes numbers, a flag, a 64-bit integer, a nested record and lists of strings and of records. A
// member has to be passed to the visitor below to take part in the JSON at all.
struct SaveRecord {
    double totalPlayTime = 0;
    bool vibrationEnabled = true;
    std::vector<std::string> testGroupValues;
    int64_t installTime = 0;  // microseconds since 1970
    Resolution resolution;
    std::vector<Resolution> history;
    void VisitFields(FieldVisitor& v) {
        v("totalPlayTime", totalPlayTime);
        v("vibrationEnabled", vibrationEnabled);
        v("testGroupValues", testGroupValues);
        v("installTime", installTime);
        v("resolution", resolution);
        v("history", history);
    }
};

TEST(Records, WrittenRecordReadsBackTheSame) {
    SaveRecord r;
    // More digits than a float keeps, so the exact comparison below fails if the value is narrowed
    // or printed short on the way.
    r.totalPlayTime = 1234.5678901234;
    r.vibrationEnabled = false;
    // The empty string in the middle must come back as an item of its own, not vanish and shift
    // the one after it.
    r.testGroupValues = {"lv_1", "", "pull_0"};
    r.installTime = 1766489102123457;
    r.resolution = {250.5f, 4};
    r.history = {{300, 2}, {200, 1}};
    std::string text = RecordToJson(r);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact: " << text;
    std::string error;
    auto back = RecordFromJson<SaveRecord>(text, "save", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->totalPlayTime, r.totalPlayTime);
    EXPECT_FALSE(back->vibrationEnabled);
    EXPECT_EQ(back->testGroupValues, r.testGroupValues);
    EXPECT_EQ(back->installTime, r.installTime);
    EXPECT_EQ(back->resolution.dpi, 250.5f);
    EXPECT_EQ(back->resolution.msaa, 4);
    ASSERT_EQ(back->history.size(), 2u);
    EXPECT_EQ(back->history[1].dpi, 200);
}

// A newer build adds members at every level; this build keeps what it knows and says what it
// skipped, instead of throwing the record away (and the player's play time and test groups).
TEST(Records, MembersOfANewerBuildAreSkippedWithAWarning) {
    // Five members here are unknown, and each gives one warning. The whole of cohort counts once,
    // whatever is nested in it, and an empty list such as tags is still reported.
    const char* text = R"({
        "totalPlayTime": 99.5,
        "adsWatched": 3,
        "cohort": {"name": "b", "weights": [1, 2, {"deep": true}]},
        "vibrationEnabled": false,
        "resolution": {"dpi": 320, "msaa": 2, "hdr": true},
        "history": [{"dpi": 100, "msaa": 1, "fps": 58.2}],
        "installTime": 1766489102000000,
        "tags": []
    })";
    LogCapture warnings;
    std::string error;
    auto r = RecordFromJson<SaveRecord>(text, "save", error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->totalPlayTime, 99.5);
    EXPECT_FALSE(r->vibrationEnabled);
    EXPECT_EQ(r->resolution.dpi, 320);
    EXPECT_EQ(r->resolution.msaa, 2);
    ASSERT_EQ(r->history.size(), 1u);
    EXPECT_EQ(r->history[0].dpi, 100);
    EXPECT_EQ(r->installTime, 1766489102000000);
    EXPECT_TRUE(r->testGroupValues.empty()) << "absent: the default";
    ASSERT_EQ(warnings.lines.size(), 5u) << warnings.All();
    std::string all = warnings.All();
    for (const char* pointer : {"save: /adsWatched: unknown member", "save: /cohort:",
                                "save: /resolution/hdr:", "save: /history/0/fps:", "save: /tags:"})
        EXPECT_NE(all.find(pointer), std::string::npos) << pointer << "\n" << all;
}

TEST(Records, BadRecordsAreRefusedNamingThePlace) {
    // The installTime cases sit at the edges of int64_t: 9223372036854775808 is INT64_MAX + 1, and
    // 9223372036854775807.0 rounds to 2^63 as a double, which is just as far out.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"totalPlayTime": "long"})", "save: /totalPlayTime: expected a number, not a string"},
        {R"({"resolution": {"msaa": 2.5}})", "save: /resolution/msaa: expected an integer"},
        {R"({"testGroupValues": ["a", 1]})", "save: /testGroupValues/1: expected a string"},
        {R"({"installTime": 9223372036854775808})", "save: /installTime: integer out of range"},
        {R"({"installTime": -9.3e18})", "save: /installTime: integer out of range"},
        {R"({"installTime": 9223372036854775807.0})", "save: /installTime: integer out of range"},
        {R"({"installTime": 1.5})", "save: /installTime: expected an integer, not a fraction"},
        {R"({"installTime": "1766489102000000"})", "save: /installTime: expected an integer"},
        {R"({"totalPlayTime": 1,)", "save: line 1"},
        {"[]", "save: the top level must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(RecordFromJson<SaveRecord>(c.text, "save", error));
        // rfind from position 0 can match at the start alone, so this asks whether the message
        // begins with the expected text; what follows is left open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(Records, SixtyFourBitIntegersRoundTripExactly) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1766489102123457, "1766489102123457"},  // 2025-12-23 in microseconds
        {9007199254740993, "9007199254740993"},  // 2^53 + 1: no double holds it
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
        {-1, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveRecord r;
        r.installTime = c.value;
        std::string text = RecordToJson(r);
        // dump gives the digits as written: had 2^53 + 1 passed through a double, it would show as
        // 9007199254740992.
        EXPECT_EQ(json::parse(text).at("installTime").dump(), c.text);
        std::string error;
        auto back = RecordFromJson<SaveRecord>(text, "save", error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->installTime, c.value);
    }
    // A whole number written in floating-point form is taken too.
    std::string error;
    // 1.7664891e15 is 1766489100000000, whole and below 2^53, so a double holds it exactly and
    // nothing is rounded.
    auto r = RecordFromJson<SaveRecord>(R"({"installTime": 1.7664891e15})", "save", error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->installTime, 1766489100000000);
}

// JSON has no infinity: written as null it would refuse the whole record at the next start.
TEST(Records, NumbersThatAreNotFiniteAreLeftOutAndReadBackAsTheDefault) {
    SaveRecord r;
    // One value that is not finite at each level, top, nested record and list item, which makes
    // the three warnings counted below.
    r.totalPlayTime = INFINITY;
    r.resolution.dpi = NAN;
    r.history = {{-INFINITY, 2}};
    LogCapture warnings;
    std::string text = RecordToJson(r);
    EXPECT_EQ(warnings.lines.size(), 3u) << warnings.All();
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    std::string error;
    auto back = RecordFromJson<SaveRecord>(text, "save", error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_EQ(back->totalPlayTime, 0);
    EXPECT_EQ(back->resolution.dpi, 0);
    EXPECT_EQ(back->resolution.msaa, 1);
    ASSERT_EQ(back->history.size(), 1u);
    // Leaving out dpi must not take the list item with it: the item keeps its place and its msaa.
    EXPECT_EQ(back->history[0].msaa, 2);
}

}  // namespace
}  // namespace wm::test
