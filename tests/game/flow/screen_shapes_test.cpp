// The shipped game at the screen shapes of phones, tablets and landscape windows, headless: after
// the window takes its shape the picture fills it, the HUD sits at its edges without a piece off
// the screen or over another, and a press where the restart button shows restarts the level.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/ad_network.h"
#include "engine/render/display.h"
#include "engine/ui/ui.h"
#include "game/ui/level_complete.h"
#include "game/ui/main_ui.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

struct Shape {
    int width, height;  // the window's pixels
    float dpi;
};

/// A rectangle in window pixels from the top-left.
struct Box {
    std::string name;
    float x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

class ScreenShapes : public GameScene, public ::testing::WithParamInterface<Shape> {
protected:
    int W() const { return GetParam().width; }
    int H() const { return GetParam().height; }
    /// Window pixels per unit of the HUD's layout: 1080 units along the short side.
    float Unit() const { return float(std::min(W(), H())) / 1080; }
    ImageRect Picture() const { return FitImage(Screen::width(), Screen::height(), W(), H()); }

    Box InWindow(const std::string& name, float sx0, float sy0, float sx1, float sy1) const {
        // Screen pixels from the bottom-left to window pixels from the top-left, as shown.
        ImageRect r = Picture();
        float kx = float(r.width) / float(Screen::width());
        float ky = float(r.height) / float(Screen::height());
        return {name, float(r.x) + sx0 * kx, float(r.y) + (float(Screen::height()) - sy1) * ky,
                float(r.x) + sx1 * kx, float(r.y) + (float(Screen::height()) - sy0) * ky};
    }
    Box Of(const std::string& name, const GameObject* go) const {
        auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
        EXPECT_TRUE(rt) << name;
        if (!rt) return {name, 0, 0, 0, 0};
        Vector3 c[4];
        rt->GetWorldCorners(c);
        return InWindow(name, c[0].x, c[0].y, c[2].x, c[2].y);
    }
    Box AdBanner() const {
        OverlayRect b = AdOverlayLayout::For(Screen::width(), Screen::height()).banner;
        float h = float(Screen::height());
        return InWindow("ad banner", b.x, h - b.y - b.height, b.x + b.width, h - b.y);
    }
    void ExpectOnScreenAndApart(const std::vector<Box>& boxes) const {
        for (const Box& b : boxes) {
            EXPECT_GE(b.x0, -0.5f) << b.name;
            EXPECT_GE(b.y0, -0.5f) << b.name;
            EXPECT_LE(b.x1, float(W()) + 0.5f) << b.name;
            EXPECT_LE(b.y1, float(H()) + 0.5f) << b.name;
            EXPECT_GT(b.x1 - b.x0, 10) << b.name;
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].Overlaps(boxes[j]))
                    << boxes[i].name << " / " << boxes[j].name;
    }
    /// A press and release at a window point, as the window's events give it.
    void Click(Vector2 windowPoint) {
        Vector2 p =
            WindowPointToScreen(windowPoint, W(), H(), W(), H(), Screen::width(), Screen::height());
        InputEvent e;
        e.kind = InputEvent::Kind::MouseMove;
        e.position = p;
        Input::QueueEvent(e);
        e.kind = InputEvent::Kind::MouseDown;
        Input::QueueEvent(e);
        Frames(1);
        e.kind = InputEvent::Kind::MouseUp;
        Input::QueueEvent(e);
        Frames(1);
    }
};

TEST_P(ScreenShapes, PictureFillsTheWindowAndTheHudSitsAtItsEdges) {
    const Shape shape = GetParam();
    StoreGroups(6, 1);
    // The program starts at 540 x 960; the window then takes its shape (a resize, a phone turned).
    Screen::SetPlatformFacts(540, 960, shape.dpi, {540, 960, {60, 1}});
    ASSERT_TRUE(LoadScene());
    scene->GetSubsystem<InputSystem>();
    Frames(2);
    Screen::SetPlatformFacts(W(), H(), shape.dpi, {W(), H(), {60, 1}});
    Frames(2);

    ImageRect r = Picture();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, W());
    EXPECT_EQ(r.height, H());
    EXPECT_NEAR(float(Screen::width()) / float(Screen::height()), float(W()) / float(H()), 0.01f);

    MainUi& ui = *main->mainUi;
    const float u = Unit();
    Box reset = Of("reset button", ui.levelResetButton.Get());
    Box skin = Of("skin button", ui.skinButton.Get());
    Box level = Of("level text", &ui.levelText->gameObject());
    ASSERT_TRUE(ui.skinButton->activeInHierarchy());
    ASSERT_TRUE(ui.tutorial->activeInHierarchy());
    // Corners and the top edge, with the designed margins.
    EXPECT_NEAR(reset.x0, 40 * u, 1.5f);
    EXPECT_NEAR(reset.y0, 50 * u, 1.5f);
    EXPECT_NEAR(reset.x1 - reset.x0, 150 * u, 1.5f);
    EXPECT_NEAR(skin.x1, float(W()) - 40 * u, 1.5f);
    EXPECT_NEAR(skin.y0, 190 * u, 1.5f);
    EXPECT_NEAR((level.x0 + level.x1) / 2, float(W()) / 2, 1.5f);
    EXPECT_NEAR(level.y0, 170 * u, 1.5f);
    ExpectOnScreenAndApart(
        {reset, skin, level, Of("tutorial belt", ui.tutorial.Get()), AdBanner()});

    // A press where the restart button shows restarts the level.
    Level* first = CurrentLevel();
    ASSERT_TRUE(first);
    const std::string name = first->gameObject().name;
    Click({(40 + 75) * u, (50 + 75) * u});
    // Left alone the character stands: only the press ends the level this soon.
    ASSERT_TRUE(
        FramesUntil([&] { return CurrentLevel() && CurrentLevel() != first; }, int(1.0f / kDt)))
        << "the press missed the restart button";
    EXPECT_EQ(CurrentLevel()->gameObject().name, name);

    // The skin menu: its pieces between the top edge and the ad banner, the card shrunk to fit.
    ui.ShowSkinMenu();
    Frames(1);
    Transform* menu = &ui.skinMenu->transform();
    Transform* list = menu->Find("Cards/Viewport/Skins");
    ASSERT_TRUE(list && list->childCount() > 0);
    ExpectOnScreenAndApart({Of("title", &menu->Find("Title")->gameObject()),
                            Of("card", &list->GetChild(0)->gameObject()),
                            Of("hint", &menu->Find("Hint")->gameObject()),
                            Of("close button", &menu->Find("CloseButton")->gameObject()),
                            AdBanner()});
    ui.HideSkinMenu();
    Frames(1);

    // A goal: the banner and its grown halo on screen, clear of the top row and the ad banner.
    CurrentLevel()->Complete();
    Frames(int(1.0f / kDt));
    auto* banner = ui.LevelComplete();
    ASSERT_TRUE(banner && banner->main.Get() && banner->main->enabled());
    Box ribbon = Of("level-complete banner", &banner->main->gameObject());
    Box halo = Of("halo", &banner->back->gameObject());
    ExpectOnScreenAndApart(
        {ribbon, reset, skin, Of("level text", &ui.levelText->gameObject()), AdBanner()});
    ExpectOnScreenAndApart({halo});
    EXPECT_GT(halo.x1 - halo.x0, 1000 * u) << "grown";
}

INSTANTIATE_TEST_SUITE_P(PhonesTabletsAndLandscape, ScreenShapes,
                         ::testing::Values(Shape{540, 960, 160}, Shape{450, 975, 160},
                                           Shape{1080, 2400, 400}, Shape{1080, 2520, 400},
                                           Shape{768, 1024, 160}, Shape{1000, 600, 160},
                                           Shape{1024, 768, 160}, Shape{2400, 1080, 400}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace flow_test
