// The obstacle preview played as a level of the shipped game scene: spawners keep producing,
// what they made removes itself, one fan of the pair is on, and nothing logs an error.

#include <gtest/gtest.h>

#include "game/objects/bison.h"
#include "game/objects/fan.h"
#include "game/objects/stone.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace {

using flow_test::GameScene;

template <class T>
int Live(wm::Transform& root) {
    return int(root.gameObject().GetComponentsInChildren<T>().size());
}

TEST_F(GameScene, TheObstaclePreviewRunsInTheLevelLoop) {
    StoreGroups(6);
    ASSERT_TRUE(LoadScene());
    auto t = wm::Resources::Load<wm::Template>("Levels/Test/ObstaclePreview");
    ASSERT_TRUE(t);
    wm::GameObject* placed = wm::Instantiate(t, &main->transform());
    ASSERT_TRUE(placed);
    Frames(1);
    ASSERT_EQ(CurrentLevel(), placed->GetComponent<Level>());
    wm::Transform* objects = placed->transform().Find("Objects");
    ASSERT_TRUE(objects);
    wm::Transform* herd = objects->Find("BisonHerd");
    ASSERT_TRUE(herd);

    int mostAnimals = 0, mostStones = 0;
    wm::Ref<Bison> first;
    bool picked = false;
    for (int i = 0; i < int(12 / kDt); ++i) {
        Frames(1);
        if (!picked && herd->childCount() > 0) {
            first = herd->GetChild(0)->GetComponent<Bison>();
            picked = true;
        }
        // Animals leave the herd only when hit; stones stay under their spawner.
        mostAnimals = std::max(mostAnimals, Live<Bison>(*herd));
        mostStones = std::max(mostStones, Live<Stone>(*objects->Find("StoneSpawner")));
    }
    // An animal lives 10 s and one comes every 0.1-0.5 s: 20 to 100 at once; a stone 5 s, one
    // every 3 s: at most 2.
    EXPECT_GE(mostAnimals, 20);
    EXPECT_LE(mostAnimals, 101);
    EXPECT_TRUE(picked);
    EXPECT_FALSE(first) << "the first animal is gone after its 10 s";
    EXPECT_GE(mostStones, 1);
    EXPECT_LE(mostStones, 2);

    wm::Transform* pair = objects->Find("FanPair");
    ASSERT_TRUE(pair);
    EXPECT_NE(pair->Find("FanLeft")->gameObject().activeSelf(),
              pair->Find("FanRight")->gameObject().activeSelf());
    EXPECT_EQ(log.Count(wm::LogLevel::Error, ""), 0);
    EXPECT_EQ(log.Count(wm::LogLevel::Exception, ""), 0);
    for (const auto& line : log.lines)
        if (line.level >= wm::LogLevel::Error) ADD_FAILURE() << line.message;
}

}  // namespace
