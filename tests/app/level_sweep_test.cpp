// The bot plays the levels of both level tables on the shipped game scene, headless, through the
// real pointer path: each level must be completed within three tries, with the herd running and
// the character never behind a post or a flag beside the course. One case per level, so that
// CTest runs them side by side; each prints its tries and the game time they took. The curve
// over many seeds is measured by tools/levels/level_report.py, not here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "engine/input/input.h"
#include "engine/platform/sdk.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/character/wobbel_man.h"
#include "game/flow/level.h"
#include "game/flow/level_table.h"
#include "game/flow/main.h"
#include "game/objects/bison.h"
#include "game/objects/fan.h"
#include "game/objects/fountain.h"
#include "game/objects/fragile_object.h"
#include "game/objects/goal_block.h"
#include "game/objects/simple_motion.h"
#include "game/objects/smash.h"
#include "game/objects/stone.h"
#include "game/player/player.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

// Levels per table that the sweep plays; a table that grows must grow the sweep with it.
constexpr int kLevelsPerTable = 30;
// At most three tries of at most 120 s of game time each (the longest course takes some 60).
constexpr int kTries = 3;
constexpr float kTryTime = 120;
// A running animal that has been out this long moves at its speed unless something stops it.
constexpr float kHerdSettle = 0.3f;

struct Sweep {
    int table;  // LevelVersion
    int index;
};

void PrintTo(const Sweep& s, std::ostream* os) {
    *os << "table " << s.table << " entry " << s.index;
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

class LevelSweep : public GameScene {
protected:
    void AddBot() {
        // As in the program: the bot's pointer, and the ads' stand-in that a fail may show.
        scene->GetSubsystem<InputSystem>();
        scene->GetSubsystem<SdkPump>();
        scene->CreateGameObject("Autopilot")->AddComponent<app::Autopilot>();
    }

    /// Plays the level the scene loads first until it is completed or failed three times; prints
    /// the outcome under `name` and returns whether it was completed. Meanwhile counts the frames
    /// with an animal of a herd held up, and those with the character on the course but behind a
    /// post or flag of the scenery as the camera sees it.
    bool Play(const std::string& name, int levelNumber) {
        AddBot();
        const std::string done = "level " + std::to_string(levelNumber) + " complete";
        const std::string fail = "level " + std::to_string(levelNumber) + " fail";
        std::map<int, Runner> seen;
        Level* watched = nullptr;
        std::vector<Renderer*> standing;
        std::vector<BisonsManager*> herds;
        FramesUntil(
            [&] {
                Level* lv = main->CurrentLevel();
                if (lv != watched) {
                    watched = lv;
                    standing = StandingScenery(lv);
                    herds = lv ? lv->GetComponentsInChildren<BisonsManager>()
                               : std::vector<BisonsManager*>{};
                }
                CheckHerd(lv, herds, seen);
                CheckView(lv, standing);
                return log.AnyContains(done) || log.Count(LogLevel::Info, fail) >= kTries;
            },
            int(kTries * kTryTime / kDt));
        const bool completed = log.AnyContains(done);
        const int tries = log.Count(LogLevel::Info, fail) + (completed ? 1 : 0);
        std::printf("  %-18s %s in %d %s, %.1f s\n", name.c_str(),
                    completed ? "completed" : "NOT completed", tries, tries == 1 ? "try" : "tries",
                    Time::timeAsDouble);
        std::fflush(stdout);
        return completed;
    }

    /// The renderers of the level's scenery that stand up from the course: not the lines and
    /// bands drawn on the ground.
    static std::vector<Renderer*> StandingScenery(Level* lv) {
        std::vector<Renderer*> out;
        Transform* scenery = lv ? lv->transform().Find("Objects/Scenery") : nullptr;
        if (!scenery) return out;
        for (Renderer* r : scenery->gameObject().GetComponentsInChildren<Renderer>()) {
            const std::string& piece = r->transform().parent()->gameObject().name;
            if (piece.rfind("Pylon", 0) == 0 || piece.rfind("Flag", 0) == 0 ||
                piece.rfind("GoalFlag", 0) == 0)
                out.push_back(r);
        }
        return out;
    }

    /// Animals that the character has not hit run at their speed: nothing in their way. Each
    /// animal's frames out and where it was at the start of the last stretch of frames, by its
    /// id; the stretch spans a few frames, so that a frame without a physics step is no stop.
    struct Runner {
        int frames = 0;
        Vector3 at{0};
    };
    static constexpr int kHerdStretch = 8;
    void CheckHerd(Level* lv, const std::vector<BisonsManager*>& herds,
                   std::map<int, Runner>& seen) {
        // The win's slow motion, a hit's pause and an ad slow everything down: only stretches
        // of frames at full speed count.
        ++frame;
        if (!lv || lv->Completed() || lv->Dead() || Time::timeScale != 1) slowFrame = frame;
        const bool fullSpeed = frame - slowFrame > kHerdStretch;
        for (BisonsManager* herd : herds)
            for (Bison* b : herd->GetComponentsInChildren<Bison>()) {
                if (b->dead) continue;
                Runner& r = seen[b->GetInstanceID()];
                if (r.frames++ % kHerdStretch) continue;
                const Vector3 at = b->transform().position();
                if (fullSpeed && r.frames > int(kHerdSettle / kDt) &&
                    Vec3::Magnitude(at - r.at) < b->speed / 2 * kHerdStretch * kDt)
                    ++herdHeldUp;
                r.at = at;
            }
    }

    void CheckView(Level* lv, const std::vector<Renderer*>& standing) {
        Camera* camera = Camera::main();
        ::Player* player = lv ? lv->player.Get() : nullptr;
        if (!camera || !player || !player->wobbelMan || lv->Dead() || lv->Completed()) return;
        const Vector3 hip = player->wobbelMan->GetHipPosition();
        // A body falling off the side passes the posts on its way down.
        if (player->wobbelMan->State() != PlayerState::Alive || std::fabs(hip.x) > 12) return;
        const Vector3 eye = camera->transform().position();
        for (Renderer* r : standing)
            if (SegmentCrosses(eye, hip, r->bounds())) {
                ++hiddenByScenery;
                break;
            }
    }

    int frame = 0, slowFrame = 0;
    int herdHeldUp = 0;
    int hiddenByScenery = 0;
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
    EXPECT_EQ(herdHeldUp, 0) << "frames times animals of the herd held up in " << name;
    EXPECT_EQ(hiddenByScenery, 0) << "frames with the character behind the scenery in " << name;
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

/// What each table holds, level by level: the obstacles and hazards by kind, the shuttles and
/// spinners that stop when hit, and the scenery's colliders, meshes and materials.
struct Content {
    std::map<std::string, int> kinds;  // obstacle kind: how many of them
    int stoppers = 0;                  // shuttles and spinners with hitAndStop
    int water = 0;
    int sceneryRenderers = 0, sceneryColliders = 0;
};

Content Inspect(GameObject& level, std::set<const void*>& meshes, std::set<const void*>& materials) {
    Content c;
    for (Component* k : level.GetComponentsInChildren<Component>()) {
        GameObject& go = k->gameObject();
        if (dynamic_cast<BisonsManager*>(k)) ++c.kinds["herd"];
        if (dynamic_cast<StonesManager*>(k)) ++c.kinds["stones"];
        if (dynamic_cast<FanManager*>(k)) ++c.kinds["fan"];
        if (dynamic_cast<Fountain*>(k)) ++c.kinds["fountain"];
        if (dynamic_cast<FragileObject*>(k))
            ++c.kinds[go.GetComponent<MeshRenderer>() ? "pane" : "pot"];
        if (dynamic_cast<SmashWithRemovingCollider*>(k))
            ++c.kinds[go.GetComponent<SimpleMoveLoop>() ? "sliding crate" : "crate"];
        else if (dynamic_cast<Smash*>(k))
            ++c.kinds["barrel"];
        if (auto* m = dynamic_cast<SimpleMoveLoop*>(k); m && go.GetComponent<Enemy>()) {
            ++c.kinds["shuttle"];
            c.stoppers += m->hitAndStop;
        }
        if (auto* r = dynamic_cast<SimpleRotation*>(k); r && go.GetComponent<Enemy>()) {
            ++c.kinds["spinner"];
            c.stoppers += r->hitAndStop;
        }
        if (dynamic_cast<Collider*>(k) && go.CompareTag("Water")) ++c.water;
    }
    if (Transform* scenery = level.transform().Find("Objects/Scenery")) {
        for (auto* r : scenery->gameObject().GetComponentsInChildren<MeshRenderer>()) {
            ++c.sceneryRenderers;
            if (auto* f = r->GetComponent<MeshFilter>()) meshes.insert(f->sharedMesh.get());
            for (const auto& m : r->sharedMaterials) materials.insert(m.get());
        }
        c.sceneryColliders = int(scenery->gameObject().GetComponentsInChildren<Collider>().size());
    }
    return c;
}

/// Each table teaches one idea a level for three levels (the pull, then a slope, water or a
/// gap), then has an obstacle in every level; every kind of obstacle comes back several times,
/// shuttles and spinners among them that stop when hit. The scenery collides with nothing and
/// is drawn with a handful of shared meshes and materials.
TEST_F(LevelSweep, EachTableTeachesThenMixesEveryKindOfObstacle) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    const std::vector<std::string> every = {"herd",    "stones", "fan",   "fountain",
                                            "pane",    "pot",    "crate", "sliding crate",
                                            "barrel",  "shuttle", "spinner"};
    std::set<const void*> meshes, materials;
    for (int version : {6, 13}) {
        const LevelTable* table = main->levelTables[size_t(version)].get();
        ASSERT_TRUE(table);
        std::map<std::string, int> levelsWith;
        int stoppers = 0;
        for (int i = 0; i < table->Count(); ++i) {
            const std::string name = table->_levelMetaDataList[size_t(i)].loadPath;
            auto t = table->LoadPrefab(i);
            ASSERT_TRUE(t) << name;
            GameObject* level = Instantiate(t);
            ASSERT_TRUE(level) << name;
            Content c = Inspect(*level, meshes, materials);
            level->SetActive(false);
            Destroy(level);
            int obstacles = 0;
            for (const auto& [kind, n] : c.kinds) {
                obstacles += n;
                ++levelsWith[kind];
            }
            stoppers += c.stoppers;
            if (i == 0) {
                EXPECT_EQ(obstacles + c.water, 0) << name << " teaches the pull alone";
            }
            if (i >= 3) {
                EXPECT_GT(obstacles, 0) << name;
            }
            EXPECT_GT(c.sceneryRenderers, 0) << name << " has scenery";
            EXPECT_EQ(c.sceneryColliders, 0) << name << "'s scenery collides";
        }
        for (const std::string& kind : every)
            EXPECT_GE(levelsWith[kind], 3) << "levels with a " << kind << " in table " << version;
        EXPECT_GE(stoppers, 3) << "shuttles and spinners that stop when hit, table " << version;
    }
    EXPECT_LE(meshes.size(), 3u) << "meshes of the scenery";
    EXPECT_LE(materials.size(), 8u) << "materials of the scenery";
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
