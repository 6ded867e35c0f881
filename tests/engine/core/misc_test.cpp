/*
 * Exercises the random source, log listeners, object references and layer masks, largely through
 * static calls and without a fixture. The generator and the listener list are shared state, so a
 * test seeds before it draws and removes the listener it added. Scenes appear where the result
 * depends on a frame having run.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "recorder.h"

namespace wm::test {
namespace {

TEST(RandomSource, RangesAndSeeding) {
    Random::InitState(42);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::value());
    Random::InitState(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::value(), first[size_t(i)]);

    std::set<int> ints;
    bool sawMin = false, sawMax = false;
    for (int i = 0; i < 10000; ++i) {
        int v = Random::Range(0, 3);
        ints.insert(v);
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        // Each end band covers 0.001 of a range 2 wide, so 10000 even draws land there about five
        // times; the fixed seed keeps the outcome repeatable.
        sawMin |= f < -0.999f;
        sawMax |= f > 0.999f;
    }
    EXPECT_EQ(ints, (std::set<int>{0, 1, 2}));  // max excluded
    EXPECT_TRUE(sawMin && sawMax);
    EXPECT_EQ(Random::Range(5, 5), 5);
}

TEST(LogListeners, ListenerThatLogsDoesNotHearItself) {
    int calls = 0;
    int id = Log::AddListener([&](LogLevel, std::string_view, std::string_view) {
        ++calls;
        // If this line came back to the same listener, the callback would recurse without end.
        Log::Warning("from listener");
    });
    Log::Info("hello");
    Log::RemoveListener(id);
    Log::Info("after");
    EXPECT_EQ(calls, 1);
}

TEST(LogListeners, LinesFromOtherThreadsReachListenersOnTheMainThreadAtTheNextFrame) {
    std::vector<std::string> heard;
    std::vector<std::thread::id> on;
    int id = Log::AddListener([&](LogLevel, std::string_view m, std::string_view) {
        heard.emplace_back(m);
        on.push_back(std::this_thread::get_id());
    });
    Scene scene;
    std::thread worker([] {
        for (int i = 0; i < 3; ++i) Log::Warning("worker " + std::to_string(i));
    });
    // Joining first means the three warnings have been logged, so an empty list shows they were
    // held back.
    worker.join();
    EXPECT_TRUE(heard.empty());
    Log::Info("main");
    scene.Frame(0.02f);
    Log::RemoveListener(id);
    EXPECT_EQ(heard, (std::vector<std::string>{"main", "worker 0", "worker 1", "worker 2"}));
    for (auto t : on) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST(Handles, StaleHandleReadsNoneEvenWhenSlotIsReused) {
    Scene scene;
    GameObject* a = scene.CreateGameObject("a");
    Ref<GameObject> ra = a;
    scene.Destroy(a);
    scene.Frame(0.01f);
    GameObject* b = scene.CreateGameObject("b");  // likely takes a's slot
    Ref<GameObject> rb = b;
    // Even if b shares the slot, ra must stay empty, so matching the slot alone cannot be enough.
    EXPECT_FALSE(ra);
    EXPECT_EQ(ra.Get(), nullptr);
    EXPECT_TRUE(rb);
    EXPECT_EQ(rb.Get(), b);
    EXPECT_FALSE(Ref<GameObject>());
}

TEST(Layers, NamesAndMasks) {
    EXPECT_EQ(LayerMask::NameToLayer("Body"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Arm"), 9);
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::GetMask({"Body", "Arm", "Nope"}), (1 << 8) | (1 << 9));
}

}  // namespace
}  // namespace wm::test
