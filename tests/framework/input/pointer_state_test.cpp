// The pointer state tracker: downs, positions, deltas and polling the full-screen handler.

#include "framework/input/pointer_state.h"

#include <thread>

#include "input_fixture.h"

namespace Drumo::test {
namespace {

// An update to the down point must leave both deltas at zero: the step since the last position and
// the distance from the down point.
TEST(PointerStateTracker, DownAndOneUpdateAtTheSamePlaceMoveNothing) {
    PointerState s;
    s.OnDown(4, {100, 200});
    s.GetPointer(4).UpdatePosition({100, 200});
    const auto& p = s.GetPointer(4);
    EXPECT_TRUE(p.Down());
    EXPECT_EQ(p.ScreenPositionDelta(), Vector2(0));
    EXPECT_EQ(p.DownScreenPositionDelta(), Vector2(0));
    EXPECT_EQ(p.DownScreenPosition(), Vector2(100, 200));
}

// Pointers 1 and 2 each move 10 pixels to the right, so the normalised sums come to 20 / 540.
// DownPointerDeltaSum is in pixels and takes pointer 1 alone, hence 10.
TEST(PointerStateTracker, SumsOverHeldPointers) {
    Screen::Reset();  // 540 x 960: normalised by 540
    PointerState s;
    s.OnDown(1, {100, 100});
    s.OnDown(2, {300, 100});
    s.OnDown(3, {0, 0});
    s.OnUp(3);
    s.GetPointer(3).UpdatePosition({50, 0});  // up: counts for nothing
    s.GetPointer(1).UpdatePosition({110, 100});
    s.GetPointer(2).UpdatePosition({310, 100});
    EXPECT_EQ(s.DownPointerDeltaSum(), Vector2(10, 0)) << "the first held pointer only";
    Vector2 n = s.DownNormalizedPointerDeltaSum();
    EXPECT_NEAR(n.x, 2 * 10.0f / 540, 1e-6);
    EXPECT_NEAR(n.y, 0, 1e-6);
    Vector2 step = s.NormalizedPointerDeltaSum();
    EXPECT_NEAR(step.x, 2 * 10.0f / 540, 1e-6);
    // Updating to the same place makes pointer 1's step zero, so just pointer 2's last step is
    // left in the sum: 10 / 540.
    s.GetPointer(1).UpdatePosition({110, 100});
    EXPECT_NEAR(s.NormalizedPointerDeltaSum().x, 10.0f / 540, 1e-6) << "pointer 1 stood still";
    // Held pointers take their present position as the new down point. Pointer 3 is up at {50, 0}
    // and keeps {0, 0}.
    s.ResetDownPointers();
    EXPECT_EQ(s.DownPointerDeltaSum(), Vector2(0));
    EXPECT_EQ(s.GetPointer(3).DownScreenPosition(), Vector2(0))
        << "an up pointer keeps its down point";
}

TEST(PointerStateTracker, NewestPointerIsTheLastDown) {
    PointerState s;
    s.GetPointer(1);
    EXPECT_FALSE(s.NewestNormalizedPointer()) << "tracked but none down";
    s.OnDown(1, {54, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.OnDown(2, {108, 0});
    ASSERT_TRUE(s.NewestNormalizedPointer());
    // 108 / 540 = 0.2. Once pointer 2 is up, the older pointer 1 is the newest still held: 54 /
    // 540 = 0.1.
    EXPECT_NEAR(s.NewestNormalizedPointer()->x, 0.2f, 1e-6);
    s.OnUp(2);
    EXPECT_NEAR(s.NewestNormalizedPointer()->x, 0.1f, 1e-6);
    EXPECT_TRUE(s.AnyDown());
    s.OnUp(1);
    EXPECT_FALSE(s.AnyDown());
}

using PointerStatePolling = PointerScene;

TEST_F(PointerStatePolling, FollowsTheHandlerAndLiftsWhatItDropped) {
    PointerState s;
    Frame();
    Queue(InputEvent::Kind::TouchDown, 5, {40, 50});
    Frame();
    // The poll adds a record for a pointer it has not met, at the handler's position. Pressing
    // takes the separate OnDown below.
    s.UpdatePositions(*handler);
    ASSERT_EQ(s.GetPointers().size(), 1u);
    EXPECT_FALSE(s.GetPointer(5).Down()) << "polling alone does not press";
    EXPECT_EQ(s.GetPointer(5).ScreenPosition(), Vector2(40, 50));
    s.OnDown(5, {40, 50});
    Queue(InputEvent::Kind::TouchMove, 5, {60, 50});
    Frame();
    s.UpdatePositions(*handler);
    EXPECT_EQ(s.GetPointer(5).ScreenPositionDelta(), Vector2(20, 0));
    EXPECT_TRUE(s.GetPointer(5).Down());
    Queue(InputEvent::Kind::TouchUp, 5, {60, 50});
    Frame();
    // Without a mouse no other pointer takes the lifted touch's place, so the poll finds pointer 5
    // missing.
    Input::mousePresent = false;
    Input::touchSupported = true;
    Frame();
    handler->ManualLateUpdate();
    s.UpdatePositions(*handler);
    EXPECT_FALSE(s.GetPointer(5).Down()) << "gone from the handler: up";
}

}  // namespace
}  // namespace Drumo::test
