// Events: listeners in code and wired calls to component operations.

#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"

namespace wm {
namespace {

struct Hit {
    float speed = 0;
};

// Writes every operation it receives into log as text, so one comparison checks the order of the
// calls and their arguments.
class Target : public Component {
public:
    std::vector<std::string> log;
    // The cast drops the decimals that to_string would print for a float, so a speed of 12 reads
    // "hit 12".
    void OnHit(const Hit& h) { log.push_back("hit " + std::to_string(int(h.speed))); }
    void OnScore(int points, std::string who) { log.push_back(who + " " + std::to_string(points)); }
    void Ping() { log.push_back("ping"); }
    const InvokeTable* GetInvokeTable() const override {
        // Built on the first call and shared by all Targets, so the returned pointer stays valid.
        // AddCall can reach an operation by the name given here; an entry missing from the table
        // would be refused like an unknown name.
        static const InvokeTable table = InvokeTable::Of<Target>({{"Ping", &Target::Ping}})
                                             .With("OnHit", &Target::OnHit)
                                             .With("OnScore", &Target::OnScore);
        return &table;
    }
};

class EventFixture : public ::testing::Test {
protected:
    Scene scene;
    // The initialiser uses scene, so scene must be declared above it. The scene owns the
    // component, and this is a plain pointer to it.
    Target* target = scene.CreateGameObject("T")->AddComponent<Target>();
};

using EventListeners = EventFixture;

TEST_F(EventListeners, RunInOrderWithArgumentsAndGoByIdOrAll) {
    Event<int, const std::string&> e;
    std::vector<std::string> seen;
    ListenerId a = e.AddListener(
        [&](int n, const std::string& s) { seen.push_back("a" + s + std::to_string(n)); });
    e.AddListener(
        [&](int n, const std::string& s) { seen.push_back("b" + s + std::to_string(n)); });
    e.Invoke(3, "x");
    e.RemoveListener(a);
    e.Invoke(4, "y");
    EXPECT_EQ(seen, (std::vector<std::string>{"ax3", "bx3", "by4"}));
    EXPECT_EQ(e.listenerCount(), 1);
    e.RemoveAllListeners();
    e.Invoke(5, "z");
    EXPECT_EQ(seen.size(), 3u);
    // A null function is not stored, and the id 0 says so.
    EXPECT_EQ(e.AddListener(nullptr), 0);
}

TEST_F(EventListeners, ChangesDuringInvokeApplyAsDocumented) {
    Event<> e;
    std::vector<int> seen;
    // Declared ahead of the first listener, which captures it by reference, because the id is not
    // known until the second AddListener returns.
    ListenerId second = 0;
    e.AddListener([&] {
        seen.push_back(1);
        e.RemoveListener(second);                   // not called any more, also now
        e.AddListener([&] { seen.push_back(3); });  // first called by the next Invoke
    });
    second = e.AddListener([&] { seen.push_back(2); });
    e.Invoke();
    EXPECT_EQ(seen, (std::vector<int>{1}));
    seen.clear();
    // The first listener runs again and adds yet another one, which again has to wait; that is why
    // a single 3 is seen.
    e.Invoke();
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST_F(EventListeners, ListenerThatRemovesEverythingLeavesEventUsable) {
    Event<> e;
    int calls = 0;
    e.AddListener([&] {
        ++calls;
        // The listener removes itself while it is still running, so Invoke must keep the function
        // alive until it returns. The second listener is dropped before its turn, which leaves the
        // count at 1.
        e.RemoveAllListeners();
    });
    e.AddListener([&] { ++calls; });
    e.Invoke();
    e.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.listenerCount(), 0);
}

using EventCalls = EventFixture;

TEST_F(EventCalls, ReachOperationsTakingTheArgumentsOrNothing) {
    Event<const Hit&> hit;
    EXPECT_TRUE(hit.AddCall(target, "OnHit"));
    // Ping takes no arguments and may be wired to an event that has some; they are simply not
    // passed on.
    EXPECT_TRUE(hit.AddCall(target, "Ping"));
    Event<int, std::string> score;
    EXPECT_TRUE(score.AddCall(target, "OnScore"));
    hit.Invoke(Hit{12});
    score.Invoke(7, "ann");
    EXPECT_EQ(target->log, (std::vector<std::string>{"hit 12", "ping", "ann 7"}));
}

TEST_F(EventCalls, RefuseUnknownNamesAndOtherArguments) {
    Event<const Hit&> hit;
    EXPECT_FALSE(hit.AddCall(target, "Nope"));
    EXPECT_FALSE(hit.AddCall(target, "OnScore"));  // takes (int, string)
    EXPECT_FALSE(hit.AddCall(nullptr, "OnHit"));
    Event<float> speed;
    // The event carries a bare float, and that is not accepted for a Hit even though a Hit holds
    // nothing but a float.
    EXPECT_FALSE(speed.AddCall(target, "OnHit"));
    // A refused call must leave no entry behind.
    EXPECT_EQ(hit.callCount(), 0);
}

TEST_F(EventCalls, SkipDestroyedTargetsAndSurviveRemoveAllListeners) {
    Event<const Hit&> hit;
    GameObject* other = scene.CreateGameObject("U");
    Target* gone = other->AddComponent<Target>();
    ASSERT_TRUE(hit.AddCall(gone, "OnHit"));
    ASSERT_TRUE(hit.AddCall(target, "OnHit"));
    int listened = 0;
    hit.AddListener([&](const Hit&) { ++listened; });
    // Clears the listeners added in code and leaves the two wired calls in place.
    hit.RemoveAllListeners();
    scene.Destroy(other);
    // Destruction completes at the end of a frame, so one has to run before the target is really
    // gone.
    scene.Frame(0.02f);
    hit.Invoke(Hit{5});
    EXPECT_EQ(target->log, (std::vector<std::string>{"hit 5"}));
    EXPECT_EQ(listened, 0);
    // The call to the destroyed target is skipped but still counted, so callCount does not tell
    // how many calls will run.
    EXPECT_EQ(hit.callCount(), 2);
}

}  // namespace
}  // namespace wm
