/*
 * Drives the clip cache in two ways: through a sound manager stepped frame by frame, where playing
 * and loading clips count as in use, and directly against an in-memory source that counts loads
 * and unloads. A request moves its clip to the front of the ranking. An update then drops unused
 * clips from the back until the cache is down to its size, and keeps more than that while they are
 * in use.
 */
#include <string>
#include <vector>

#include "sound_manager_test.h"

namespace {

using Drumo::ClipManager;
using test::FakeClipSource;
using test::SoundManagerTest;

// 33 clips played once each and over; what happens to the least recently requested one.
TEST_F(SoundManagerTest, TheCacheTrimsBackToItsSizeDroppingTheLeastRecentlyRequested) {
    struct Case {
        const char* name;
        bool oldestLoops, oldestLoading, oldestAgain;
        const char* dropped;
    };
    const std::vector<Case> cases = {
        {"none in use", false, false, false, "c0"},
        {"the oldest still playing", true, false, false, "c1"},
        {"the oldest still loading", false, true, false, "c1"},
        {"the oldest requested again", false, false, true, "c1"},
    };
    Start();
    for (int i = 0; i < 33; ++i) AddClip("c" + std::to_string(i), 0.05f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->StopAllSe();
        // Empties the ranking left by the case before, after the stop has let go of its clips.
        manager->clipManager()->Dispose();
        if (c.oldestLoading) {
            clips->Hold("Sounds/c0");
            manager->Preload("c0");
        } else {
            manager->PlaySe("c0", 0, c.oldestLoops);
        }
        Step(0.1f);
        for (int i = 1; i < 33; ++i) {
            // Asked for just before c32, c0 ranks second and c1 becomes the oldest.
            if (c.oldestAgain && i == 32) manager->Preload("c0");
            manager->PlaySe("c" + std::to_string(i));
            // No step after c32: the count is read as 33 before the next update trims it to 32.
            if (i < 32) Step(0.1f);  // each is over within the frame
        }
        EXPECT_EQ(manager->clipManager()->Count(), 33);
        Step(0.1f);
        EXPECT_EQ(manager->clipManager()->Count(), 32);
        EXPECT_FALSE(manager->clipManager()->Find(c.dropped));
        clips->Release("Sounds/c0");
    }
}

TEST_F(SoundManagerTest, TheCacheHoldsMoreThanItsSizeWhileEverythingIsInUse) {
    manager->clipCacheSize = 2;
    Start();
    for (const char* name : {"a", "b", "c", "d"}) {
        AddClip(name, 1);
        manager->PlaySe(name, 0, true);
    }
    Step(0.1f);
    EXPECT_EQ(manager->clipManager()->Count(), 4);
    manager->StopAllSe();
    Step(0.1f);
    EXPECT_EQ(manager->clipManager()->Count(), 2);
    EXPECT_EQ(manager->clipManager()->RankedNames(), (std::vector<std::string>{"d", "c"}));
}

TEST(ClipManager, JoinsTheRootAndTheName) {
    struct Case {
        const char* root;
        const char* path;
    };
    for (const Case c :
         {Case{"", "clap"}, Case{"Sounds", "Sounds/clap"}, Case{"A/B", "A/B/clap"}}) {
        auto source = std::make_shared<FakeClipSource>();
        ClipManager manager(c.root, 32, source);
        manager.Load("clap", false);
        EXPECT_EQ(source->loads(c.path), 1) << c.root;
    }
}

TEST(ClipManager, LoadsOnceRanksByRequestAndUnloadsWhatIsUnused) {
    auto source = std::make_shared<FakeClipSource>();
    source->Add("a", 1);
    source->Add("b", 1);
    source->Add("c", 1);
    source->Hold("c");
    ClipManager manager("", 32, source);
    ClipManager::Clip* a = manager.Load("a", true);
    manager.Load("b", false);
    manager.Load("c", false);
    // The second request returns the same entry, keeps its native audio flag and only moves it to
    // the front: c, b, a becomes a, c, b.
    EXPECT_EQ(manager.Load("a", false), a);
    EXPECT_TRUE(a->useNativeAudio);
    EXPECT_EQ(source->loads("a"), 1);
    EXPECT_EQ(manager.RankedNames(), (std::vector<std::string>{"a", "c", "b"}));
    // The clip is ready at the source, but the manager takes it over only in ManualUpdate.
    EXPECT_TRUE(a->Loading());
    EXPECT_EQ(a->Length(), 0);

    manager.ManualUpdate();
    EXPECT_FALSE(a->Loading());
    EXPECT_FLOAT_EQ(a->Length(), 1);
    EXPECT_TRUE(manager.Find("c")->Loading());

    // Only b goes: a is referenced and c is still loading.
    a->referenceCount = 1;
    manager.UnloadUnused();
    EXPECT_EQ(manager.RankedNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(source->unloads, 1);
    a->referenceCount = 0;
    // Drops both entries but unloads only a, since c never finished loading.
    manager.Dispose();
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(source->unloads, 2);
}

}  // namespace
