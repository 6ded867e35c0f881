// The bot plays the levels of both level tables on the shipped game scene, headless, through the
// real pointer path: each level must be completed within three tries. One case per level, so that
// CTest runs them side by side; each prints its tries and the game time they took.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "app/autopilot.h"
#include "engine/input/input.h"
#include "engine/platform/sdk.h"
#include "engine/render/camera.h"
#include "game/character/wobbel_man.h"
#include "game/flow/level.h"
#include "game/flow/level_table.h"
#include "game/flow/main.h"
#include "game/objects/goal_block.h"
#include "game/player/player.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

// Levels per table that the sweep plays; a table that grows must grow the sweep with it.
constexpr int kLevelsPerTable = 15;
// At most three tries of at most 90 s of game time each.
constexpr int kTries = 3;
constexpr float kTryTime = 90;

struct Sweep {
    int table;  // LevelVersion
    int index;
};

void PrintTo(const Sweep& s, std::ostream* os) {
    *os << "table " << s.table << " entry " << s.index;
}

class LevelSweep : public GameScene {
protected:
    void AddBot() {
        // As in the program: the bot's pointer, and the ads' stand-in that a fail may show.
        scene->GetSubsystem<InputSystem>();
        scene->GetSubsystem<SdkPump>();
        scene->CreateGameObject("Autopilot")->AddComponent<app::Autopilot>();
    }

    /// Plays the level the scene loads first until it is completed or failed three times; prints
    /// the outcome under `name` and returns whether it was completed.
    bool Play(const std::string& name, int levelNumber) {
        AddBot();
        const std::string done = "level " + std::to_string(levelNumber) + " complete";
        const std::string fail = "level " + std::to_string(levelNumber) + " fail";
        FramesUntil(
            [&] { return log.AnyContains(done) || log.Count(LogLevel::Info, fail) >= kTries; },
            int(kTries * kTryTime / kDt));
        const bool completed = log.AnyContains(done);
        const int tries = log.Count(LogLevel::Info, fail) + (completed ? 1 : 0);
        std::printf("  %-18s %s in %d %s, %.1f s\n", name.c_str(),
                    completed ? "completed" : "NOT completed", tries, tries == 1 ? "try" : "tries",
                    Time::timeAsDouble);
        std::fflush(stdout);
        return completed;
    }
};

class TableSweep : public LevelSweep, public ::testing::WithParamInterface<Sweep> {};

TEST_P(TableSweep, TheBotCompletesTheLevelWithinThreeTries) {
    const auto [version, index] = GetParam();
    // Automatic pulls off: the bot pulls as a person without that help would.
    StoreGroups(version);
    PlayerPrefs::SetInt("levelIndex", index);
    ASSERT_TRUE(LoadScene());
    const LevelTable* table = main->levelTables[size_t(version)].get();
    ASSERT_TRUE(table);
    ASSERT_LT(index, table->Count());
    const std::string name = table->_levelMetaDataList[size_t(index)].loadPath;
    EXPECT_TRUE(Play(name, index + 1)) << name << " in three tries";
}

std::vector<Sweep> EveryLevel() {
    std::vector<Sweep> all;
    for (int table : {6, 13})
        for (int index = 0; index < kLevelsPerTable; ++index) all.push_back({table, index});
    return all;
}

INSTANTIATE_TEST_SUITE_P(BothTables, TableSweep, ::testing::ValuesIn(EveryLevel()),
                         [](const auto& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Table%d_%02d", info.param.table,
                                           info.param.index + 1);
                             return std::string(name);
                         });

TEST_F(LevelSweep, SweepsEveryEntryOfBothTables) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    for (int version : {6, 13}) {
        const LevelTable* table = main->levelTables[size_t(version)].get();
        ASSERT_TRUE(table);
        EXPECT_EQ(table->Count(), kLevelsPerTable) << "table " << version;
    }
    EXPECT_NE(main->levelTables[6], main->levelTables[13]) << "the two sequences differ";
}

TEST_F(LevelSweep, TheBotCompletesTheShortTestCourse) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    auto t = Resources::Load<Template>("Levels/Test/Short");
    ASSERT_TRUE(t);
    // A level under Main is played before the table's.
    ASSERT_TRUE(Instantiate(t, &main->transform()));
    EXPECT_TRUE(Play("Levels/Test/Short", 1));
}

/// Whether the segment from `a` to `b` passes through `box`.
bool SegmentCrosses(const Vector3& a, const Vector3& b, const Bounds& box) {
    float enter = 0, leave = 1;
    for (int k = 0; k < 3; ++k) {
        float d = b[k] - a[k];
        if (std::fabs(d) < 1e-6f) {
            if (a[k] < box.min()[k] || a[k] > box.max()[k]) return false;
            continue;
        }
        float t0 = (box.min()[k] - a[k]) / d, t1 = (box.max()[k] - a[k]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

/// The bot reaches the goal of the first level; from then until the second level's opening
/// view has handed over to the follow camera, the rendering camera stands outside every goal
/// block that is still whole and sees what matters past them: the character while the win is
/// shown, the new goal or the character in the opening.
TEST_F(LevelSweep, TheWinAndTheNextOpeningAreSeenFromOutsideTheGoal) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    AddBot();
    ASSERT_TRUE(FramesUntil([&] { return log.AnyContains("level 1 complete"); }, int(90 / kDt)));
    Level* first = CurrentLevel();
    Camera* camera = Camera::main();
    ASSERT_TRUE(camera);
    int frames = 0, inside = 0, hidden = 0, outOfView = 0, opening = 0;
    // In view and not behind a whole block, from the camera's position.
    auto seen = [&](const Vector3& at, const std::vector<Bounds>& blocks) {
        Vector3 v = camera->WorldToViewportPoint(at);
        if (v.z <= 0 || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) return false;
        for (const Bounds& b : blocks)
            if (SegmentCrosses(camera->transform().position(), at, b)) return false;
        return true;
    };
    for (;;) {
        scene->Frame(kDt);
        Level* lv = CurrentLevel();
        if (lv != first && lv) ++opening;
        if (opening > int(2.5f / kDt)) break;
        ASSERT_LT(++frames, int(10 / kDt)) << "the next level starts";
        if (!lv || !lv->player.Get() || !lv->goal.Get()) continue;
        std::vector<Bounds> blocks;
        for (GoalBlock* b : main->GetComponentsInChildren<GoalBlock>())
            if (b->Renderer()) blocks.push_back(b->Renderer()->bounds());
        const Vector3 eye = camera->transform().position();
        for (const Bounds& b : blocks)
            if (glm::all(glm::greaterThan(eye, b.min())) && glm::all(glm::lessThan(eye, b.max()))) {
                ++inside;
                ADD_FAILURE() << "the camera at " << eye.x << ", " << eye.y << ", " << eye.z
                              << " is inside a block, " << (opening ? "opening" : "win");
                break;
            }
        const Vector3 hip = lv->player->wobbelMan->GetHipPosition();
        if (opening == 0) {
            if (!seen(hip, blocks))
                ++(camera->WorldToViewportPoint(hip).z > 0 ? hidden : outOfView);
        } else if (!seen(lv->goal->transform().position(), {}) && !seen(hip, blocks)) {
            ++outOfView;
        }
    }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(hidden, 0) << "frames with the character behind a whole block";
    // The flight from the goal to the follow camera passes over the character, which is then
    // below the view for a moment.
    EXPECT_LE(outOfView, 4) << "frames that show neither the character nor the goal";
}

/// A character that no pull moves (held fast here) makes no headway: the bot presses the level's
/// reset button, and the level ends as failed.
TEST_F(LevelSweep, TheBotResetsALevelWhereItIsStuck) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    AddBot();
    ASSERT_TRUE(FramesUntil([&] { return main->CurrentLevel() && main->CurrentLevel()->player; }));
    ::Player* player = main->CurrentLevel()->player.Get();
    ASSERT_TRUE(player->wobbelMan);
    for (const Ref<Rigidbody>& rb : player->wobbelMan->rigidbodyList)
        if (rb) rb->isKinematic = true;
    EXPECT_TRUE(FramesUntil([&] { return log.AnyContains("level 1 fail"); }, int(60 / kDt)));
    EXPECT_TRUE(log.AnyContains("Autopilot: no headway"));
}

/// Outside batch runs a test ad stays until its close control is pressed: the bot presses it.
TEST_F(LevelSweep, TheBotClosesAFullScreenAd) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    AddBot();
    auto* service = main->systemService.Get();
    ASSERT_TRUE(service);
    ASSERT_TRUE(FramesUntil([&] { return service->InterstitialReady(); }, int(30 / kDt)));
    service->StartRoutine(service->CoTryShowInterstitial(0));
    ASSERT_TRUE(FramesUntil([&] { return Sdk::LocalAds()->Covering(); }, 10));
    EXPECT_TRUE(FramesUntil([&] { return !Sdk::LocalAds()->Covering(); }, int(5 / kDt)));
}

}  // namespace
}  // namespace flow_test
