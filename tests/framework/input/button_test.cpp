// Buttons clicked through the event system and the multi-pointer module.

#include "input_fixture.h"

namespace Drumo::test {
namespace {

using K = InputEvent::Kind;

// Clicks a real Button by queuing pointer events and running frames, then reads the listener count
// and the Image tint. The button covers x 300 to 400 and y 300 to 350, so (320, 320) is inside it
// and (10, 10) is not. The button member here hides the fixture's Recorder of the same name.
class Buttons : public PointerScene {
protected:
    void SetUp() override {
        PointerScene::SetUp();
        GameObject* go = scene.CreateGameObject("Real", &canvasObject->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = Vector2(0);
        rt->sizeDelta = {100, 50};
        rt->SetAnchoredPosition({300, 300});
        image = go->AddComponent<Image>();
        button = go->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
        Frame();  // the module activates
    }
    void Tap() {
        // Press and release go in separate frames, so the press is handled before the release is
        // queued.
        Queue(K::MouseDown, 0, {320, 320});
        Frame();
        Queue(K::MouseUp, 0, {320, 320});
        Frame();
    }
    Image* image = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(Buttons, ClickRunsListenersOnlyWhileInteractable) {
    Tap();
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    Tap();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->tint, button->colors.disabledColor) << "dimmed";
    button->interactable = true;
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->interactable = false;
    Tap();
    EXPECT_EQ(clicks, 1) << "a group above that is not interactable";
    group->interactable = true;
    // Both interactable switches are on again here, so the count staying at 1 comes from the
    // removed listener alone.
    button->onClick.RemoveAllListeners();
    Tap();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, TintFollowsHoverAndPress) {
    Queue(K::MouseMove, 0, {320, 320});
    Frame();
    EXPECT_EQ(image->tint, button->colors.highlightedColor);
    Queue(K::MouseDown, 0, {320, 320});
    Frame();
    EXPECT_EQ(image->tint, button->colors.pressedColor);
    Queue(K::MouseUp, 0, {320, 320});
    Frame();
    EXPECT_EQ(image->tint, button->colors.highlightedColor);
    Queue(K::MouseMove, 0, {10, 10});
    Frame();
    EXPECT_EQ(image->tint, button->colors.normalColor);
    // Press and release both landed on the button, so the sequence also counts as one click.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace Drumo::test
