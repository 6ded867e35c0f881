// The demo cursors, headless: following, freezing, delayed swaps, the ring, re-initialising.

#include "game/ui/cursor.h"

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ui/finger_cursor.h"
#include "game/ui/register.h"

namespace {

using namespace wm;

// Gives each test a scene of its own with clock, screen and input reset, plus a cursor setting it
// may edit. The tests drive a cursor by queuing input events and then running frames; queued input
// has its effect in the next frame.
class CursorScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture is set up anew for each test, but the registrations must run once per
        // process, so the flag is static.
        static bool registered = false;
        if (!registered) {
            RegisterAssetTypes();
            RegisterRenderTypes();
            RegisterUiTypes();
            RegisterGameUiTypes();
            registered = true;
        }
        Resources::SetRoot(WM_TEST_ASSET_DIR);
        Time::Reset();
        Screen::Reset();  // 540 x 960
        Input::Reset();
        Input::SetPointerSpaceHeight(960);
        scene.GetSubsystem<InputSystem>();
        // Tests change the cursor's behaviour by editing this loaded object, and do so before the
        // cursor is made. The asset root has to be set first for the load to find it.
        settings = Resources::Load<Filmor::SettingData>("CursorSetting");
        ASSERT_TRUE(settings);
        EXPECT_FALSE(settings->enabled) << "players never see the overlays";
        settings->enabled = true;  // as a recording run has it
    }
    void TearDown() override {
        // Without this, enabled = true could carry over into the next SetUp, which expects the
        // asset to load with it off.
        Resources::SetRoot("");  // drops the edited settings
        Input::Reset();
    }
    static void Mouse(InputEvent::Kind kind, Vector2 bottomLeft) {
        InputEvent e;
        e.kind = kind;
        // Tests give positions from the bottom left, while events count rows from the top: y 400
        // is queued as 559, and y -1 as 960, one row below the last.
        e.position = {bottomLeft.x, 959 - bottomLeft.y};
        Input::QueueEvent(e);
    }
    // The cursor initialises itself while being added, so initialized() and cursorObject() can be
    // used before a frame has run.
    Filmor::Cursor* MakeCursor() {
        return scene.CreateGameObject("Cursor")->AddComponent<Filmor::Cursor>();
    }
    Scene scene;
    std::shared_ptr<Filmor::SettingData> settings;
};

// One frame moves the cursor by the smooth fraction of the gap: with 0.5, x goes 100 + 0.5 * (300
// - 100) = 200 and y goes 100 + 0.5 * (400 - 100) = 250. On the 540 x 960 screen, x 541 and y -1
// lie outside, and the centre is (270, 480).
TEST_F(CursorScene, FollowsWithSmoothingAndFreezesOrCentresOffScreen) {
    struct Case {
        const char* what;
        float smooth;
        bool backToCenter;
        Vector2 pointer;
        Vector2 expected;  // from (100, 100)
    } cases[] = {
        {"smooth 1 sits on the pointer", 1, false, {300, 400}, {300, 400}},
        {"smooth 0 never moves", 0, false, {300, 400}, {100, 100}},
        {"half the way", 0.5f, false, {300, 400}, {200, 250}},
        {"off screen freezes", 1, false, {541, 400}, {100, 100}},
        {"off screen centres", 1, true, {300, -1}, {270, 480}},
    };
    for (const Case& c : cases) {
        settings->smooth = c.smooth;
        settings->backToCenter = c.backToCenter;
        Filmor::Cursor* cursor = MakeCursor();
        ASSERT_TRUE(cursor->initialized());
        // Set by hand after creation, so that the expected values don't depend on where a new
        // cursor starts.
        cursor->cursorObject()->transform().SetPosition({100, 100, 0});
        Mouse(InputEvent::Kind::MouseMove, c.pointer);
        scene.Frame(0.02f);
        Vector3 at = cursor->cursorObject()->transform().position();
        EXPECT_NEAR(at.x, c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(at.y, c.expected.y, 1e-3) << c.what;
        scene.Destroy(&cursor->gameObject());
        scene.Frame(0.02f);
    }
}

TEST_F(CursorScene, DelayedSwapsOutlastAShortPress) {
    settings->delayInSpeed = 0.5f;
    settings->delayOutSpeed = 0.2f;
    settings->tapedEffect = nullptr;
    Filmor::Cursor* cursor = MakeCursor();
    scene.Frame(0.05f);                            // t = 0.05
    Mouse(InputEvent::Kind::MouseDown, {50, 50});  // pressed at 0.10
    scene.Frame(0.05f);
    Mouse(InputEvent::Kind::MouseUp, {50, 50});  // released at 0.15
    scene.Frame(0.05f);
    struct Expect {
        // Time of the last frame that still shows this sprite; the next frame belongs to the
        // following entry.
        float until;
        const std::shared_ptr<Sprite>* sprite;
    } steps[] = {
        {0.55f, &settings->normalHand},  // the press delay runs to 0.60
        {0.80f, &settings->tapedHand},   // shown from 0.60; the release waits 0.5 + 0.2 from 0.15
        {1.0f, &settings->normalHand},   // back from 0.85
    };
    for (const Expect& e : steps)
        while (Time::unscaledTime < e.until - 1e-4f) {
            scene.Frame(0.05f);
            EXPECT_EQ(cursor->cursorImage()->sprite, *e.sprite) << "t = " << Time::unscaledTime;
        }
}

TEST_F(CursorScene, RingGrowsInTwentyStepsWhereThePressHappened) {
    Filmor::Cursor* cursor = MakeCursor();
    Mouse(InputEvent::Kind::MouseMove, {200, 300});
    scene.Frame(0.02f);
    Mouse(InputEvent::Kind::MouseDown, {200, 300});
    scene.Frame(0.02f);
    GameObject* ring = cursor->tappedEffectObject();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_EQ(ring->transform().parent(), &cursor->transform()) << "left behind at the frame's end";
    // The pointer moves away while the ring grows, so the position check at the end would catch a
    // ring that follows it.
    Mouse(InputEvent::Kind::MouseMove, {400, 500});
    // The first step ran at the end of the press frame.
    float last = ring->transform().localScale().x;
    // A scale already above zero means the press frame did the first step, which the loop can't
    // see as a change.
    int steps = last > 0 ? 1 : 0;
    // Stops when the ring hides itself; the limit of 40 frames, twice the steps expected, keeps a
    // ring that never hides from hanging the test.
    for (int i = 0; i < 40 && ring->activeSelf(); ++i) {
        scene.Frame(0.02f);  // one growth step a frame (each waits 0.01 s)
        float s = ring->transform().localScale().x;
        if (s != last) ++steps;
        last = s;
    }
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_EQ(steps, 20);
    EXPECT_NEAR(last, 2.0f, 1e-4);
    Vector3 at = ring->transform().position();
    EXPECT_NEAR(at.x, 200, 1e-3) << "stayed where the press was";
    EXPECT_NEAR(at.y, 300, 1e-3);
}

TEST_F(CursorScene, SecondInitReusesTheFirstCanvas) {
    Filmor::Cursor* cursor = MakeCursor();
    GameObject* first = cursor->cursorObject();
    int children = cursor->transform().childCount();
    // Switching off and on initialises the cursor again, which must add neither a second canvas
    // nor more children.
    cursor->SetEnabled(false);
    cursor->SetEnabled(true);
    EXPECT_EQ(cursor->cursorObject(), first);
    EXPECT_EQ(cursor->transform().childCount(), children);
    EXPECT_EQ(cursor->gameObject().GetComponents<Canvas>().size(), 1u);
    EXPECT_EQ(cursor->GetComponent<Canvas>()->sortingOrder, 1000);
    EXPECT_EQ(cursor->transform().GetChild(1)->gameObject().name, "CenterImage");
}

TEST_F(CursorScene, FingerCursorTogglesByKeyAndTapsWithTheButton) {
    GameObject* go = scene.CreateGameObject("Finger");
    go->AddComponent<Canvas>();
    GameObject* root = scene.CreateGameObject("Root", &go->transform());
    auto* rootRect = root->AddComponent<RectTransform>();
    // With both anchors at the parent's lower left corner, anchoredPosition can be compared
    // directly with the pointer position.
    rootRect->anchorMin = rootRect->anchorMax = Vector2(0);
    auto* normal = scene.CreateGameObject("Normal", &root->transform())->AddComponent<Image>();
    auto* tap = scene.CreateGameObject("Tap", &root->transform())->AddComponent<Image>();
    FingerCursor* finger = nullptr;
    {
        // The fields are filled in inside the scope so that the component starts up with them set:
        // right after it closes, with no frame run, the root is already hidden.
        Scene::ConstructionScope scope(scene);
        finger = go->AddComponent<FingerCursor>();
        finger->_fingerRoot = rootRect;
        finger->_cursorFinger = normal;
        finger->_tapFinger = tap;
        finger->_enableOnAwake = false;
    }
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(normal->raycastTarget);
    InputEvent key;
    key.kind = InputEvent::Kind::KeyDown;
    key.key = KeyCode::Space;
    Input::QueueEvent(key);
    scene.Frame(0.02f);
    EXPECT_FALSE(root->activeSelf()) << "toggles on the release";
    key.kind = InputEvent::Kind::KeyUp;
    Input::QueueEvent(key);
    // Queued with the key release, so a single frame must show the root, swap to the tap image and
    // move to the pointer.
    Mouse(InputEvent::Kind::MouseDown, {120, 340});
    scene.Frame(0.02f);
    EXPECT_TRUE(root->activeSelf());
    EXPECT_TRUE(tap->gameObject().activeSelf());
    EXPECT_FALSE(normal->gameObject().activeSelf());
    EXPECT_EQ(rootRect->anchoredPosition(), Vector2(120, 340));
    Mouse(InputEvent::Kind::MouseUp, {120, 340});
    scene.Frame(0.02f);
    // Unlike the delayed swaps above, this one happens in the very frame of the release.
    EXPECT_FALSE(tap->gameObject().activeSelf());
    EXPECT_TRUE(normal->gameObject().activeSelf());
}

}  // namespace
