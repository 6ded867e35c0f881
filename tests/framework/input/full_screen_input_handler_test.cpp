// The full-screen handler: which pointers it claims, what it records, normalisation.

#include "input_fixture.h"

namespace Drumo::test {
namespace {

using Handler = PointerScene;

// Drives the full-screen handler by direct Raycast calls and by whole frames, checking its hit
// records, last position, pointer map and normalisation. Here the screen is 540 by 960 and the
// accepted area is half-open: 0 is in on both axes, x = 540 and y = 960 are out, and (539.5,
// 959.5) still hits.
TEST_F(Handler, IgnoresPointersOnOrPastTheFarEdges) {
    auto* cam = scene.CreateGameObject("Cam")->AddComponent<Camera>();
    cam->transform().SetPosition({1, 2, 3});
    handler->attachedCamera = cam;
    struct Case {
        Vector2 at;
        bool hit;
    } cases[] = {
        {{0, 0}, true},      {{539.5f, 959.5f}, true}, {{540, 100}, false},
        {{100, 960}, false}, {{-0.01f, 10}, false},    {{10, -0.01f}, false},
    };
    Vector2 last(0);
    for (const Case& c : cases) {
        PointerEventData e(system);
        e.pointerId = 7;
        e.position = c.at;
        std::vector<RaycastResult> out(2);  // records already in the list
        handler->Raycast(e, out);
        ASSERT_EQ(out.size(), c.hit ? 3u : 2u) << c.at.x << "," << c.at.y;
        if (c.hit) {
            last = c.at;
            const RaycastResult& r = out.back();
            EXPECT_EQ(r.gameObject.Get(), receiver);
            EXPECT_EQ(r.module, handler);
            EXPECT_FLOAT_EQ(r.distance, 10);
            // The index is the length of the list before the hit was added, here 2.
            EXPECT_FLOAT_EQ(r.index, 2);
            EXPECT_EQ(r.worldPosition, Vector3(1, 2, 13)) << "10 along the camera's forward (+z)";
            EXPECT_EQ(r.worldNormal, Vector3(0, 0, -1));
            EXPECT_EQ(r.screenPosition, c.at);
        }
        // The four misses follow the hit at (539.5, 959.5), so each must still report that
        // position.
        EXPECT_EQ(handler->ScreenPosition(), last) << "an ignored pointer leaves it as it was";
    }
}

TEST_F(Handler, TwoTouchesInAFrameLeaveTheLastProcessed) {
    Frame();  // the module activates
    Queue(InputEvent::Kind::TouchDown, 1, {300, 500});
    Queue(InputEvent::Kind::TouchDown, 2, {400, 600});
    Frame();
    // One last position is shared by the pointers, so touch 2 overwrites touch 1, while the map
    // keeps a record for each id.
    EXPECT_EQ(handler->ScreenPosition(), Vector2(400, 600));
    ASSERT_EQ(handler->GetPointers().size(), 2u);
    EXPECT_EQ(handler->GetPointer(1)->ScreenPosition, Vector2(300, 500));
    EXPECT_EQ(handler->GetPointer(2)->FrameCount, Time::frameCount);
}

// Both axes are divided by the shorter side, so the longer one can pass 1: on 540 by 960, y = 960
// gives 960 / 540 = 1.7777778.
TEST_F(Handler, NormalisesByTheShorterSide) {
    struct Case {
        int w, h;
        Vector2 at, expected;
    } cases[] = {
        {1080, 1920, {540, 1080}, {0.5f, 1.0f}},
        {1920, 1080, {1080, 540}, {1.0f, 0.5f}},
        {540, 960, {270, 960}, {0.5f, 1.7777778f}},
    };
    for (const Case& c : cases) {
        Screen::SetPlatformFacts(c.w, c.h, 160, {c.w, c.h, {60, 1}});
        Vector2 n = FullScreenInputHandler::NormalizePointer(c.at);
        EXPECT_NEAR(n.x, c.expected.x, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(n.y, c.expected.y, 1e-6) << c.w << "x" << c.h;
    }
    // Screen state is global and the fixture's TearDown does not reset it.
    Screen::Reset();
}

TEST_F(Handler, MapIsMadeOnFirstUseAndLateUpdateDropsUnseenPointers) {
    EXPECT_FALSE(handler->hasPointerMap());
    // The lookup itself makes the map, so hasPointerMap is asked before it; an unknown id gives
    // null and adds no entry.
    EXPECT_EQ(handler->GetPointer(3), nullptr);
    EXPECT_TRUE(handler->hasPointerMap());
    EXPECT_TRUE(handler->GetPointers().empty());

    Frame();
    Queue(InputEvent::Kind::TouchDown, 1, {10, 10});
    Queue(InputEvent::Kind::TouchDown, 2, {20, 20});
    Frame();
    handler->ManualLateUpdate();
    EXPECT_EQ(handler->GetPointers().size(), 2u) << "both raycast in this frame";
    Frame();  // the touches are held: raycast again
    handler->ManualLateUpdate();
    EXPECT_EQ(handler->GetPointers().size(), 2u);
    Queue(InputEvent::Kind::TouchUp, 1, {10, 10});
    Queue(InputEvent::Kind::TouchUp, 2, {20, 20});
    Frame();                      // released: still raycast in this frame
    Input::mousePresent = false;  // so that nothing stands in for the touches
    Input::touchSupported = true;
    // The release frame still raycast both pointers, so dropping them takes one more frame in
    // which neither is seen.
    Frame();  // nothing raycast
    handler->ManualLateUpdate();
    EXPECT_TRUE(handler->GetPointers().empty());
    EXPECT_EQ(handler->ScreenPosition(), Vector2(20, 20)) << "the last position is kept";
}

}  // namespace
}  // namespace Drumo::test
