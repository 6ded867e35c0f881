// The multi-pointer module: press, release, click counts, drags, touches before the mouse, focus.

#include "input_fixture.h"

namespace Drumo::test {
namespace {

using K = InputEvent::Kind;
using Strings = std::vector<std::string>;
using Module = PointerScene;

class ClickCount : public PointerScene {
protected:
    /// Two taps on the button `gap` seconds apart; the events seen.
    Strings TwoTaps(float gap) {
        Frame(0.5f);  // activation; the clock stands at 0.5
        for (int i = 0; i < 2; ++i) {
            Queue(K::MouseDown, 0, {150, 150});
            Queue(K::MouseUp, 0, {150, 150});
            Frame(gap);  // a press and release within one frame, `gap` after the last
        }
        return Take();
    }
};

// The mouse enters on the release (it was pressed where nothing was entered yet).
TEST_F(ClickCount, TapsAt029SecondsApartCountTwo) {
    EXPECT_EQ(TwoTaps(0.29f), (Strings{"down", "up", "click1", "enter", "down", "up", "click2"}));
}

TEST_F(ClickCount, TapsAt03SecondsApartCountOne) {
    EXPECT_EQ(TwoTaps(0.3f), (Strings{"down", "up", "click1", "enter", "down", "up", "click1"}));
}

TEST_F(Module, TouchPressedAndReleasedInOneFrameClicksAndIsDropped) {
    Frame();
    Queue(K::TouchDown, 3, {120, 120});
    Queue(K::TouchUp, 3, {120, 120});
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter", "down", "up", "click1", "exit"}));
    Input::mousePresent = false;  // nothing stands in for the touch
    Input::touchSupported = true;
    Frame();
    EXPECT_TRUE(Take().empty()) << "no move or drag for the dropped record";
}

TEST_F(Module, MouseIsNotProcessedWhileTouchesExist) {
    Frame();
    Queue(K::TouchDown, 1, {400, 800});  // away from the button
    Frame();
    Queue(K::MouseDown, 0, {150, 150});  // button 0 is held by the touch: the mouse does nothing
    Queue(K::MouseMove, 0, {150, 150});
    Frame();
    EXPECT_TRUE(Take().empty());
    Queue(K::TouchUp, 1, {400, 800});
    Frame();
    Queue(K::MouseMove, 0, {150, 150});
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter"})) << "the mouse again once the touches are gone";
}

TEST_F(Module, IndirectTouchesAreSkipped) {
    Frame();
    Queue(K::TouchDown, 2, {150, 150}, TouchType::Indirect);
    Queue(K::TouchDown, 4, {150, 150}, TouchType::Stylus);
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter", "down"})) << "the stylus only";
}

TEST_F(Module, DragsDropAndEnd) {
    Recorder* target = AddTarget("Target", 300, 100, 100, 100);
    target->tag = "t.";
    Frame();
    Queue(K::MouseDown, 0, {150, 150});
    Frame();
    Queue(K::MouseMove, 0, {155, 150});  // under the threshold of 10 pixels
    Frame();
    Queue(K::MouseMove, 0, {350, 150});
    Frame();
    Queue(K::MouseUp, 0, {350, 150});
    Frame();
    // Press and drag go to the same object, so it keeps its press (its up comes on release).
    EXPECT_EQ(Take(), (Strings{"down", "enter", "exit", "t.enter", "begin", "drag", "up", "t.drop",
                               "end"}));
}

TEST_F(Module, FocusLossOnADesktopEndsTheDragAndStopsEvents) {
    Frame();
    Queue(K::MouseDown, 0, {150, 150});
    Frame();
    Queue(K::MouseMove, 0, {250, 150});
    Frame();
    EXPECT_EQ(Take(), (Strings{"down", "enter", "exit", "begin", "drag"}));
    InputEvent focus;
    focus.kind = K::Focus;
    focus.focus = false;
    Input::QueueEvent(focus);
    Frame();
    EXPECT_EQ(Take(), (Strings{"up", "end"}))
        << "released where the pointer was: nothing to drop on";
    Queue(K::MouseMove, 0, {150, 150});
    Queue(K::MouseUp, 0, {150, 150});
    Frame();
    Frame();
    EXPECT_TRUE(Take().empty()) << "nothing while the window has no focus";
    focus.focus = true;
    Input::QueueEvent(focus);
    Queue(K::MouseMove, 0, {160, 150});
    Frame();
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter"}));
}

TEST_F(Module, OnPhonesFocusIsIgnored) {
    HyperCasual::MultiPointerInputModule::platformOverride = RuntimePlatform::Android;
    Frame();
    InputEvent focus;
    focus.kind = K::Focus;
    focus.focus = false;
    Input::QueueEvent(focus);
    Queue(K::TouchDown, 1, {150, 150});
    Queue(K::TouchUp, 1, {150, 150});
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter", "down", "up", "click1", "exit"}));
}

TEST_F(Module, ScrollGoesToTheHandlerUnderTheMouse) {
    Frame();
    Queue(K::MouseMove, 0, {150, 150});
    Frame();
    InputEvent wheel;
    wheel.kind = K::Scroll;
    wheel.scroll = {0, 1};
    Input::QueueEvent(wheel);
    Frame();
    EXPECT_EQ(Take(), (Strings{"enter", "scroll"}));
    EXPECT_EQ(module->GetCurrentFocusedGameObject(), &button->gameObject());
}

}  // namespace
}  // namespace Drumo::test
