// The stand-in's screens drawn over a rendered frame, read back from the offscreen display.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "tests/engine/platform/jsonl.h"
#include "tests/support/offscreen_display.h"

namespace wm {
namespace {

// Renders a scene with nothing but a green background into an offscreen display, so a pixel that
// is not green was drawn by the ads or by the test's own HUD. Tests drive the ads through the
// scene's frames and read single pixels with At.
class OverlayDraw : public testing::SdkFixture {
protected:
    static void SetUpTestSuite() { openError = test::KeepOffscreenDisplay(); }
    void SetUp() override {
        SdkFixture::SetUp();
        // A skip leaves SetUp here, but TearDown still runs. Resetting the empty scene pointer
        // there does no harm.
        if (!Display::Current()) GTEST_SKIP() << "no GL context can be had here: " << openError;
        Time::Reset();
        Screen::Reset();
        scene = std::make_unique<Scene>();
        scene->GetSubsystem<RenderSystem>();
        scene->GetSubsystem<SdkPump>();
        GameObject* go = scene->CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0, 1, 0, 1};
        // The comma calls Sdk::Ads() first and drops its result; the value kept is the local
        // network. The base SetUp must already have configured the Sdk.
        ads = (Sdk::Ads(), Sdk::LocalAds());
        ads->InitializeSdk();
        scene->Run(1, 0.05);
    }
    void TearDown() override {
        // The scene and its subsystems go first, while the Sdk they work with is still up; the
        // base class then shuts it down.
        scene.reset();
        SdkFixture::TearDown();
    }
    struct Rgb {
        int r, g, b;
    };
    // Takes fractions of the picture's width and height, with y = 0 at the top, and returns the
    // pixel there. The clamp lets 1.0 mean the last pixel: at a height of 960, 0.999 gives row
    // 959. Each call captures the whole picture anew, so it shows the last frame drawn.
    Rgb At(float fx, float fy) {
        int w = 0, h = 0;
        auto px = Screenshot::Capture(w, h);
        int x = std::clamp(int(fx * w), 0, w - 1), y = std::clamp(int(fy * h), 0, h - 1);
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    static inline std::string openError;
    std::unique_ptr<Scene> scene;
    LocalAdNetwork* ads = nullptr;
};

TEST_F(OverlayDraw, TestAdCoversTheGameWithItsCloseControl) {
    ads->LoadInterstitial("inter1");
    scene->Run(1.5, 0.05);
    Rgb before = At(0.5f, 0.5f);
    EXPECT_GT(before.g, 200) << "the game's green";
    ads->ShowInterstitial("inter1", "");
    scene->Frame(0.05);
    Rgb centre = At(0.5f, 0.8f);
    EXPECT_NEAR(centre.r, 33, 3);  // 0.13, 0.16, 0.3
    EXPECT_NEAR(centre.g, 41, 3);
    EXPECT_NEAR(centre.b, 77, 3);
    AdOverlayLayout l = AdOverlayLayout::For(Screen::width(), Screen::height());
    // Three pixels inside the button's top left corner. The layout is in screen pixels and At
    // wants fractions, hence the division.
    Rgb close = At((l.closeButton.x + 3) / float(Screen::width()),
                   (l.closeButton.y + 3) / float(Screen::height()));
    EXPECT_NEAR(close.r, 217, 3);
    EXPECT_NEAR(close.g, 217, 3);
}

// The game's HUD draws in the same late pass as the ad: the ad must still be on top, also when the
// view renders below the window's size and the HUD is drawn onto a picture of the window's size.
TEST_F(OverlayDraw, TestAdCoversTheHudAtEveryRenderSize) {
    GameObject* hud = scene->CreateGameObject("Hud");
    hud->AddComponent<Canvas>();
    GameObject* box = scene->CreateGameObject("Red", &hud->transform());
    auto* rt = box->AddComponent<RectTransform>();
    // Anchors from 0 to 1 with no extra size stretch the red image over the whole canvas, so it
    // lies under each point read below.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    box->AddComponent<Image>()->color = {1, 0, 0, 1};
    ads->CreateBanner("ban1", BannerPosition::BottomCenter);
    ads->SetBannerBackgroundColor("ban1", {0.75f, 0.75f, 0.75f, 0.75f});
    ads->ShowBanner("ban1");
    ads->LoadInterstitial("inter1");
    scene->Run(1.5, 0.05);
    struct Case {
        int width, height;  // render size; 0: the window's
    } cases[] = {{0, 0}, {480, 856}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        if (c.width) Screen::SetResolution(c.width, c.height, false);
        scene->Frame(0.05);
        EXPECT_GT(At(0.5f, 0.8f).r, 200) << "the HUD's red";
        Rgb banner = At(0.5f, 0.999f);  // 0.75 grey at 0.75 over red: r = 0.8125, g = 0.5625
        EXPECT_NEAR(banner.r, 207, 4);
        EXPECT_NEAR(banner.g, 143, 4);
        ads->ShowInterstitial("inter1", "");
        scene->Frame(0.05);
        for (float fy : {0.2f, 0.8f}) {
            Rgb centre = At(0.5f, fy);
            EXPECT_NEAR(centre.r, 33, 3) << fy;
            EXPECT_NEAR(centre.b, 77, 3) << fy;
        }
        AdOverlayLayout l = AdOverlayLayout::For(Screen::width(), Screen::height());
        // Closing the ad uncovers the HUD again, which the next case needs for its first check.
        // The press uses the current screen size, because the layout was worked out from it.
        ASSERT_TRUE(ads->Press(l.closeButton.x + 2, l.closeButton.y + 2, Screen::width(),
                               Screen::height()));
        // Gets another ad ready, so that the next case can show one at its own render size.
        ads->LoadInterstitial("inter1");
        scene->Run(1.5, 0.05);
    }
}

TEST_F(OverlayDraw, BannerBlendsItsBackgroundColourAtTheBottom) {
    ads->CreateBanner("ban1", BannerPosition::BottomCenter);
    ads->SetBannerBackgroundColor("ban1", {0.75f, 0.75f, 0.75f, 0.75f});
    ads->ShowBanner("ban1");
    scene->Run(1.5, 0.05);
    Rgb edge = At(0.5f, 0.999f);
    // 0.75 grey at 0.75 over green: r = 0.5625, g = 0.8125.
    EXPECT_NEAR(edge.r, 143, 4);
    EXPECT_NEAR(edge.g, 207, 4);
    // A point near the top must still be the plain green: the banner covers the bottom and does
    // not tint the rest.
    Rgb top = At(0.5f, 0.1f);
    EXPECT_GT(top.g, 200);
    EXPECT_LT(top.r, 20);
}

}  // namespace
}  // namespace wm
