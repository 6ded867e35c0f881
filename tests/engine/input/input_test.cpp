// Input states frame by frame, from scripted and queued platform events.

#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/input/scripted_input.h"

namespace wm {
namespace {

// Runs real scene frames over the static Input state. Tests feed events from a script or the
// queue, call Frame, then read what that frame shows, so every check belongs to the latest frame.
class InputFrames : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Input::Reset();
        // Events measure y from the top and Input reports it from the bottom. With a height of 960
        // the expected values follow 959 - y, so an event at y 200 reads as 759.
        Input::SetPointerSpaceHeight(960);
        scene.GetSubsystem<InputSystem>();
    }
    void TearDown() override {
        // Tests pass the address of a script that is a local of the test body. That script is gone
        // by now, so the pointer has to be cleared before another frame could use it.
        InputSystem::SetScript(nullptr);
        Input::Reset();
    }
    struct Button {
        // The outer two report changes within the frame and held the state at its end. A press and
        // release in one frame therefore reads {true, false, true}, while a button that stays down
        // reads {false, true, false}.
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
    // Frames of 0.1 s.
    auto script = ScriptedInput::Parse(
        "at 0.1 down 100 200\n"
        "at 0.3 move 150 300\n"
        "at 0.3 up\n"
        "at 0.5 down 10 10\n"
        "at 0.5 up 20 20\n",
        "tap.txt", error);
    ASSERT_TRUE(script) << error;
    // The input system gets a pointer into the optional, so script must stay in place while frames
    // run.
    InputSystem::SetScript(&*script);
    struct Expect {
        Button button;
        Vector2 mouse;  // from the bottom-left
    } frames[] = {
        {{true, true, false}, {100, 759}},    // 0.1
        {{false, true, false}, {100, 759}},   // 0.2
        {{false, false, true}, {150, 659}},   // 0.3: moved, then released
        {{false, false, false}, {150, 659}},  // 0.4
        {{true, false, true}, {20, 939}},     // 0.5: pressed and released, both seen
        {{false, false, false}, {20, 939}},   // 0.6
        {{false, false, false}, {20, 939}},
    };
    // Entry i describes the frame ending at (i + 1) * 0.1 s, since each Frame call adds 0.1 s
    // before the result is read. The last entry has no script line of its own and shows that
    // nothing repeats.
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
    // One key line stands for a press and its release: the press shows in the second frame, at
    // 0.2, and the release in the third without a line of its own.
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
    // The finger number is the platform's identifier, whereas GetTouch takes a position in the
    // current list, so finger 5 is read below as touch 0.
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
    // The event's y falls from 100 to 90, measured from the top, which is 869 - 859 = +10 when
    // measured from the bottom.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 10)) << "up the screen is +y";
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Button0(), (Button{false, true, false}));
    EXPECT_EQ(Vector2(Input::mousePosition()), Vector2(110, 869))
        << "the pointer follows the first touch";

    touch(K::TouchUp, 6, 300, 300);
    scene.Frame(0.02f);
    // Finger 5 sent no event this frame, so it is stationary rather than moved again.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(Button0(), (Button{false, true, false}))
        << "lifting the second finger leaves button 0 held";

    touch(K::TouchUp, 5, 110, 90);
    scene.Frame(0.02f);
    // Finger 6 ended in the previous frame and has left the list. An ended touch stays for the one
    // frame that reports it, as finger 5 does here.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Button0(), (Button{false, false, true}));
    scene.Frame(0.02f);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputFrames, PressAndReleaseInOneFrameAreBothSeen) {
    using K = InputEvent::Kind;
    auto queue = [](K kind, int id, Vector2 at = {0, 0}) {
        InputEvent e;
        e.kind = kind;
        e.id = id;
        e.position = at;
        Input::QueueEvent(e);
    };
    // The steps form one sequence and must keep their order: each starts from the button state and
    // waiting events the previous one left. A release followed by a press cannot share a frame,
    // because down and up both true already means pressed and then released. So the release is
    // shown first and the rest is carried over.
    struct Step {
        const char* what;
        std::vector<std::pair<K, int>> events;
        Button button;
    } steps[] = {
        {"press and release", {{K::MouseDown, 0}, {K::MouseUp, 0}}, {true, false, true}},
        {"nothing", {}, {false, false, false}},
        {"press", {{K::MouseDown, 0}}, {true, true, false}},
        {"release then press: the press waits",
         {{K::MouseUp, 0}, {K::MouseDown, 0}},
         {false, false, true}},
        {"the waiting press", {}, {true, true, false}},
        {"release, press and release: the last two wait",
         {{K::MouseUp, 0}, {K::MouseDown, 0}, {K::MouseUp, 0}},
         {false, false, true}},
        {"the waiting press and release", {}, {true, false, true}},
    };
    for (const Step& s : steps) {
        // Steps with an empty list queue nothing, so whatever their frame reports was held back
        // from the step before.
        for (auto& [kind, id] : s.events) queue(kind, id);
        scene.Frame(0.02f);
        EXPECT_EQ(Button0(), s.button) << s.what;
    }

    // A finger down and up in one frame: it began and ended, and drove button 0 both ways.
    queue(K::TouchDown, 3, {40, 60});
    queue(K::TouchUp, 3, {42, 60});
    scene.Frame(0.02f);
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Ended);
    // The phase can hold just one value and Ended wins, so this flag is what still tells that the
    // touch also began in this frame.
    EXPECT_TRUE(t.beganThisFrame);
    // The position is that of the lifting event, x 42 rather than 40, with y 959 - 60 = 899.
    EXPECT_EQ(t.position, Vector2(42, 899));
    EXPECT_EQ(Button0(), (Button{true, false, true}));
    // An idle frame shows that neither the touch nor the button change was left waiting.
    scene.Frame(0.02f);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Button0(), (Button{false, false, false}));
}

TEST_F(InputFrames, ScriptExpressesClicksScrollAndTouchKinds) {
    std::string error;
    auto script = ScriptedInput::Parse(
        "at 0.1 click 100 200\n"
        "at 0.2 scroll 0 -2\n"
        "at 0.2 scroll 1 0.5\n"
        "at 0.3 touch 4 down 10 20 stylus\n"
        "at 0.3 touch 5 down 30 40 indirect\n"
        "at 0.4 touch 4 move 15 20\n"
        "at 0.5 touch 4 up\n"
        "at 0.5 touch 5 up 31 40\n",
        "more.txt", error);
    ASSERT_TRUE(script) << error;
    InputSystem::SetScript(&*script);
    scene.Frame(0.1f);  // 0.1
    // A click is a press and a release at the same time, so both land in the first frame and the
    // button is not held after it.
    EXPECT_EQ(Button0(), (Button{true, false, true}));
    EXPECT_EQ(Vector2(Input::mousePosition()), Vector2(100, 759));
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0));
    scene.Frame(0.1f);  // 0.2: both wheel lines summed
    // The lines add up per axis: 0 + 1 = 1 and -2 + 0.5 = -1.5.
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(1, -1.5f));
    scene.Frame(0.1f);  // 0.3
    // Scroll is an amount per frame, so it falls back to zero when no wheel line is due.
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0));
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).type, TouchType::Stylus);
    EXPECT_EQ(Input::GetTouch(1).type, TouchType::Indirect);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Button0(), (Button{true, true, false})) << "the first finger drives button 0";
    scene.Frame(0.1f);  // 0.4
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(15, 939));
    scene.Frame(0.1f);  // 0.5: an up without a position stays where the finger was
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(15, 939));
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(31, 919));
    // Finger 4 came down first and drives the button, so its lift is what releases it.
    EXPECT_EQ(Button0(), (Button{false, false, true}));
}

TEST(ScriptParserTouches, RejectsBadTouchLines) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"at 1 touch", "s:1: 'touch' takes a finger"},
        {"at 1 touch x down 1 1", "s:1: bad finger 'x'"},
        {"at 1 touch 1 press 1 1", "s:1: unknown touch phase 'press'"},
        {"at 1 touch 1 down 1 1 pen", "s:1: unknown touch kind 'pen'"},
        {"at 1 touch 1 up", "s:1: finger 1 is not down"},
        {"at 1 touch 1 down 1 1\nat 2 touch 1 down 1 1", "s:2: finger 1 is already down"},
        {"at 1 scroll 1", "s:1: 'scroll' takes two numbers"},
        {"at 1 down 1 1\nat 2 click 1 1", "s:2: 'click' while the pointer is already down"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ScriptedInput::Parse(c.text, "s", error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the real message may go on with further help.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST_F(InputFrames, FocusReachesTheApplication) {
    InputEvent e;
    e.kind = InputEvent::Kind::Focus;
    e.focus = false;
    Input::QueueEvent(e);
    scene.Frame(0.02f);
    EXPECT_FALSE(Input::hasFocus());
    EXPECT_FALSE(Application::isFocused());
    // The same event object is sent again with just the flag turned. The frame between the two
    // lets the loss of focus be seen before the gain.
    e.focus = true;
    Input::QueueEvent(e);
    scene.Frame(0.02f);
    EXPECT_TRUE(Application::isFocused());
}

}  // namespace
}  // namespace wm
