#include <gtest/gtest.h>

#include <string>

#include "tests/engine/tween/tween_fixture.h"

namespace wm {
namespace {

constexpr float kEps = 1e-4f;

/// Records the order in which callbacks ran, with the frame each ran in.
class SequenceTest : public TweenTest {
protected:
    std::function<void()> Mark(std::string name) {
        return [this, name] { log += name + std::to_string(Time::frameCount) + " "; };
    }
    Tween X(Transform& t, float to, float duration) {
        return Tweens::LocalMoveX(t, to, duration).SetEase(Ease::Linear);
    }
    Tween Y(Transform& t, float to, float duration) {
        return Tweens::LocalMoveY(t, to, duration).SetEase(Ease::Linear);
    }
    std::string log;
};

TEST_F(SequenceTest, AppendPlaysOneAfterAnotherFromWhereTheLastEnded) {
    Transform& t = Object();
    Sequence s = Tweens::NewSequence().Append(X(t, 1, 1)).Append(X(t, 3, 1));
    EXPECT_FLOAT_EQ(s.Duration(), 2);
    Frames(4);
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    Frames(8);  // 1.5 s: half of the second, which starts from 1
    EXPECT_NEAR(t.localPosition().x, 2, kEps);
    Frames(4);
    EXPECT_FLOAT_EQ(t.localPosition().x, 3);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, JoinInsertAndIntervalsPlaceItems) {
    Transform& t = Object();
    Transform& u = Object("u");
    Sequence s = Tweens::NewSequence()
                     .PrependInterval(0)
                     .Append(X(t, 1, 1))
                     .Join(Y(t, 2, 2))          // with the move of x, at 0
                     .AppendInterval(0.5f)      // after the longer of the two: 2 .. 2.5
                     .Append(X(u, 1, 0.5f))     // 2.5 .. 3
                     .Insert(1, Y(u, 4, 0.5f))  // 1 .. 1.5
                     .PrependInterval(0.25f);   // everything 0.25 later
    EXPECT_FLOAT_EQ(s.Duration(), 3.25f);
    Frames(6);  // 0.75 s: 0.5 into the first pair
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    EXPECT_NEAR(t.localPosition().y, 0.5f, kEps);
    EXPECT_EQ(u.localPosition().y, 0);
    Frames(4);  // 1.25 s: 1 into it; u's y starts
    EXPECT_FLOAT_EQ(t.localPosition().x, 1);
    EXPECT_NEAR(u.localPosition().y, 0, kEps);
    Frames(2);  // 1.5 s
    EXPECT_NEAR(u.localPosition().y, 2, kEps);
    Frames(10);  // 2.75 s: the interval is over, u's x begins
    EXPECT_FLOAT_EQ(t.localPosition().y, 2);
    EXPECT_EQ(u.localPosition().x, 0);
    Frames(2);  // 3 s: a half of u's x
    EXPECT_NEAR(u.localPosition().x, 0.5f, kEps);
    Frames(2);
    EXPECT_FLOAT_EQ(u.localPosition().x, 1);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, CallbacksRunOnceInTheFrameThatPassesThem) {
    Transform& t = Object();
    int done = 0;
    Tweens::NewSequence()
        .InsertCallback(0, Mark("zero"))
        .Append(X(t, 1, 0.5f).OnComplete(Mark("moved")))
        .AppendCallback(Mark("end"))
        .InsertCallback(0.3f, Mark("mid"))
        .InsertCallback(0.25f, Mark("quarter"))
        .OnComplete([&] { ++done; });
    Frames(6);
    // Frame 1 moves to 0.125; 0.25 is reached in frame 2, 0.3 in frame 3; the end in frame 4,
    // where the tween's completion comes before the callback at the same time.
    EXPECT_EQ(log, "zero1 quarter2 mid3 moved4 end4 ");
    EXPECT_EQ(done, 1);
}

TEST_F(SequenceTest, RestartLoopsRewindAndCallAgain) {
    Transform& t = Object();
    Tweens::NewSequence()
        .Append(X(t, 1, 0.25f))
        .Append(X(t, 2, 0.25f))
        .InsertCallback(0, Mark("a"))
        .SetLoops(2, LoopType::Restart);
    Frames(3);  // 0.375 s: half of the second move
    EXPECT_NEAR(t.localPosition().x, 1.5f, kEps);
    Frames(2);  // 0.625 s: the second loop's first half
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    Frames(3);
    EXPECT_FLOAT_EQ(t.localPosition().x, 2);
    EXPECT_EQ(log, "a1 a4 ");  // the second loop begins exactly at frame 4
}

TEST_F(SequenceTest, YoyoPlaysBackWithoutCallbacks) {
    Transform& t = Object();
    Sequence s = Tweens::NewSequence()
                     .Append(X(t, 1, 0.25f))
                     .Append(Y(t, 1, 0.25f))
                     .InsertCallback(0.25f, Mark("turn"))
                     .SetLoops(3, LoopType::Yoyo);
    Frames(4);  // the end of the first leg
    EXPECT_EQ(t.localPosition(), Vector3(1, 1, 0));
    Frames(1);  // 0.125 back: y half-way down
    EXPECT_NEAR(t.localPosition().y, 0.5f, kEps);
    EXPECT_FLOAT_EQ(t.localPosition().x, 1);
    Frames(2);  // 0.375 back: y at 0, x half-way
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    EXPECT_EQ(t.localPosition().y, 0);
    Frames(5);
    EXPECT_EQ(t.localPosition(), Vector3(1, 1, 0));
    EXPECT_EQ(log, "turn2 turn10 ");
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, AnInstantStepIsUndoneByTheRewindAndDoneAgain) {
    Transform& t = Object();
    Tweens::NewSequence()
        .Append(X(t, 1, 0.25f))
        .Append(Y(t, 5, 0))
        .AppendInterval(0.25f)
        .SetLoops(2, LoopType::Restart);
    Frames(2);
    EXPECT_EQ(t.localPosition().y, 5);
    Frames(3);  // 0.625 s: the second loop, before the step
    EXPECT_EQ(t.localPosition().y, 0);
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    Frames(1);
    EXPECT_EQ(t.localPosition().y, 5);
}

TEST_F(SequenceTest, PlayedBackInsideAYoyoANestedSequenceStaysQuiet) {
    Transform& t = Object();
    Sequence inner = Tweens::NewSequence()
                         .Append(X(t, 1, 0.25f))
                         .InsertCallback(0.125f, Mark("c"))
                         .SetLoops(2, LoopType::Restart);
    Tweens::NewSequence().Append(inner).SetLoops(2, LoopType::Yoyo);
    Frames(5);  // the way back, 0.375 into the inner: its second loop, half-way
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    Frames(2);  // 0.125 into the inner: the first loop, half-way
    EXPECT_NEAR(t.localPosition().x, 0.5f, kEps);
    Frames(1);
    EXPECT_EQ(t.localPosition().x, 0);
    EXPECT_EQ(log, "c1 c3 ");
}

TEST_F(SequenceTest, NestedSequencesAndDelays) {
    Transform& t = Object();
    Sequence inner = Tweens::NewSequence().Append(X(t, 1, 0.25f)).Append(Y(t, 1, 0.25f));
    Sequence outer = Tweens::NewSequence()
                         .Append(Tweens::Scale(t, 2, 0.25f).SetEase(Ease::Linear).SetDelay(0.25f))
                         .Append(inner.SetLoops(2, LoopType::Yoyo))
                         .SetDelay(0.125f);
    EXPECT_FLOAT_EQ(outer.Duration(), 1.5f);
    Frames(3);  // 0.25 into the outer: the scale still waits for its own delay
    EXPECT_FLOAT_EQ(t.localScale().x, 1);
    Frames(1);
    EXPECT_NEAR(t.localScale().x, 1.5f, kEps);
    Frames(1 + 4);  // 0.5 into the inner: its forward leg done, x and y at 1
    EXPECT_EQ(t.localPosition(), Vector3(1, 1, 0));
    Frames(4);  // played back to the start
    EXPECT_EQ(t.localPosition(), Vector3(0, 0, 0));
    EXPECT_FALSE(outer.IsActive());
    EXPECT_FALSE(inner.IsActive());
}

TEST_F(SequenceTest, KillStopsAndKillWithCompletionRunsTheRest) {
    Transform& a = Object("a");
    Transform& b = Object("b");
    Sequence stopped = Tweens::NewSequence().Append(X(a, 1, 1)).AppendCallback(Mark("a"));
    Sequence completed = Tweens::NewSequence()
                             .Append(X(b, 1, 1))
                             .Append(Y(b, 1, 1))
                             .AppendCallback(Mark("b"))
                             .OnComplete(Mark("done"));
    Frames(2);
    stopped.Kill();
    completed.Kill(true);
    Frames(8);
    EXPECT_NEAR(a.localPosition().x, 0.25f, kEps);
    EXPECT_EQ(b.localPosition(), Vector3(1, 1, 0));
    EXPECT_EQ(log, "b2 done2 ");
}

TEST_F(SequenceTest, ACallbackMayEndItsOwnSequence) {
    Transform& t = Object();
    Sequence s;
    s = Tweens::NewSequence()
            .AppendCallback([&] { s.Kill(true); })
            .AppendCallback(Mark("first"))
            .Append(X(t, 1, 1))
            .AppendCallback(Mark("second"))
            .OnComplete(Mark("done"));
    Frames(1);
    EXPECT_FLOAT_EQ(t.localPosition().x, 1);
    EXPECT_EQ(log, "first1 second1 done1 ");
    Sequence k;
    k = Tweens::NewSequence()
            .AppendCallback([&] { k.Kill(); })
            .Append(X(t, 5, 1))
            .AppendCallback(Mark("never"));
    Frames(4);
    EXPECT_FLOAT_EQ(t.localPosition().x, 1);
    EXPECT_EQ(log, "first1 second1 done1 ");
}

TEST_F(SequenceTest, RefusesWhatItCannotHonour) {
    Transform& t = Object();
    Tween moved = X(t, 1, 1);
    Frames(1);
    Sequence s = Tweens::NewSequence().Append(moved);
    EXPECT_EQ(errors.size(), 1u);  // a tween that has already moved
    EXPECT_FLOAT_EQ(s.Duration(), 0);

    Tween inside = X(t, 2, 1);
    Sequence held = Tweens::NewSequence().Append(inside).Append(Tweens::NewSequence());
    inside.Kill();
    inside.SetDelay(3);
    Tweens::NewSequence().Append(inside);
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_TRUE(inside.IsActive());

    Frames(1);
    held.AppendInterval(1);  // already playing
    EXPECT_EQ(errors.size(), 5u);
    EXPECT_FLOAT_EQ(held.Duration(), 1);

    Tween endless = X(t, 3, 0.5f).SetLoops(-1);
    Sequence once = Tweens::NewSequence().Append(endless);
    EXPECT_EQ(errors.size(), 6u);
    EXPECT_FLOAT_EQ(once.Duration(), 0.5f);
}

}  // namespace
}  // namespace wm
