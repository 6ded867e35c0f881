// The growing pool: copies made on demand, free items (switched off) reused in pool order.

#include "game/objects/game_object_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects_fixture.h"

namespace {

using test::EffectsScene;
using wm::ParticleSystem;

// Checks the pool that hands out component pointers and makes another copy when no item is free.
// The pool is not told about releases: switching an item's object off frees it, and Get switches
// it on again. Most tests use a small silent template under a root of their own, so that copies
// change state only when the test says so. The last one takes the manager's dust pool to see an
// effect free itself by ending.
class Pool : public EffectsScene {
protected:
    void SetUp() override {
        EffectsScene::SetUp();
        root = scene->CreateGameObject("Root");
        root->transform().SetPosition({3, 4, 5});
        std::string error;
        // Placed away from the origin and turned, so that where a copy goes shows.
        prefab = wm::Template::Parse(
            R"({"name": "Puff", "position": [7, 0, 0], "rotation": [0, 90, 0], "components": [
                {"type": "ParticleSystem", "fields": {"looping": false, "playOnAwake": false}}]})",
            "Prefabs/Puff.prefab.json", error);
        ASSERT_TRUE(prefab) << error;
    }
    // Copies the walk over the items in use into a vector, keeping its order, so that a test can
    // compare both content and order.
    static std::vector<ParticleSystem*> Active(const GameObjectPool<ParticleSystem>& pool) {
        std::vector<ParticleSystem*> out;
        for (ParticleSystem* p : pool.ActiveItems()) out.push_back(p);
        return out;
    }

    wm::GameObject* root = nullptr;
    std::shared_ptr<wm::Template> prefab;
};

TEST_F(Pool, TwoGetsMakeTwoCopiesAndAFreedOneIsTakenBeforeAThirdIsMade) {
    GameObjectPool<ParticleSystem> pool(prefab, &root->transform());
    ParticleSystem* a = pool.Get();
    ParticleSystem* b = pool.Get();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.items().size(), 2u);
    for (ParticleSystem* p : {a, b}) {
        EXPECT_EQ(p->transform().parent(), &root->transform());
        // Neither the root's (3, 4, 5) nor the template's (7, 0, 0) may show in the result; a copy
        // simply parented with its own position would stand at (10, 4, 5).
        EXPECT_NEAR(wm::Vec3::Distance(p->transform().position(), wm::Vector3(0)), 0, 1e-5)
            << "at the world origin";
        EXPECT_NEAR(wm::Quat::Angle(p->transform().rotation(), wm::Quat::Euler(0, 90, 0)), 0, 1e-3)
            << "with the template's own rotation";
    }
    EXPECT_EQ(Active(pool), (std::vector<ParticleSystem*>{a, b}));

    a->gameObject().SetActive(false);
    EXPECT_EQ(Active(pool), (std::vector<ParticleSystem*>{b}));
    EXPECT_EQ(pool.Get(), a);
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_EQ(pool.items().size(), 2u);
    // The reused item keeps its old place in the pool, so it comes before b again although it was
    // taken later.
    EXPECT_EQ(Active(pool), (std::vector<ParticleSystem*>{a, b}));

    // Both items are in use at this point, so the pool has to grow.
    ParticleSystem* c = pool.Get();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(pool.items().size(), 3u);
}

TEST_F(Pool, OfSeveralFreeItemsTheFirstMadeIsTaken) {
    GameObjectPool<ParticleSystem> pool(prefab, &root->transform());
    std::vector<ParticleSystem*> made = {pool.Get(), pool.Get(), pool.Get()};
    // Freed in reverse, the third before the second: a pool that handed items back in the order of
    // their release would give made[2] first.
    made[2]->gameObject().SetActive(false);
    made[1]->gameObject().SetActive(false);
    EXPECT_EQ(pool.Get(), made[1]);
    EXPECT_EQ(pool.Get(), made[2]);
    EXPECT_EQ(pool.items().size(), 3u);
}

TEST_F(Pool, TheItemsInUseAreFilteredWhenWalked) {
    GameObjectPool<ParticleSystem> pool(prefab, &root->transform());
    ParticleSystem* a = pool.Get();
    ParticleSystem* b = pool.Get();
    // The range is taken while both items are on, and b is switched off before the walk. A list
    // fixed at the call would still contain b.
    auto inUse = pool.ActiveItems();
    b->gameObject().SetActive(false);
    std::vector<ParticleSystem*> seen(inUse.begin(), inUse.end());
    EXPECT_EQ(seen, (std::vector<ParticleSystem*>{a}));
}

TEST_F(Pool, AFinishedDustEffectSwitchesItselfOffAndIsReused) {
    GameObjectPool<wm::Rigidbody>& pool = *effects->GroundEffectPool();
    wm::Rigidbody* dust = pool.Get();
    ASSERT_TRUE(dust);
    auto* particles = dust->GetComponent<ParticleSystem>();
    ASSERT_TRUE(particles);
    // The effect needs a frame to emit before its particles can be counted.
    Frame();
    EXPECT_TRUE(particles->isPlaying());
    EXPECT_GT(particles->particleCount(), 0);
    wm::Rigidbody* second = pool.Get();
    EXPECT_NE(second, dust) << "in use: a second copy";
    EXPECT_EQ(pool.items().size(), 2u);

    // The limit of 32 frames, 2 s of game time, turns an effect that never ends into a failed
    // assertion instead of an endless loop.
    for (int i = 0; i < 32 && dust->gameObject().activeSelf(); ++i) Frame();
    ASSERT_FALSE(dust->gameObject().activeSelf()) << "the effect switched itself off";
    // Even if the second copy has ended by now as well, the first made is the one taken.
    EXPECT_EQ(pool.Get(), dust);
    Frame();
    EXPECT_TRUE(particles->isPlaying()) << "plays again when taken";
    EXPECT_GT(particles->particleCount(), 0);
    EXPECT_EQ(pool.items().size(), 2u);
}

}  // namespace
