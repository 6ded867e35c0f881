// Registering tests, drawing groups once per installation and reading them back.

#include <array>
#include <functional>
#include <map>

#include "engine/core/random.h"
#include "service_test.h"

namespace test {
namespace {

using Drumo::HyperCasual::AbTestEntries;
using Drumo::HyperCasual::AbTestEntry;
using Drumo::HyperCasual::AbTestsBase;
using Drumo::HyperCasual::AbTestValueList;
using Drumo::HyperCasual::EnumMember;
using wm::LogLevel;

/// Tests registered by a list of calls, numbered by an enumeration as a game's are.
class Tests final : public AbTestsBase {
public:
    // The numbers are the slot indices, not mere labels. Far sits exactly on the limit of 100 and
    // Negative below zero, to reach both ends of the range check.
    enum class Test {
        Zero = 0,
        MoveTutorial = 1,
        Skin = 2,
        AutomaticPull = 3,
        Level = 4,
        LevelStreach = 5,
        Far = 100,
        Negative = -1
    };
    // Maps names to numbers for Set, which finds the index of a prefix through this table. As a
    // hidden friend it is found by argument-dependent lookup; the argument just selects the
    // enumeration and its value is ignored. The array size must match the list, as a larger one
    // would add blank members at the end.
    friend constexpr std::array<EnumMember<Test>, 8> EnumMembers(Test) {
        return {{{"Zero", Test::Zero},
                 {"MoveTutorial", Test::MoveTutorial},
                 {"Skin", Test::Skin},
                 {"AutomaticPull", Test::AutomaticPull},
                 {"Level", Test::Level},
                 {"LevelStreach", Test::LevelStreach},
                 {"Far", Test::Far},
                 {"Negative", Test::Negative}}};
    }

    // The arguments of one Set call. The prefix is kept as a pointer, so it must outlive the
    // registration; the string literals used here do.
    struct Registration {
        const char* prefix;
        std::vector<std::string> values;
    };
    explicit Tests(std::vector<Registration> registrations)
        : registrations(std::move(registrations)) {}

    void FetchAssigned(const AbTestValueList& values) override { fetched = true; }
    bool fetched = false;

protected:
    // Runs inside CreateEntries and registers in list order. That order matters when two tests
    // share an index, as the slot rules depend on which came first.
    void OnCreateEntries() override {
        for (const Registration& r : registrations) Set<Test>(r.prefix, r.values);
    }

private:
    std::vector<Registration> registrations;
};

/// The game's five tests.
Tests GameTests() {
    // Nothing is registered for index 0, which is why the lists built from these tests begin with
    // an empty slot.
    return Tests({{"MoveTutorial", {"0", "1"}},
                  {"Skin", {"0", "1"}},
                  {"AutomaticPull", {"0", "1"}},
                  {"Level", {"6", "13"}},
                  {"LevelStreach", {"0", "1"}}});
}

// Writes an empty slot as an empty string instead of leaving it out, so that the position in the
// result is still the index.
std::vector<std::string> Prefixes(const AbTestEntries& slots) {
    std::vector<std::string> out;
    for (const auto& s : slots) out.push_back(s ? s->prefix : "");
    return out;
}

using AbTestDrawing = ServiceTest;

// Follows the five tests from registration through the log, the save file and the user property.
// Position equals index in each of them: indices 1 to 5 need six places, and the unused place 0 is
// kept rather than closed up.
TEST_F(AbTestDrawing, IndicesOneToFiveStoreSixValuesWithAnEmptyFirst) {
    Tests tests = GameTests();
    AbTestEntries entries = tests.CreateEntries();
    EXPECT_EQ(Prefixes(entries),
              (std::vector<std::string>{"", "MoveTutorial", "Skin", "AutomaticPull", "Level",
                                        "LevelStreach"}));
    EXPECT_EQ(log.Count(LogLevel::Info,
                        "[Active AB Tests]\n0\t\n1\tMoveTutorial\n2\tSkin\n3\t"
                        "AutomaticPull\n4\tLevel\n5\tLevelStreach"),
              1);

    // The record is loaded before the groups are drawn into it. The file is then read back with no
    // save call in between.
    service->LoadSaveData();
    service->InitializeAbTests(entries);
    nlohmann::json stored = StoredOnDisk();
    EXPECT_EQ(stored["testGroupAssigned"], true);
    const nlohmann::json& values = stored["testGroupValues"];
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0], "");
    // Row 0 holds two null pointers, and comparing a std::string with a null pointer is undefined.
    // The loop below therefore starts at 1; slot 0 is checked separately above.
    const char* expected[][2] = {{},
                                 {"MoveTutorial_0", "MoveTutorial_1"},
                                 {"Skin_0", "Skin_1"},
                                 {"AutomaticPull_0", "AutomaticPull_1"},
                                 {"Level_6", "Level_13"},
                                 {"LevelStreach_0", "LevelStreach_1"}};
    for (size_t i = 1; i < 6; ++i) {
        std::string v = values[i];
        EXPECT_TRUE(v == expected[i][0] || v == expected[i][1]) << i << ": " << v;
    }

    // Each slot becomes one pair named by its index, the empty one too, so slot 4 is always
    // test_group_4 whatever the other slots hold.
    auto pairs = service->TestGroupUserProperty().Pairs;
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"test_group_0", ""}));
    EXPECT_EQ(pairs[4].first, "test_group_4");
    EXPECT_EQ(pairs[4].second, values[4]);
}

// The fixed seed makes the 400 draws the same on each run, so the tolerance below cannot fail now
// and then by chance.
TEST_F(AbTestDrawing, EachGroupIsDrawnForAboutHalfOfTheInstallations) {
    wm::Random::InitState(11);
    std::map<std::string, int> counts;
    AbTestEntries entries = {std::nullopt, AbTestEntry{1, "Level", {"6", "13"}}};
    service->LoadSaveData();
    for (int install = 0; install < 400; ++install) {
        // A new record plays the part of a new installation. Groups are drawn once per record, so
        // without this the first draw would stand and one group would get all 400 counts.
        const_cast<SystemService::SaveData&>(Record()) = SystemService::SaveData(250, false);
        service->InitializeAbTests(entries);
        ++counts[Record().testGroupValues.at(1)];
    }
    // Two keys mean that no draw stored anything but Level_6 or Level_13.
    ASSERT_EQ(counts.size(), 2u);
    // 400 fair draws: 200 expected, 4.4 standard deviations either side.
    EXPECT_NEAR(counts["Level_6"], 200, 44);
    EXPECT_NEAR(counts["Level_13"], 200, 44);
}

// One index at the limit empties the whole list, the valid Skin at index 2 included. The record is
// still marked as assigned, with no values in it.
TEST_F(AbTestDrawing, IndexOfOneHundredLeavesNoTestActiveAndTheRecordIsStillAssigned) {
    Tests tests({{"Skin", {"0", "1"}}, {"Far", {"a", "b"}}});
    AbTestEntries entries = tests.CreateEntries();
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(log.Count(LogLevel::Exception, "AB Test index over 100. BUG!"), 1);

    service->LoadSaveData();
    service->InitializeAbTests(entries);
    EXPECT_EQ(StoredOnDisk()["testGroupAssigned"], true);
    EXPECT_TRUE(StoredOnDisk()["testGroupValues"].empty());
}

/// Four names for index 2.
struct Alias final : AbTestsBase {
    // The four enumerators are the same value, so they can be told apart by name in the table
    // below but not by number. Each registration therefore competes for slot 2.
    enum class Slot { A = 2, B = 2, Finished = 2, Done = 2 };
    friend constexpr std::array<EnumMember<Slot>, 4> EnumMembers(Slot) {
        return {
            {{"A", Slot::A}, {"B", Slot::B}, {"Finished", Slot::Finished}, {"Done", Slot::Done}}};
    }
    // Filled in after construction, and before CreateEntries, which reads it through
    // OnCreateEntries.
    std::vector<Tests::Registration> r;
    void FetchAssigned(const AbTestValueList&) override {}
    void OnCreateEntries() override {
        for (auto& x : r) Set<Slot>(x.prefix, x.values);
    }
};

// One order of registrations for slot 2 and its outcome: who holds the slot, with which values,
// and how many duplication messages are logged.
struct SlotCase {
    const char* name;
    std::vector<Tests::Registration> registrations;
    std::vector<std::string> prefixes;  // by index
    std::vector<std::string> valuesOfSlot2;
    int duplicationMessages;
};

// A test with several values is running and one with a single value is finished. A running test
// beats a finished one in either order, the later of two finished ones wins, and of two running
// ones the first stays. Just that last clash is logged.
TEST_F(AbTestDrawing, ARunningTestTakesItsSlotAndTheFirstOfTwoRunningOnesKeepsIt) {
    const SlotCase cases[] = {
        {"two running: first keeps",
         {{"A", {"1", "2"}}, {"B", {"3", "4", "5"}}},
         {"", "", "A"},
         {"1", "2"},
         1},
        {"finished first, running second",
         {{"Finished", {"x"}}, {"A", {"1", "2"}}},
         {"", "", "A"},
         {"1", "2"},
         0},
        {"running first, finished second",
         {{"A", {"1", "2"}}, {"Finished", {"x"}}},
         {"", "", "A"},
         {"1", "2"},
         0},
        {"two finished: the later",
         {{"Finished", {"x"}}, {"Done", {"y"}}},
         {"", "", "Done"},
         {"y"},
         0},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The message counts are per case, so the lines of the case before must go first.
        log.Clear();
        Alias tests;
        tests.r = c.registrations;
        AbTestEntries slots = tests.CreateEntries();
        EXPECT_EQ(Prefixes(slots), c.prefixes);
        EXPECT_EQ(slots[2]->values, c.valuesOfSlot2);
        EXPECT_EQ(log.Count(LogLevel::Exception, "AB Test Index Duplication: "),
                  c.duplicationMessages);
    }
    // The log was last cleared before the fourth case, so this covers the two finished tests:
    // replacing one by the other raises no exception message.
    EXPECT_EQ(log.Count(LogLevel::Exception, ""), 0);
    Alias tests;
    tests.r = {{"A", {"1", "2"}}, {"B", {"3", "4", "5"}}};
    tests.CreateEntries();
    // The message gives the index, the holder, the test turned away and that test's number of
    // values: B has 3, 4 and 5, so three.
    EXPECT_EQ(log.Count(LogLevel::Exception, "AB Test Index Duplication: 2: A and B values:3"), 1);
}

// Sikn is no name in the table and the second Skin repeats a prefix, so both are refused with a
// message. Negative is registered but gets no slot, which is why entries() has two members while
// the slots end at index 2.
TEST_F(AbTestDrawing, UnknownNamesRepeatedPrefixesAndNegativeIndicesAreSkipped) {
    Tests tests({{"Skin", {"0", "1"}},
                 {"Sikn", {"0", "1"}},
                 {"Skin", {"a", "b"}},
                 {"Negative", {"0", "1"}}});
    AbTestEntries slots = tests.CreateEntries();
    EXPECT_EQ(Prefixes(slots), (std::vector<std::string>{"", "", "Skin"}));
    EXPECT_EQ(slots[2]->values, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(tests.entries().size(), 2u) << "Skin and Negative are registered";
    EXPECT_EQ(log.Count(LogLevel::Exception, "Sikn"), 1);
    EXPECT_EQ(log.Count(LogLevel::Exception, "Skin"), 1);
}

// The empty string holds place 1, so Skin stays at index 2. With a single value to draw from,
// Skin_0 is certain and needs no seed.
TEST_F(AbTestDrawing, ATestWithoutValuesLeavesItsSlotEmpty) {
    service->LoadSaveData();
    service->InitializeAbTests(
        {std::nullopt, AbTestEntry{1, "Empty", {}}, AbTestEntry{2, "Skin", {"0"}}});
    EXPECT_EQ(Record().testGroupValues, (std::vector<std::string>{"", "", "Skin_0"}));
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "SystemService.InitializeAbTest(): Entry has no value. "
                        "index=1 prefix=Empty"),
              1);
}

// A stored value is the prefix, an underscore and the text that is returned: Level_13 read with
// prefix Level gives 13. Reading with the prefix guards against an index that now belongs to
// another test. The stored list ends at index 4, so 5 and -1 are both out of range and give
// nothing.
TEST(AbTestReading, TheStoredValueCountsOnlyForItsOwnPrefix) {
    std::vector<std::string> stored = {"", "MoveTutorial_1", "Skin_abc", "", "Level_13"};
    AbTestValueList list(&stored);
    struct Case {
        int index;
        const char* prefix;
        std::optional<std::string> value;
    } cases[] = {
        {4, "Level", "13"},
        {4, "Lev", std::nullopt},           // the underscore must follow the prefix
        {4, "LevelStreach", std::nullopt},  // another test's value
        {2, "Skin", "abc"},
        {0, "", std::nullopt},  // "" + "_" is not a prefix of ""
        {5, "LevelStreach", std::nullopt},
        {-1, "Level", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string> v;
        EXPECT_EQ(list.TryGetTestGroupStringValue(v, c.index, c.prefix), c.value.has_value())
            << c.index << " " << c.prefix;
        EXPECT_EQ(v, c.value) << c.index << " " << c.prefix;
    }
    EXPECT_EQ(AbTestValueList(nullptr).GetTestGroupRawValue(0), std::nullopt);
}

// Given an entry, the getters fall back to its first value, so Level reads 6 when nothing is
// stored. Given a pointer and a default, the caller's default wins over the entry's values, and a
// null entry gives the default as well.
TEST(AbTestReading, TheGameReadsItsVariablesWithTheFirstValueAsFallback) {
    AbTestEntry moveTutorial{1, "MoveTutorial", {"0", "1"}}, skin{2, "Skin", {"0", "1"}},
        level{4, "Level", {"6", "13"}}, bright = AbTestEntry::CreateBool(3, "Bright");
    std::vector<std::string> none;
    AbTestValueList fresh(&none);
    EXPECT_EQ(fresh.GetTestGroupIntValue(level), 6);
    EXPECT_EQ(fresh.GetTestGroupIntValue(skin), 0);
    EXPECT_TRUE(fresh.GetTestGroupBoolValue(bright)) << "a CreateBool test falls back to on";
    EXPECT_EQ(fresh.GetTestGroupIntValue(&level, -1), -1);
    EXPECT_EQ(fresh.GetTestGroupIntValue(nullptr, -1), -1);

    std::vector<std::string> stored = {"", "MoveTutorial_1", "Skin_abc", "Bright_off", "Level_13"};
    AbTestValueList list(&stored);
    EXPECT_EQ(list.GetTestGroupIntValue(level), 13);
    EXPECT_EQ(list.GetTestGroupIntValue(moveTutorial), 1);
    EXPECT_EQ(list.GetTestGroupIntValue(skin), 0) << "a value that is no number reads 0";
    EXPECT_FALSE(list.GetTestGroupBoolValue(bright));
    EXPECT_EQ(list.GetTestGroupStringValue(skin), "abc");
    EXPECT_TRUE(list.HasTestGroupValue(level));
    EXPECT_FALSE(fresh.HasTestGroupValue(level));
    EXPECT_EQ(list.GetTestGroupFloatValue(4, "Level", 0), 13.0f);

    // The view reads the live list.
    stored[4] = "Level_6";
    EXPECT_EQ(list.GetTestGroupIntValue(level), 6);
}

TEST(AbTestReading, ConversionsFallBackOnAnythingTheyDoNotKnow) {
    using L = AbTestValueList;
    // On and off are matched as whole words in either case. The text 1 appears with both defaults
    // to prove that the default comes back, not a reading of the number.
    struct BoolCase {
        std::optional<std::string> text;
        bool def, expected;
    } bools[] = {{"ON", false, true},        {"Off", true, false}, {"on", false, true},
                 {"1", false, false},        {"1", true, true},    {"", true, true},
                 {std::nullopt, true, true}, {"onn", false, false}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(L::ToBool(c.text, c.def), c.expected) << c.text.value_or("(none)");

    // 99 is the fallback and appears as no input, so it always means a refused text. The whole
    // text must be a number within int: 2147483647 is the largest, and one more is refused. A
    // leading plus is accepted, which std::from_chars alone would not do.
    struct IntCase {
        std::optional<std::string> text;
        int expected;
    } ints[] = {{"13", 13},         {"-7", -7},  {"+4", 4},     {"2147483647", 2147483647},
                {"2147483648", 99}, {"1.5", 99}, {"12abc", 99}, {"", 99},
                {std::nullopt, 99}};
    for (const IntCase& c : ints)
        EXPECT_EQ(L::ToInt(c.text, 99), c.expected) << c.text.value_or("(none)");

    // As with the integers, 9 is just the fallback. Exponents are read, so 1e2 gives 100.
    struct FloatCase {
        std::optional<std::string> text;
        float expected;
    } floats[] = {{"1.5", 1.5f}, {"-2", -2.0f}, {"1e2", 100.0f}, {"abc", 9.0f}, {"", 9.0f}};
    for (const FloatCase& c : floats)
        EXPECT_EQ(L::ToFloat(c.text, 9.0f), c.expected) << c.text.value_or("(none)");
}

}  // namespace
}  // namespace test
