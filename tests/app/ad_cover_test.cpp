// The shipped game scene drawn offscreen with a stored render density that puts the 3D view below
// the window's size, as on many phones: a full-screen test ad is on top of the HUD and takes every
// press until its close control is pressed; the banner is drawn at the bottom.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/platform/sdk.h"
#include "engine/ui/ui.h"
#include "framework/services/ad_service.h"
#include "game/ui/main_ui.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

class AdOverScaledGame : public GameScene {
protected:
    struct Rgb {
        int r, g, b;
    };
    /// The shown picture at a fraction of its width and height from the top-left.
    static Rgb Shown(float fx, float fy) {
        int w = 0, h = 0;
        std::vector<unsigned char> px = Screenshot::Capture(w, h);
        if (px.empty()) return {-1, -1, -1};
        int x = std::clamp(int(fx * float(w)), 0, w - 1);
        int y = std::clamp(int(fy * float(h)), 0, h - 1);
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    static bool IsAd(Rgb c) {  // the test ad's (0.13, 0.16, 0.3)
        return std::abs(c.r - 33) <= 4 && std::abs(c.g - 41) <= 4 && std::abs(c.b - 77) <= 4;
    }
    /// A press and its release in one frame, at a screen pixel from the top-left.
    void Click(Vector2 at) {
        InputEvent e;
        e.kind = InputEvent::Kind::MouseDown;
        e.position = at;
        Input::QueueEvent(e);
        e.kind = InputEvent::Kind::MouseUp;
        Input::QueueEvent(e);
        Frames(2);
    }
    static Vector2 CentreOf(GameObject* go) {
        Vector3 c[4];
        go->GetComponent<RectTransform>()->GetWorldCorners(c);
        return {(c[0].x + c[2].x) / 2, float(Screen::height()) - 1 - (c[0].y + c[2].y) / 2};
    }
};

TEST_F(AdOverScaledGame, TheAdCoversTheHudAndTakesEveryPressUntilItsCloseControl) {
    DisplayOptions options;
    options.offscreen = true;
    std::string error;
    std::unique_ptr<Display> display = Display::Open(options, error);
    if (!display) GTEST_SKIP() << "no GL context here: " << error;
    // 80 dpi on the 96-dpi offscreen display: the view renders at 480 x 856 in a 540 x 960 window.
    StoreGroupsRenderedAt(80);
    // As the program sets up its scene.
    scene->GetSubsystem<InputSystem>();
    scene->GetSubsystem<RenderSystem>();
    scene->GetSubsystem<SdkPump>();
    ASSERT_TRUE(LoadScene());
    auto* service = main->systemService.Get();
    ASSERT_TRUE(service);
    ASSERT_TRUE(FramesUntil([&] { return service->InterstitialReady() && CurrentLevel(); }));
    ASSERT_LT(Screen::width(), display->windowWidth()) << "the view renders below full size";
    EXPECT_FALSE(IsAd(Shown(0.5f, 0.5f)));

    service->StartRoutine(service->CoTryShowInterstitial(0));
    ASSERT_TRUE(FramesUntil([&] { return Sdk::LocalAds()->Covering(); }, 10));
    Frames(1);
    for (float fy : {0.04f, 0.5f, 0.95f}) EXPECT_TRUE(IsAd(Shown(0.5f, fy))) << "row " << fy;
    EXPECT_TRUE(IsAd(Shown(0.06f, 0.04f))) << "over the HUD's reset button";

    // Presses under the ad: the HUD's reset button, the course, and the emergency button once
    // it is shown. None reaches the game: the level goes on and the ad stays.
    auto* ads = service->adService.Get();
    ASSERT_TRUE(ads);
    const int starts = log.Count(LogLevel::Info, "level 1 start");
    Click(CentreOf(main->mainUi->levelResetButton.Get()));
    Click({0.5f * float(Screen::width()), 0.6f * float(Screen::height())});
    ASSERT_TRUE(FramesUntil([&] { return ads->AnyVisible(); }, int(7 / kDt)));
    Click(CentreOf(&ads->emergencyNextButton->gameObject()));
    Frames(3);
    EXPECT_FALSE(log.AnyContains("level 1 fail"));
    EXPECT_EQ(log.Count(LogLevel::Info, "level 1 start"), starts);
    EXPECT_TRUE(Sdk::LocalAds()->Covering());
    EXPECT_TRUE(ads->Playing());
    EXPECT_TRUE(IsAd(Shown(0.5f, 0.5f)));

    OverlayRect close = AdOverlayLayout::For(Screen::width(), Screen::height()).closeButton;
    Click({close.x + close.width / 2, close.y + close.height / 2});
    EXPECT_FALSE(Sdk::LocalAds()->Covering());
    EXPECT_FALSE(ads->Playing());
    EXPECT_FALSE(log.AnyContains("level 1 fail")) << "the closing press is the ad's too";
    EXPECT_FALSE(IsAd(Shown(0.5f, 0.5f)));

    // The banner along the bottom: its grey (0.75 at 0.75) over the game.
    AdOverlayLayout layout = AdOverlayLayout::For(Screen::width(), Screen::height());
    Rgb banner = Shown(0.5f, (layout.banner.y + 2) / float(Screen::height()));
    EXPECT_GE(std::min({banner.r, banner.g, banner.b}), 140);
    EXPECT_LE(std::max({banner.r, banner.g, banner.b}), 210);
}

}  // namespace
}  // namespace flow_test
