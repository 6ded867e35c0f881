// The endless level loop on the shipped game scene, headless: which level each pass loads, what
// it stores, the sky, the debug jumps and the missing-level stop.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/render/light.h"
#include "engine/ui/ui.h"
#include "game/flow/level_table.h"
#include "game/player/player.h"
#include "game/ui/main_ui.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

// Gives "?" while the UI or its text reference is unset, so a comparison on the level text fails
// with a readable value instead of dereferencing null. LevelName does the same for a null level
// with "none".
std::string LevelText(Main& m) {
    return m.mainUi.Get() && m.mainUi->levelText.Get() ? m.mainUi->levelText->text : "?";
}

std::string LevelName(Level* lv) {
    return lv ? lv->gameObject().name : "none";
}

class GameLoop : public GameScene {
protected:
    /// Frames until a level other than `previous` is being played.
    bool NextPass(Level* previous) {
        // The null check matters: with no level loaded, CurrentLevel() is null and already differs
        // from `previous`, which would end the wait too early. FramesUntil tests before each frame
        // and gives up after 400 frames, 12.5 s of game time at 1/32 s each.
        return FramesUntil([&] { return CurrentLevel() && CurrentLevel() != previous; });
    }
};

TEST_F(GameLoop, FirstLaunchPlaysEntryZeroAndACompletionAdvancesIndexSkyAndText) {
    // The groups must be stored before the first frame. No levelIndex is stored here, so the game
    // starts from index 0.
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);
    EXPECT_EQ(LevelName(first), "A01") << "entry 0 of table 6";
    EXPECT_EQ(LevelText(*main), "Level 1");
    EXPECT_EQ(Physics::gravity, Vector3(0, -37, 0));
    EXPECT_EQ(RenderSettings::skybox, main->skyboxes[0]);
    EXPECT_EQ(log.Count(LogLevel::Info, "level 1 start"), 1);

    first->Complete();
    Frames(2);
    auto* banner = main->mainUi->LevelComplete();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->main->enabled()) << "the banner shows while the pass celebrates";
    // The win is on disk when its line is printed: a kill during the applause keeps it.
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), 1) << "stored at once";
    // The file itself is read, so the check does not depend on what PlayerPrefs holds in memory.
    std::ifstream file(PlayerPrefs::filePath());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"levelIndex\": 1"), std::string::npos) << text;
    EXPECT_EQ(main->LevelIndex(), 0) << "the pass still celebrates level 1";
    EXPECT_EQ(log.Count(LogLevel::Info, "level 1 complete"), 1);

    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), 1);
    // The default of -1 tells a stored 0 from a key that was not written at all.
    EXPECT_EQ(PlayerPrefs::GetInt("scoreIndex", -1), 0);
    EXPECT_EQ(main->LevelIndex(), 1);
    EXPECT_EQ(LevelText(*main), "Level 2");
    EXPECT_EQ(LevelName(CurrentLevel()), "A02");
    EXPECT_EQ(RenderSettings::skybox, main->skyboxes[1]) << "the next sky";
    EXPECT_FALSE(banner->main->enabled()) << "hidden at the start of the pass";
    EXPECT_EQ(log.Count(LogLevel::Info, "LevelEnd: t="), 1);
}

TEST_F(GameLoop, ADeathKeepsTheIndexReloadsTheSameEntryAndKeepsTheSky) {
    StoreGroups(6);
    // The stored index keeps growing past the table's end. Here 32 mod 30 = 2 picks the third
    // entry, A03, while the text shows the unwrapped index plus one: 33.
    PlayerPrefs::SetInt("levelIndex", 32);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);
    EXPECT_EQ(LevelName(first), "A03") << "32 mod 30";
    EXPECT_EQ(LevelText(*main), "Level 33");

    first->Death();
    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(LevelName(CurrentLevel()), "A03");
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), 32) << "written back unchanged";
    EXPECT_EQ(LevelText(*main), "Level 33");
    EXPECT_EQ(RenderSettings::skybox, main->skyboxes[0]);
    EXPECT_EQ(log.Count(LogLevel::Info, "level 33 fail Alive"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "LevelEnd: t="), 0) << "a death is not reported";
}

TEST_F(GameLoop, BothFlagsInOneFrameTakeTheCompletionPath) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);
    // Death is flagged first and no frame runs in between, so the loop meets both flags together
    // and the order of the calls cannot be what makes completion win.
    first->Death();
    first->Complete();
    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(main->LevelIndex(), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "level 1 complete"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "fail"), 0);
}

TEST_F(GameLoop, AMissingLevelTemplateStopsTheLoopAndLoadsNothingMore) {
    StoreGroups(13);
    ASSERT_TRUE(LoadScene());
    auto broken = std::make_shared<LevelTable>();
    broken->_levelMetaDataList.push_back({"Levels/Nowhere", "x"});
    // LoadScene does not run a frame, so the table can still be swapped before the loop picks its
    // first level. With a single entry, index 0 has to land on the broken path.
    main->levelTables[13] = broken;
    // Thirty frames leave room for a repeated attempt, which would raise the counts below above
    // one.
    Frames(30);
    EXPECT_FALSE(CurrentLevel());
    EXPECT_EQ(log.Count(LogLevel::Warning, "Levels/Nowhereが存在しません"), 1);
    // The message may be logged as an exception or as an error; the sum accepts either but
    // requires exactly one.
    EXPECT_EQ(log.Count(LogLevel::Exception, "レベルがないよ!") +
                  log.Count(LogLevel::Error, "レベルがないよ!"),
              1);
    EXPECT_EQ(log.Count(LogLevel::Info, "level 1 start"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), -1);
}

TEST_F(GameLoop, DebugJumpsWriteTheIndexAndEndThePassThroughTheDeathPath) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);

    main->DebugPrevLevel();
    Frames(3);
    EXPECT_EQ(CurrentLevel(), first) << "at level index 0 nothing happens";
    EXPECT_FALSE(first->Dead());
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), -1);

    // The index is stored before the level dies. The pass then ends as a death, which must leave
    // the new index 1 in place, so the next level is entry 1, A02.
    main->DebugNextLevel();
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), 1) << "written at once";
    EXPECT_TRUE(first->Dead());
    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(LevelName(CurrentLevel()), "A02");
    EXPECT_EQ(LevelText(*main), "Level 2");
    EXPECT_EQ(log.Count(LogLevel::Info, "LevelEnd: t="), 0);

    Level* second = CurrentLevel();
    main->DebugPrevLevel();
    ASSERT_TRUE(NextPass(second));
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex", -1), 0);
    EXPECT_EQ(LevelText(*main), "Level 1");
}

TEST_F(GameLoop, TheSkinKeyIsReadAndWrittenOnlyWithTheSkinVariant) {
    for (int skin : {0, 1}) {
        SCOPED_TRACE(skin);
        // The framework has already called SetUp once, so each round first tears that down and
        // then starts with a new folder, preferences and scene. The framework's own TearDown
        // closes the last round.
        TearDown();
        SetUp();
        StoreGroups(6, skin);
        // Must follow SetUp, which reopens the preferences in a new folder.
        PlayerPrefs::SetInt("skinIndex", 2);
        ASSERT_TRUE(LoadScene());
        Frames(1);
        Level* first = CurrentLevel();
        ASSERT_TRUE(first);
        EXPECT_EQ(main->SkinIndex(), skin ? 2 : 0);
        EXPECT_EQ(main->mainUi->skinButton->activeSelf(), skin == 1);
        if (skin) main->ChangeSkin(1, false);
        first->Complete();
        ASSERT_TRUE(NextPass(first));
        // Without the variant the stored 2 survives although the game played skin 0. With it, 2 is
        // read, ChangeSkin makes it 1, and 1 is stored by the next pass.
        EXPECT_EQ(PlayerPrefs::GetInt("skinIndex", -1), skin ? 1 : 2);
        EXPECT_EQ(CurrentLevel()->skinIndex(), skin ? 1 : 0);
    }
}

TEST_F(GameLoop, TheHudResetButtonEndsThePass) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    Frames(1);
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);
    GameObject* reset = main->mainUi->levelResetButton.Get();
    ASSERT_TRUE(reset && reset->activeSelf());
    // Invokes the click handler directly, without pointer input or hit testing. The level dies, so
    // the index stays 0 and A01 is loaded again.
    reset->GetComponent<Button>()->onClick.Invoke();
    EXPECT_TRUE(first->Dead());
    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(LevelName(CurrentLevel()), "A01");
}

TEST_F(GameLoop, ALevelPlacedUnderMainByHandIsPlayedFirstThenTheTable) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    auto t = Resources::Load<Template>("Levels/Test/Flat");
    ASSERT_TRUE(t);
    // Placed before the first frame, so the level is already a child of Main when its loop starts.
    GameObject* placed = Instantiate(t, &main->transform());
    Frames(1);
    EXPECT_EQ(CurrentLevel(), placed->GetComponent<Level>());
    EXPECT_EQ(log.Count(LogLevel::Warning, "Mainの子に置いてあるレベルを使います。"), 1);
    // A death does not advance the index, so the next pass takes entry 0 of the table.
    CurrentLevel()->Death();
    ASSERT_TRUE(NextPass(placed->GetComponent<Level>()));
    EXPECT_EQ(LevelName(CurrentLevel()), "A01") << "the table from the next pass on";
}

TEST(LevelTableIndex, WrapsTheEverGrowingIndexOntoItsEntries) {
    LevelTable table;
    // Empty entries are enough, since only the list's size enters the wrapping.
    table._levelMetaDataList.resize(20);
    struct Case {
        int index, entry, loop;
    };
    // The cases straddle the wrap: 19 is the last entry of loop 0 and 20 the first of loop 1. For
    // 61 = 3 * 20 + 1 the entry is 1 and the loop 3.
    for (Case c :
         {Case{0, 0, 0}, Case{19, 19, 0}, Case{20, 0, 1}, Case{25, 5, 1}, Case{61, 1, 3}}) {
        EXPECT_EQ(table.GetActualLevelIndex(c.index), c.entry) << c.index;
        EXPECT_EQ(table.GetLoopCount(c.index), c.loop) << c.index;
    }
}

}  // namespace
}  // namespace flow_test
