// Input states frame by frame, from scripted and queued platform events.

#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/input/scripted_input.h"

namespace wm {
namespace {

class InputFrames : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Input::Reset();
        Input::SetPointerSpaceHeight(960);
        scene.GetSubsystem<InputSystem>();
    }
    void TearDown() override {
        InputSystem::SetScript(nullptr);
        Input::Reset();
    }
    struct Button {
        bool down, held, up;
        bool operator==(const Button&) const = default;
    };
    static Button Button0() {
        return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0)};
    }
    Scene scene;
};

TEST_F(InputFrames, ScriptDrivesButtonZeroFrameByFrame) {
    std::string error;
    // Frames of 0.1 s: the down and the up queued for one frame come out in two.
    auto script = ScriptedInput::Parse(
        "at 0.1 down 100 200\n"
        "at 0.3 move 150 300\n"
        "at 0.3 up\n"
        "at 0.5 down 10 10\n"
        "at 0.5 up 20 20\n",
        "tap.txt", error);
    ASSERT_TRUE(script) << error;
    InputSystem::SetScript(&*script);
    struct Expect {
        Button button;
        Vector2 mouse;  // from the bottom-left
    } frames[] = {
        {{true, true, false}, {100, 759}},    // 0.1
        {{false, true, false}, {100, 759}},   // 0.2
        {{false, false, true}, {150, 659}},   // 0.3: moved, then released
        {{false, false, false}, {150, 659}},  // 0.4
        {{true, true, false}, {10, 949}},     // 0.5: pressed ...
        {{false, false, true}, {20, 939}},    // 0.6: ... released a frame later
        {{false, false, false}, {20, 939}},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        scene.Frame(0.1f);
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        EXPECT_EQ(Button0(), frames[i].button);
        EXPECT_EQ(Vector2(Input::mousePosition()), frames[i].mouse);
    }
    EXPECT_TRUE(script->finished());
    EXPECT_EQ(Input::touchCount(), 0) << "the scripted pointer is the mouse";
}

TEST_F(InputFrames, ScriptedKeyIsDownForOneFrameThenUp) {
    std::string error;
    auto script = ScriptedInput::Parse("at 0.2 key r\n", "key.txt", error);
    ASSERT_TRUE(script) << error;
    InputSystem::SetScript(&*script);
    struct Key {
        bool down, held, up;
    } frames[] = {
        {false, false, false}, {true, true, false}, {false, false, true}, {false, false, false}};
    for (const Key& k : frames) {
        scene.Frame(0.1f);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::R), k.down);
        EXPECT_EQ(Input::GetKey(KeyCode::R), k.held);
        EXPECT_EQ(Input::GetKeyUp(KeyCode::R), k.up);
    }
}

TEST_F(InputFrames, FirstTouchDrivesButtonZero) {
    using K = InputEvent::Kind;
    auto touch = [](K kind, int finger, float x, float y) {
        InputEvent e;
        e.kind = kind;
        e.id = finger;
        e.position = {x, y};
        Input::QueueEvent(e);
    };
    touch(K::TouchDown, 5, 100, 100);
    scene.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 859));
    EXPECT_EQ(Button0(), (Button{true, true, false}));

    touch(K::TouchDown, 6, 300, 300);  // a second finger is a touch, not a button
    touch(K::TouchMove, 5, 110, 90);
    scene.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 10)) << "up the screen is +y";
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Button0(), (Button{false, true, false}));
    EXPECT_EQ(Vector2(Input::mousePosition()), Vector2(110, 869))
        << "the pointer follows the first touch";

    touch(K::TouchUp, 6, 300, 300);
    scene.Frame(0.02f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(Button0(), (Button{false, true, false}))
        << "lifting the second finger leaves button 0 held";

    touch(K::TouchUp, 5, 110, 90);
    scene.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Button0(), (Button{false, false, true}));
    scene.Frame(0.02f);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputFrames, FocusReachesTheApplication) {
    InputEvent e;
    e.kind = InputEvent::Kind::Focus;
    e.focus = false;
    Input::QueueEvent(e);
    scene.Frame(0.02f);
    EXPECT_FALSE(Input::hasFocus());
    EXPECT_FALSE(Application::isFocused());
    e.focus = true;
    Input::QueueEvent(e);
    scene.Frame(0.02f);
    EXPECT_TRUE(Application::isFocused());
}

}  // namespace
}  // namespace wm
