// The game's five tests: what they register, and what each variable reads for the stored groups.

#include "game/context/ab_tests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/framework/services/service_test.h"

namespace {

using Drumo::HyperCasual::AbTestEntries;
using Drumo::HyperCasual::AbTestValueList;

// The field order is shared by Read and by the braced expectations below, so a new or moved field
// has to change in all of them.
struct Variables {
    int moveTutorial, skin, automaticPull, level, levelStreach;
    bool operator==(const Variables&) const = default;
};

Variables Read(const AbTests& t) {
    return {t.MoveTutorialVersion(), t.Skinversion(), t.AutomaticPullVersion(), t.LevelVersion(),
            t.LevelStreachVersion()};
}

// Lets GoogleTest print readable values when a comparison fails. It is found through the type's
// namespace, so it must stay in the same one as Variables.
std::ostream& operator<<(std::ostream& o, const Variables& v) {
    return o << "{" << v.moveTutorial << ", " << v.skin << ", " << v.automaticPull << ", "
             << v.level << ", " << v.levelStreach << "}";
}

TEST(GameAbTests, RegistersTheFiveTestsAtTheirIndicesWithTheirValues) {
    // Capturing starts before the entries are created, so that anything logged during registration
    // is counted.
    test::LogCapture log;
    AbTests tests;
    AbTestEntries entries = tests.CreateEntries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_FALSE(entries[0]) << "index 0 is not used";
    struct Expected {
        const char* prefix;
        std::vector<std::string> values;
    } expected[] = {{"MoveTutorial", {"0", "1"}},
                    {"Skin", {"0", "1"}},
                    {"AutomaticPull", {"0", "1"}},
                    {"Level", {"6", "13"}},
                    {"LevelStreach", {"0", "1"}}};
    // Entries are numbered from 1 and the expected table from 0, hence the i - 1.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(entries[size_t(i)]) << i;
        EXPECT_EQ(entries[size_t(i)]->index, i);
        EXPECT_EQ(entries[size_t(i)]->prefix, expected[i - 1].prefix);
        EXPECT_EQ(entries[size_t(i)]->values, expected[i - 1].values);
    }
    // The registered list has no empty slot: it holds the five tests in index order, unlike the
    // returned entries with their unused index 0.
    std::vector<std::string> order;
    for (const auto& e : tests.entries()) order.push_back(e.prefix);
    EXPECT_EQ(order, (std::vector<std::string>{"MoveTutorial", "Skin", "AutomaticPull", "Level",
                                               "LevelStreach"}));
    EXPECT_EQ(log.Count(wm::LogLevel::Exception, ""), 0);
    EXPECT_EQ(log.Count(wm::LogLevel::Error, ""), 0);
}

TEST(GameAbTests, EachVariableReadsItsOwnTestsStoredGroup) {
    // A stored value counts only at its own test's index and with that test's prefix and
    // underscore; otherwise the variable reads its first value. A matching prefix with a
    // non-integer behind it reads 0 instead, so Level gives 0 for "Level_six" but 6 when
    // "LevelStreach_1" sits in its place.
    struct Case {
        const char* what;
        // Keeps a missing list apart from an empty one: no value is passed on as a null pointer,
        // an empty vector as a list without entries.
        std::optional<std::vector<std::string>> stored;
        Variables expected;
    } cases[] = {
        {"no list: every first value", std::nullopt, {0, 0, 0, 6, 0}},
        {"empty list: every first value", std::vector<std::string>{}, {0, 0, 0, 6, 0}},
        {"all second values",
         std::vector<std::string>{"", "MoveTutorial_1", "Skin_1", "AutomaticPull_1", "Level_13",
                                  "LevelStreach_1"},
         {1, 1, 1, 13, 1}},
        {"only Level at 4", std::vector<std::string>{"", "", "", "", "Level_13"}, {0, 0, 0, 13, 0}},
        {"not an integer reads 0",
         std::vector<std::string>{"", "", "Skin_x", "", "Level_six"},
         {0, 0, 0, 0, 0}},
        {"another test's value at the index falls back",
         std::vector<std::string>{"", "Skin_1", "MoveTutorial_1", "", "LevelStreach_1", "Level_13"},
         {0, 0, 0, 6, 0}},
        {"the underscore must follow the prefix",
         std::vector<std::string>{"", "MoveTutorial1", "", "", "Level13"},
         {0, 0, 0, 6, 0}},
        {"a shorter list leaves the rest at first values",
         std::vector<std::string>{"", "MoveTutorial_1", "Skin_1"},
         {1, 1, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case keeps groups read in one from showing up in the next.
        AbTests tests;
        tests.CreateEntries();
        tests.FetchAssigned(AbTestValueList(c.stored ? &*c.stored : nullptr));
        EXPECT_EQ(Read(tests), c.expected);
        EXPECT_EQ(tests.GoalGameVersion(), 0);
        EXPECT_EQ(tests.AirVersion(), 0);
    }
}

TEST(GameAbTests, GoalGameAndAirReadZeroWhateverIsStored) {
    // Nothing numbers a test for these two; values stored under their names at every index
    // change nothing.
    std::vector<std::string> stored = {"GoalGame_1", "AirVersion_1",      "Air_1",
                                       "GoalGame_2", "GoalGameVersion_1", "Air_7"};
    AbTests tests;
    tests.CreateEntries();
    // None of these strings carries the prefix expected at its index, so the five real tests also
    // stay at their first values.
    tests.FetchAssigned(AbTestValueList(&stored));
    EXPECT_EQ(tests.GoalGameVersion(), 0);
    EXPECT_EQ(tests.AirVersion(), 0);
    EXPECT_EQ(Read(tests), (Variables{0, 0, 0, 6, 0}));
}

using GameAbTestsWithServices = test::ServiceTest;

// The start-up sequence: entries, the services draw and store once, the game reads its groups;
// the next launch reads the same groups back without drawing again.
TEST_F(GameAbTestsWithServices, TheDrawnGroupsAreReadAndKeptAcrossLaunches) {
    AbTests tests;
    AbTestEntries entries = tests.CreateEntries();
    // The save data is loaded before the record is looked at and before groups are drawn, so the
    // draw can tell whether groups were already assigned.
    service->LoadSaveData();
    ASSERT_FALSE(Record().testGroupAssigned);
    service->InitializeAbTests(entries);
    tests.FetchAssigned(service->GetAbTestValueList());
    // Held by value, because it has to outlast the relaunch for the final comparison.
    const Variables first = Read(tests);
    const auto& stored = Record().testGroupValues;
    ASSERT_EQ(stored.size(), 6u);
    // The draw is random, so the test compares the stored text with what the game reads instead of
    // expecting a fixed group.
    EXPECT_EQ(stored[1], "MoveTutorial_" + std::to_string(first.moveTutorial));
    EXPECT_EQ(stored[2], "Skin_" + std::to_string(first.skin));
    EXPECT_EQ(stored[3], "AutomaticPull_" + std::to_string(first.automaticPull));
    EXPECT_EQ(stored[4], "Level_" + std::to_string(first.level));
    EXPECT_EQ(stored[5], "LevelStreach_" + std::to_string(first.levelStreach));
    EXPECT_TRUE(first.level == 6 || first.level == 13);

    Relaunch();
    AbTests again;
    // A new object has to register its entries again before it can read groups. InitializeAbTests
    // is not called this time, so the values can only come from the saved record.
    again.CreateEntries();
    service->LoadSaveData();
    ASSERT_TRUE(Record().testGroupAssigned);
    again.FetchAssigned(service->GetAbTestValueList());
    EXPECT_EQ(Read(again), first);
}

}  // namespace
