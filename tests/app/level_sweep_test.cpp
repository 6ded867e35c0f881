// The bot plays every level of both level tables on the shipped game scene, headless, through
// the real pointer path: each level must be completed within three tries. Prints, per level, the
// tries and the game time they took.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/autopilot.h"
#include "game/flow/level_table.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

struct Sweep {
    int table;  // LevelVersion
};

class LevelSweep : public GameScene, public ::testing::WithParamInterface<Sweep> {};

TEST_P(LevelSweep, TheBotCompletesEveryLevelWithinThreeTries) {
    const int version = GetParam().table;
    auto table = Resources::Load<LevelTable>("LevelTables/LevelTable" + std::to_string(version));
    ASSERT_TRUE(table);
    ASSERT_GE(table->Count(), 15);
    for (int index = 0; index < table->Count(); ++index) {
        TearDown();
        SetUp();
        // Automatic pulls off: the bot pulls as a person without that help would.
        StoreGroups(version);
        PlayerPrefs::SetInt("levelIndex", index);
        ASSERT_TRUE(LoadScene());
        scene->CreateGameObject("Autopilot")->AddComponent<app::Autopilot>();
        const std::string name = table->_levelMetaDataList[size_t(index)].loadPath;
        const std::string done = "level " + std::to_string(index + 1) + " complete";
        const std::string fail = "level " + std::to_string(index + 1) + " fail";
        // At most three tries of at most 90 s of game time each.
        bool completed = FramesUntil(
            [&] { return log.AnyContains(done) || log.Count(LogLevel::Info, fail) >= 3; },
            int(3 * 90 / kDt));
        int tries = log.Count(LogLevel::Info, fail) + (log.AnyContains(done) ? 1 : 0);
        completed = log.AnyContains(done);
        std::printf("  %-18s %s in %d %s, %.1f s\n", name.c_str(),
                    completed ? "completed" : "NOT completed", tries, tries == 1 ? "try" : "tries",
                    Time::timeAsDouble);
        std::fflush(stdout);
        EXPECT_TRUE(completed) << name << " in three tries";
    }
}

INSTANTIATE_TEST_SUITE_P(BothTables, LevelSweep, ::testing::Values(Sweep{6}, Sweep{13}),
                         [](const auto& info) { return "Table" + std::to_string(info.param.table); });

}  // namespace
}  // namespace flow_test
