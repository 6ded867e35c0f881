// The service record through the real preferences store: first and second launch, records of
// older and newer builds, reset and its save block, the game-data slot, the install time.

#include <limits>

#include "engine/assets/data_folder.h"
#include "service_test.h"

namespace test {
namespace {

using Drumo::HyperCasual::AbTestEntries;
using Drumo::HyperCasual::AbTestEntry;
using wm::LogLevel;

// Index 0 is deliberately empty and the other entries sit at the index equal to their first
// member. A record drawn from this list therefore holds three values, the first of them "".
AbTestEntries TwoTests() {
    return {std::nullopt, AbTestEntry{1, "Level", {"6", "13"}}, AbTestEntry{2, "Skin", {"0", "1"}}};
}

/// The start-up steps that touch the record, as the game's start runs them.
void StartRecord(SystemService& s, const AbTestEntries& entries) {
    // The entries are handed over before anything else because ResetSaveData draws its new groups
    // from them and refuses to run if this call was never made.
    s.KeepAbTestEntries(entries);
    s.LoadSaveData();
    // Loading has to come first, since saveData() is dereferenced here. Groups are drawn only for
    // a record that has none, so a second launch keeps the groups of the first.
    if (!s.saveData()->testGroupAssigned) s.InitializeAbTests(entries);
}

using SaveRecord = ServiceTest;

TEST_F(SaveRecord, FirstLaunchMakesADefaultRecordAndStoresItOnceGroupsAreDrawn) {
    // True means a new record was started, false that a stored one was read. The other tests rely
    // on this to tell the two paths apart.
    EXPECT_TRUE(service->LoadSaveData());
    const SystemService::SaveData& r = Record();
    EXPECT_EQ(r.urpDpi, 250);
    EXPECT_EQ(r.msaa, 1);
    EXPECT_FALSE(r.shadowCascadeEnabled);
    EXPECT_TRUE(r.vibrationEnabled);
    EXPECT_FALSE(r.testGroupAssigned);
    EXPECT_FALSE(r.firstOpenTime.empty());
    EXPECT_TRUE(StoredOnDisk().is_null()) << "a new record is not written before its groups";

    service->InitializeAbTests(TwoTests());
    nlohmann::json stored = StoredOnDisk();
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored["testGroupAssigned"], true);
    ASSERT_EQ(stored["testGroupValues"].size(), 3u);
    EXPECT_EQ(stored["testGroupValues"][0], "");
    EXPECT_EQ(stored["urpDpi"], 250.0);
    EXPECT_EQ(stored["firstOpenTime"], r.firstOpenTime);
    EXPECT_EQ(log.Count(LogLevel::Info, "SaveData: "), 1);
}

TEST_F(SaveRecord, SecondLaunchReadsTheRecordBackAndDrawsNothing) {
    StartRecord(*service, TwoTests());
    service->SetEnableVibration(false);
    // A copy, not a reference: Relaunch destroys the service that owns the record.
    SystemService::SaveData first = Record();

    Relaunch();
    EXPECT_FALSE(service->LoadSaveData());
    const SystemService::SaveData& r = Record();
    EXPECT_TRUE(r.testGroupAssigned);
    EXPECT_EQ(r.testGroupValues, first.testGroupValues);
    EXPECT_EQ(r.firstOpenTime, first.firstOpenTime);
    EXPECT_FALSE(r.vibrationEnabled);
    // Relaunch does not clear the captured log, so this single match covers both launches.
    EXPECT_EQ(log.Count(LogLevel::Info, "SaveData: {"), 1) << "the stored text is logged";
}

TEST_F(SaveRecord, EveryMemberRoundTripsThroughTheStore) {
    service->LoadSaveData();
    SystemService::SaveData r;
    r.totalPlayTime = 123456.789012345;  // a double: more digits than a float holds
    r.vibrationEnabled = false;
    r.soundEnabled = false;
    r.testGroupAssigned = true;
    r.reviewRequested = true;
    r.testGroupValues = {"", "A_on", "B_13"};
    r.urpDpi = 177.77778f;
    r.msaa = 4;
    r.shadowCascadeEnabled = true;
    r.firstOpenTime = "2026-12-23 15:56:39";
    r.userData = R"({"coins":3})";
    r.prevFps = 58.5f;
    r.prevUrpDpi = 200;
    r.prevMsaa = 2;
    r.prevShadowCascadeEnabled = true;
    r.dFpsPerReso = -0.025f;
    // The text goes straight into the store and is flushed to disk, without passing through the
    // service's own Save.
    Store(wm::RecordToJson(r));

    Relaunch();
    ASSERT_FALSE(service->LoadSaveData());
    EXPECT_EQ(wm::RecordToJson(Record()), wm::RecordToJson(r));
    // Checked against the literal because the comparison above would still pass if writing rounded
    // both sides alike. As a float the value would come back as 123456.7890625.
    EXPECT_EQ(Record().totalPlayTime, 123456.789012345);
}

struct RepairCase {
    const char* stored;
    float urpDpi;
    int msaa;
};

// The two members are repaired independently: msaa 0 beside urpDpi 300 gives 1 and leaves the 300
// alone, while urpDpi 0 beside msaa 2 gives 250 and leaves the 2.
TEST_F(SaveRecord, OlderRecordsAreRepairedOnlyWhereDpiOrSampleCountIsZero) {
    const RepairCase cases[] = {
        // An older build wrote zeros before these members had defaults.
        {R"({"totalPlayTime":12.5,"msaa":0,"urpDpi":0})", 250, 1},
        // Missing members take their defaults, and urpDpi's 0 is repaired.
        {R"({"totalPlayTime":12.5})", 250, 1},
        {R"({"msaa":0,"urpDpi":300})", 300, 1},
        {R"({"msaa":2,"urpDpi":0})", 250, 2},
        // Not repaired: only an exact 0 is the mark of an old record.
        {R"({"msaa":3,"urpDpi":0.5})", 0.5f, 3},
        {R"({"msaa":-1,"urpDpi":-10})", -10, -1},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // The same service loads every case, so each load has to replace the record left by the
        // one before.
        Store(c.stored);
        ASSERT_FALSE(service->LoadSaveData());
        EXPECT_EQ(Record().urpDpi, c.urpDpi);
        EXPECT_EQ(Record().msaa, c.msaa);
        EXPECT_TRUE(Record().vibrationEnabled) << "a missing member keeps its default";
    }
}

TEST_F(SaveRecord, MembersOfANewerBuildAreSkippedAndTheRestIsRead) {
    Store(R"({"totalPlayTime":42.0,"cohort":"b","urpDpi":300,"extra":{"nested":[1,2]},)"
          R"("testGroupAssigned":true,"testGroupValues":["","Level_13"]})");
    ASSERT_FALSE(service->LoadSaveData());
    EXPECT_EQ(Record().totalPlayTime, 42.0);
    EXPECT_EQ(Record().urpDpi, 300);
    EXPECT_TRUE(Record().testGroupAssigned);
    // The 13 is read out of the stored "Level_13" at index 1. It differs from the 6 passed in, so
    // a lookup that merely handed back its argument would fail here.
    EXPECT_EQ(service->GetAbTestValueList().GetTestGroupIntValue(1, "Level", 6), 13);
    EXPECT_EQ(log.Count(LogLevel::Warning, "cohort"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "extra"), 1);
    // An empty text is found in every message, so this counts all lines at Exception level.
    EXPECT_EQ(log.Count(LogLevel::Exception, ""), 0);
}

TEST_F(SaveRecord, UnreadableTextIsLoggedAndANewRecordStarts) {
    const char* cases[] = {
        "{not json",
        R"({"msaa":"two"})",  // a value of the wrong kind refuses the record
        R"([1,2,3])",
        R"({"testGroupValues":[1]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Store(text);
        // Cleared per case, so that the count of one below belongs to this text alone.
        log.Clear();
        EXPECT_TRUE(service->LoadSaveData());
        EXPECT_EQ(Record().urpDpi, 250);
        EXPECT_FALSE(Record().testGroupAssigned);
        EXPECT_FALSE(Record().firstOpenTime.empty());
        EXPECT_EQ(log.Count(LogLevel::Exception, "LoadSaveData"), 1);
    }
}

TEST_F(SaveRecord, ResetWritesAFreshRecordWithNewGroupsAndBlocksLaterSaves) {
    StartRecord(*service, TwoTests());
    service->SetEnableVibration(false);
    // saveData() gives the record out as const; the cast lets the test set a play time without
    // running frames.
    SystemService::SaveData& live = const_cast<SystemService::SaveData&>(Record());
    live.totalPlayTime = 500;
    // Puts the 500 on disk, so the 0 read after the reset must have been written by the reset
    // itself.
    service->Save();

    service->ResetSaveData();
    nlohmann::json stored = StoredOnDisk();
    EXPECT_EQ(stored["testGroupAssigned"], true);
    EXPECT_EQ(stored["testGroupValues"].size(), 3u);
    EXPECT_EQ(stored["totalPlayTime"], 0.0);
    EXPECT_EQ(stored["vibrationEnabled"], true);
    EXPECT_EQ(stored["firstOpenTime"], "") << "a reset record has no first-open time";
    EXPECT_EQ(stored["urpDpi"], 250.0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "SaveData has been reseted. REBOOT APPLICATION."), 1);

    // Anything that saves afterwards is refused, every time; the game goes on in memory.
    service->SetEnableVibration(false);
    // The second refused save: SetEnableVibration already tried one of its own, which is why two
    // errors are expected. The switch still changes in memory while the disk keeps true.
    service->Save();
    EXPECT_FALSE(service->VibrationEnabled());
    EXPECT_EQ(StoredOnDisk(), stored);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "SaveData has been reseted. REBOOT APPLICATION. Save() is ignored."),
              2);
}

TEST_F(SaveRecord, SecondResetWritesItsOwnFreshRecordAndBlocksAgain) {
    StartRecord(*service, TwoTests());
    service->ResetSaveData();
    service->SetEnableVibration(false);  // refused: the record on disk keeps true
    // Its own write has to get through even though the first reset has blocked ordinary saves by
    // now.
    service->ResetSaveData();
    nlohmann::json stored = StoredOnDisk();
    EXPECT_EQ(stored["vibrationEnabled"], true);
    EXPECT_EQ(stored["testGroupAssigned"], true);
    // Compares text, not parsed values: dump() writes compact JSON with sorted keys, so
    // RecordToJson must produce that same form.
    EXPECT_EQ(wm::RecordToJson(Record()), stored.dump()) << "the second fresh record was written";
    log.Clear();
    service->Save();
    EXPECT_EQ(log.Count(LogLevel::Error, "Save() is ignored."), 1);
}

TEST_F(SaveRecord, ResetBeforeTestEntriesWereGivenIsRefused) {
    service->LoadSaveData();
    // Draws from an empty list and stores the record, but KeepAbTestEntries is never called, and
    // that is what the reset looks for.
    service->InitializeAbTests({});
    nlohmann::json before = StoredOnDisk();
    service->ResetSaveData();
    EXPECT_EQ(log.Count(LogLevel::Error, "No AB TestEntries Set. ResetSaveData() is ignored."), 1);
    EXPECT_EQ(StoredOnDisk(), before);
    // A refused reset must not leave the save block behind.
    service->Save();
    EXPECT_EQ(log.Count(LogLevel::Error, "Save() is ignored."), 0) << "saving still works";
}

TEST_F(SaveRecord, ResetWithNoActiveTestsStillMarksTheRecordAssigned) {
    // Here the empty list does go through KeepAbTestEntries. Entries given but empty are accepted
    // by the reset, unlike entries never given.
    StartRecord(*service, {});
    service->ResetSaveData();
    EXPECT_EQ(StoredOnDisk()["testGroupAssigned"], true);
    EXPECT_TRUE(StoredOnDisk()["testGroupValues"].empty());
}

struct Progress {
    int coins = 0;
    std::string name;
    // The one list of fields serves both saving and loading. The strings are the JSON keys, so
    // renaming one loses the values stored under the old name.
    void VisitFields(wm::FieldVisitor& v) {
        v("coins", coins);
        v("name", name);
    }
};

TEST_F(SaveRecord, GameDataRoundTripsThroughItsSlot) {
    service->LoadSaveData();
    EXPECT_FALSE(service->HasUserData());
    EXPECT_EQ(service->LoadUserData<Progress>().coins, 0);

    EXPECT_TRUE(service->SaveUserData(Progress{7, "Wob"}));
    EXPECT_TRUE(service->HasUserData());
    // No Save() is called before this, so the values can only survive if SaveUserData wrote them
    // to disk itself.
    Relaunch();
    service->LoadSaveData();
    Progress back = service->LoadUserData<Progress>();
    EXPECT_EQ(back.coins, 7);
    EXPECT_EQ(back.name, "Wob");
}

TEST_F(SaveRecord, MissingEmptyOrUnreadableGameDataReadsAsADefaultRecord) {
    const char* cases[] = {R"({"userData":""})", R"({})"};
    for (const char* text : cases) {
        Store(text);
        service->LoadSaveData();
        EXPECT_FALSE(service->HasUserData()) << text;
    }
    // Game data is JSON text held as a string inside the record. The record itself reads well;
    // only the inner text fails, because "many" is no int. HasUserData looks no deeper than
    // whether there is text, so it still answers true.
    Store(R"({"userData":"{\"coins\":\"many\"}"})");
    service->LoadSaveData();
    EXPECT_TRUE(service->HasUserData());
    EXPECT_EQ(service->LoadUserData<Progress>().coins, 0);
    EXPECT_EQ(log.Count(LogLevel::Exception, "LoadUserData"), 1);
}

TEST_F(SaveRecord, InstallTimeIsTheDataFolderCreationInWholeSeconds) {
    int64_t created = wm::FolderCreationTime(dir.string());
    ASSERT_GT(created, 0);
    int64_t t = service->GetInstallTimestamp();
    // Integer division drops everything below a million: 1700000123456789 becomes
    // 1700000123000000.
    EXPECT_EQ(t, created / 1000000 * 1000000);
    EXPECT_EQ(log.Count(LogLevel::Info, "GetDirectoryCreateTimestamp : " + dir.string()), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, " -> " + std::to_string(t)), 1);
}

TEST_F(SaveRecord, InstallTimeIsTheLargestValueWhenNoFolderExists) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    std::string missing = (dir / "nothing").string();
    int64_t here = SystemService::GetDirectoryCreateTimestamp(dir.string());
    // A single missing folder gives 0, but the search for the earliest must skip that 0, or it
    // would win over every real time. With no real time left, the result stays at the largest
    // value.
    EXPECT_EQ(SystemService::GetDirectoryCreateTimestamp(missing), 0);
    EXPECT_EQ(SystemService::EarliestCreateTimestamp({}), kMax);
    EXPECT_EQ(SystemService::EarliestCreateTimestamp({missing, missing}), kMax);
    EXPECT_EQ(SystemService::EarliestCreateTimestamp({missing, dir.string()}), here);

    wm::Application::persistentDataPath = missing;
    EXPECT_EQ(service->GetInstallTimestamp(), kMax);
}

}  // namespace
}  // namespace test
