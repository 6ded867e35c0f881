/*
 * Drives coroutine routines through whole scene frames and reads back what they did. Many of
 * Host's routines append a word and the current frame number to its log, so an expected list such
 * as first@1, second@2 checks order and timing together. The fixture puts one Host in a fresh
 * scene, a test starts routines on it, and Frames advances the clock by 0.1 s a frame unless told
 * otherwise. Calls delayed by name and delayed destruction are measured in frames too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "recorder.h"

namespace wm::test {
namespace {

struct Host : Component {
    std::vector<std::string> log;
    int frameAt(int) const { return Time::frameCount; }

    Routine CoSteps() {
        log.push_back("first@" + std::to_string(Time::frameCount));
        co_await NextFrame();
        log.push_back("second@" + std::to_string(Time::frameCount));
    }
    Routine CoWaitGame(float s) {
        co_await WaitForSeconds(s);
        log.push_back("game@" + std::to_string(Time::frameCount));
    }
    Routine CoWaitReal(float s) {
        co_await WaitForSecondsRealtime(s);
        log.push_back("real@" + std::to_string(Time::frameCount));
    }
    bool flag = false;
    Routine CoUntil() {
        co_await WaitUntil([this] { return flag; });
        log.push_back("until@" + std::to_string(Time::frameCount));
    }
    Routine CoChild() {
        co_await NextFrame();
        co_await NextFrame();
        log.push_back("child@" + std::to_string(Time::frameCount));
    }
    Routine CoParent() {
        co_await CoChild();
        log.push_back("parent@" + std::to_string(Time::frameCount));
    }
    Routine CoEnd() {
        co_await WaitForEndOfFrame();
        log.push_back("end@" + std::to_string(Time::frameCount));
    }
    Routine CoSelfDeactivate() {
        log.push_back("before");
        // Deactivates the object while this routine is still running, so the scene has to stop a
        // routine that has not yet reached its next wait.
        gameObject().SetActive(false);
        co_await NextFrame();
        log.push_back("after");  // never: deactivation stopped it
    }
    Routine CoThrow() {
        co_await NextFrame();
        throw std::runtime_error("routine failed");
    }

    // A loop of passes, each awaiting a routine that fails at once or a frame later.
    int passes = 0;
    // The unreachable co_return is what makes this function a coroutine. Without it the throw
    // would leave the plain call itself, before there was a Routine to await.
    Routine CoFailNow() {
        throw std::runtime_error("pass failed");
        co_return;
    }
    // The limit of 100 passes keeps the test finite: if a failed await let the loop continue,
    // passes would climb past 1 and the test would report it instead of hanging.
    Routine CoLoop(bool failAtOnce) {
        while (passes < 100) {
            ++passes;
            if (failAtOnce)
                co_await CoFailNow();
            else
                co_await CoThrow();
        }
        log.push_back("loop ended normally");
    }
    Routine CoOuter(bool failAtOnce) {
        co_await CoLoop(failAtOnce);
        log.push_back("outer went on");
    }
    // Read by CoAwaitHandleLater in its second step, so a test may fill it in after starting that
    // routine but before the next frame.
    RoutineHandle awaited;
    Routine CoAwaitHandleLater() {
        co_await NextFrame();
        co_await awaited;
        log.push_back("waiter@" + std::to_string(Time::frameCount));
    }

    // Taking the pointer by value gives the coroutine its own share, which the predicate copies
    // again. The parameter hides the bool member of the same name.
    Routine CoUntilShared(std::shared_ptr<int> flag) {
        auto ready = [flag] { return *flag != 0; };  // named: see routine.h on GCC 12
        co_await WaitUntil(ready);
        log.push_back("shared@" + std::to_string(Time::frameCount));
    }

    void Tick() { log.push_back("tick"); }
    const InvokeTable* GetInvokeTable() const override {
        // Maps the text passed to Invoke to a member function. The table is static, so the
        // returned pointer stays valid after the call.
        static const InvokeTable table = InvokeTable::Of<Host>({{"Tick", &Host::Tick}});
        return &table;
    }
};

class RoutineTest : public SceneTest {
protected:
    // The base class, and with it scene, is constructed before this initialiser runs, so the
    // object can be created here.
    Host* host = scene.CreateGameObject("host")->AddComponent<Host>();
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenOncePerFrame) {
    scene.Frame(0.1f);  // frame 1
    host->StartRoutine(host->CoSteps());
    EXPECT_EQ(host->log, (std::vector<std::string>{"first@1"}));
    Frames(3);
    EXPECT_EQ(host->log, (std::vector<std::string>{"first@1", "second@2"}));
    EXPECT_EQ(scene.runningRoutineCount(), 0u);
}

TEST_F(RoutineTest, GameWaitsFollowTimeScaleRealWaitsDoNot) {
    Time::timeScale = 0.5f;
    host->StartRoutine(host->CoWaitGame(1.0f));
    host->StartRoutine(host->CoWaitReal(1.0f));
    Frames(25);  // 2.5 s real, 1.25 s game
    // 1 s real after 10 frames; 1 s game after 20 frames.
    EXPECT_EQ(host->log, (std::vector<std::string>{"real@10", "game@20"}));
}

// CoChild reaches its first wait when CoParent is started, before frame 1, so its two waits end in
// frames 1 and 2. The flag is raised after frame 1, which puts until in frame 2 as well.
TEST_F(RoutineTest, ConditionNestedAndEndOfFrameWaits) {
    host->StartRoutine(host->CoUntil());
    host->StartRoutine(host->CoParent());
    host->StartRoutine(host->CoEnd());
    Frames(1);
    host->flag = true;
    Frames(3);
    // The parent goes on in the frame its child ends.
    EXPECT_EQ(host->log, (std::vector<std::string>{"end@1", "until@2", "child@2", "parent@2"}));
}

TEST_F(RoutineTest, PredicateCapturesAreReleasedOnce) {
    auto flag = std::make_shared<int>(0);
    host->StartRoutine(host->CoUntilShared(flag));
    Frames(2);
    *flag = 1;
    Frames(2);
    EXPECT_EQ(host->log, (std::vector<std::string>{"shared@3"}));
    // Only the local pointer may remain. A predicate or coroutine frame that was never destroyed
    // would leave the count above 1, and a copy released twice would spoil it the other way.
    EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(RoutineTest, DeactivationStopsRoutinesEvenFromInside) {
    host->StartRoutine(host->CoSelfDeactivate());
    // The routine was stopped inside StartRoutine; making the object active again must not revive
    // it.
    host->gameObject().SetActive(true);
    Frames(3);
    EXPECT_EQ(host->log, (std::vector<std::string>{"before"}));
    EXPECT_EQ(scene.runningRoutineCount(), 0u);
    // Starting on an inactive object is refused.
    host->gameObject().SetActive(false);
    EXPECT_FALSE(host->StartRoutine(host->CoSteps()));
}

TEST_F(RoutineTest, StopRoutineAndDestroyEndThem) {
    RoutineHandle h = host->StartRoutine(host->CoWaitGame(0.5f));
    host->StopRoutine(h);
    host->StartRoutine(host->CoWaitGame(0.5f));
    Frames(2);
    EXPECT_TRUE(host->log.empty());
    // Two frames cover 0.2 s of the 0.5 s wait, so the second routine is still pending while the
    // stopped one is no longer counted.
    EXPECT_EQ(scene.runningRoutineCount(), 1u);
    Destroy(&host->gameObject());
    Frames(10);  // a resumed routine of a freed host would trip the sanitizer here
    EXPECT_EQ(scene.runningRoutineCount(), 0u);
}

TEST_F(RoutineTest, ExceptionEndsOnlyThatRoutine) {
    int exceptions = 0;
    int id = Log::AddListener([&](LogLevel l, std::string_view, std::string_view) {
        // The comparison adds 1 for an exception line and 0 for any other level.
        exceptions += l == LogLevel::Exception;
    });
    host->StartRoutine(host->CoThrow());
    host->StartRoutine(host->CoWaitGame(0.3f));
    Frames(5);
    Log::RemoveListener(id);
    EXPECT_EQ(exceptions, 1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"game@3"}));
}

TEST_F(RoutineTest, FailedAwaitedRoutineEndsItsWaitersUpTheChain) {
    for (bool failAtOnce : {true, false}) {
        SCOPED_TRACE(failAtOnce ? "fails in its first step" : "fails a frame later");
        host->passes = 0;
        host->log.clear();
        std::vector<std::string> traces;
        // Listening starts before StartRoutine because a routine that fails in its first step does
        // so inside that call.
        int id = Log::AddListener([&](LogLevel l, std::string_view, std::string_view trace) {
            if (l == LogLevel::Exception) traces.emplace_back(trace);
        });
        host->StartRoutine(host->CoOuter(failAtOnce));
        Frames(5);
        Log::RemoveListener(id);
        EXPECT_EQ(host->passes, 1);
        ASSERT_EQ(traces.size(), 1u) << "logged once";
        EXPECT_NE(traces[0].find("\"host\""), std::string::npos) << traces[0];
        // Calling front() on an empty vector would be undefined, but gtest evaluates the streamed
        // text only when the expectation fails, and then the log holds a line.
        EXPECT_TRUE(host->log.empty()) << host->log.front();
        EXPECT_EQ(scene.runningRoutineCount(), 0u);
    }
}

TEST_F(RoutineTest, WaiterThatRanThisFrameGoesOnInTheNext) {
    // The waiter resumes before the awaited routine ends in frame 1, so it must wait for frame 2.
    RoutineHandle waiter = host->StartRoutine(host->CoAwaitHandleLater());
    // The waiter is already parked on its NextFrame here and reads awaited in frame 1, so setting
    // the handle now is early enough.
    host->awaited = host->StartRoutine(host->CoSteps());
    ASSERT_TRUE(waiter);
    Frames(3);
    EXPECT_EQ(host->log, (std::vector<std::string>{"first@0", "second@1", "waiter@2"}));
}

TEST_F(RoutineTest, DelayedCallsByName) {
    host->Invoke("Tick", 0.25f);
    EXPECT_TRUE(host->IsInvoking("Tick"));
    // The clock reaches 0.1 and 0.2 in these frames, short of 0.25; the third frame passes it.
    Frames(2);
    EXPECT_TRUE(host->log.empty());
    Frames(1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"tick"}));
    EXPECT_FALSE(host->IsInvoking("Tick"));

    host->log.clear();
    host->InvokeRepeating("Tick", 0.1f, 0.2f);
    Frames(6);  // at 0.1, 0.3, 0.5 after the call
    EXPECT_EQ(host->log.size(), 3u);
    // The next repeat would fall due at 0.7 s, one frame from here, so the five frames that follow
    // would show it.
    host->CancelInvoke("Tick");
    Frames(5);
    EXPECT_EQ(host->log.size(), 3u);

    std::vector<std::string> errors;
    int id = Log::AddListener([&](LogLevel l, std::string_view m, std::string_view) {
        if (l == LogLevel::Error) errors.emplace_back(m);
    });
    host->Invoke("NoSuchOperation", 0.1f);
    // The listener goes before any frame runs, so the error has to be logged by Invoke itself and
    // not when the delay ends.
    Log::RemoveListener(id);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NoSuchOperation"), std::string::npos);
    EXPECT_FALSE(host->IsInvoking());
}

TEST_F(RoutineTest, DelayedWorkFromAFixedStepEndsWithAWaitStartedThere) {
    // A delayed call, a delayed destroy and a game-time wait started together in the first fixed
    // step of a frame come due in the same frame, whatever the frame length.
    struct Starter : Host {
        GameObject* victim = nullptr;
        bool done = false;
        void FixedUpdate() override {
            // Several fixed steps can fall in one frame, and later frames bring more; the guard
            // leaves the three delays started once, from the same step.
            if (done) return;
            done = true;
            Invoke("Tick", 0.12f);
            Destroy(victim, 0.12f);
            StartRoutine(CoWaitGame(0.12f));
        }
    };
    // None of these lengths divides 0.12 evenly: at 0.05 the delay lasts 2.4 frames, at 1/30 it
    // lasts 3.6. Comparing frames thus tests how each kind of delay rounds.
    for (float frame : {1 / 30.0f, 1 / 60.0f, 1 / 144.0f, 0.05f, 0.07f}) {
        SCOPED_TRACE(frame);
        Scene fresh;
        auto* s = fresh.CreateGameObject("s")->AddComponent<Starter>();
        s->victim = fresh.CreateGameObject("victim");
        // Reads as empty once the object is destroyed, so the loop can look for that without
        // touching the raw pointer.
        Ref<GameObject> victim(s->victim);
        int64_t waitEnded = -1, tickAt = -1, destroyedAt = -1;
        // At the shortest frame, 1/144 s, 40 frames cover about 0.278 s, enough for the 0.12 s
        // delay and the wait for a first fixed step.
        for (int i = 0; i < 40; ++i) {
            fresh.Frame(frame);
            // The prefix game@ is five characters long, so substr(5) leaves the frame number.
            for (auto& line : s->log)
                if (line.starts_with("game@")) waitEnded = std::stoll(line.substr(5));
            if (tickAt < 0 && std::count(s->log.begin(), s->log.end(), "tick"))
                tickAt = Time::frameCount;
            if (destroyedAt < 0 && !victim) destroyedAt = Time::frameCount;
        }
        // Without this check, a run in which nothing came due would leave the three values at -1
        // and pass as equal.
        ASSERT_GT(waitEnded, 0);
        EXPECT_EQ(tickAt, waitEnded);
        EXPECT_EQ(destroyedAt, waitEnded);
    }
}

TEST_F(RoutineTest, DelayedCallsSlowWithTimeScale) {
    Time::timeScale = 0.1f;
    host->Invoke("Tick", 0.2f);
    // A frame is worth 0.1 * 0.1 = 0.01 s of game time, so 0.2 s falls at frame 20. Looking after
    // 19 and 21 frames leaves room for rounding.
    Frames(19);
    EXPECT_TRUE(host->log.empty());
    Frames(2);
    EXPECT_EQ(host->log.size(), 1u);
}

}  // namespace
}  // namespace wm::test
