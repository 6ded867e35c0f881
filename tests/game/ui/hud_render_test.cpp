// The HUD template drawn offscreen at the smallest and the tallest portrait phone sizes it is laid
// out for, a tablet's and a landscape window's, read back: the level number sits centred below the
// top edge, at a readable size; the banner at the centre; the skin menu's cards between its title
// and hint. The frames are saved as hud_<width>x<height>.png in the working folder for a person to
// look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "game/ui/main_ui.h"
#include "game/ui/skin_pack.h"
#include "tests/game/ui/hud_fixture.h"
#include "tests/support/pixels.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}
// The sanitizer runtime's record of the GL driver's dynamic thread-local blocks can hold a bogus
// range, on which the leak checker's tracer crashes at exit ("Tracer caught signal 11"); without
// that record the check runs.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace hud_test {
namespace {

using namespace wm;
using test::Pixels;

// The level text's colour in the template (#1F2A44).
bool IsInk(Color c) {
    return std::fabs(c.r - 0.122f) < 0.06f && std::fabs(c.g - 0.165f) < 0.06f &&
           std::fabs(c.b - 0.267f) < 0.06f;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    void Add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        ++count;
    }
};

class HudDrawn : public HudScene, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override {
        HudScene::SetUp();
        auto [w, h] = GetParam();
        // One window size per test: reopen when the last test wanted another.
        if (display && (display->windowWidth() != w || display->windowHeight() != h))
            display.reset();
        if (!display) {
            DisplayOptions options;
            options.offscreen = true;
            options.width = w;
            options.height = h;
            std::string error;
            display = Display::Open(options, error);
            if (!display) GTEST_SKIP() << "no GL context here: " << error;
        }
        QualitySettings::SetRenderPipeline(nullptr);
        Screen::SetPlatformFacts(display->windowWidth(), display->windowHeight(), 400,
                                 {w, h, {60, 1}});
        scene.GetSubsystem<RenderSystem>();
        // A bright sky behind the HUD, as in play.
        GameObject* cam = scene.CreateGameObject("Camera");
        cam->tag = "MainCamera";
        auto* camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = {0.75f, 0.88f, 1, 1};
    }
    static inline std::unique_ptr<Display> display;
};

TEST_P(HudDrawn, LevelTextSitsCentredBelowTheTopEdge) {
    GameObject* root = Load("Prefabs/UI/MainUi");
    ASSERT_TRUE(root);
    auto* ui = root->GetComponent<MainUi>();
    ui->SetLevelText(4);
    ui->LoadScore(12);
    scene.Frame(0.02f);
    Pixels p;
    p.rgba = Screenshot::Capture(p.width, p.height);
    const int w = p.width, h = p.height;
    ASSERT_EQ(w, GetParam().first);
    ASSERT_EQ(h, GetParam().second);
    std::string file = "hud_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    std::string error;
    EXPECT_TRUE(Screenshot::Save(file, error)) << error;

    // The canvas follows the short side: 1080 canvas units along it.
    const float s = float(std::min(w, h)) / 1080;
    // The level text's rectangle: 540 x 150 units, its top 170 units below the screen's top.
    const float top = float(h) - 170 * s, bottom = float(h) - 320 * s;
    const float left = float(w) / 2 - 270 * s, right = float(w) / 2 + 270 * s;

    // Ink anywhere between the coin counter's row and a third of the way up the screen.
    Box ink;
    for (int y = int(0.35f * float(h)); y < int(float(h) - 165 * s); ++y)
        for (int x = int(float(w) / 2 - 450 * s); x < int(float(w) / 2 + 450 * s); ++x)
            if (IsInk(p.At(x, y))) ink.Add(x, y);

    ASSERT_GT(ink.count, int(1500 * s * s)) << "the words 'Level 5' at 100 units";
    EXPECT_GE(float(ink.y0), bottom);
    EXPECT_LE(float(ink.y1), top);
    EXPECT_GE(float(ink.x0), left);
    EXPECT_LE(float(ink.x1), right);
    float centre = float(ink.x0 + ink.x1) / 2;
    EXPECT_NEAR(centre, float(w) / 2, 0.03f * float(w)) << "centred";
    // Capitals of a 100-unit font are about 73 units tall: readable on the smallest screen too.
    EXPECT_GE(ink.y1 - ink.y0, int(60 * s));
    EXPECT_GE(ink.y1 - ink.y0, 30);
    EXPECT_GE(ink.x1 - ink.x0, int(250 * s)) << "the whole line, not one glyph";
}

TEST_P(HudDrawn, CompletedBannerPopsInAtTheMiddle) {
    GameObject* root = Load("Prefabs/UI/MainUi");
    ASSERT_TRUE(root);
    auto* ui = root->GetComponent<MainUi>();
    ui->SetLevelText(4);
    ui->HideTutorial(0);
    ui->LevelComplete()->Show();
    for (int i = 0; i < 25; ++i) scene.Frame(0.02f);  // 0.5 s: at 99.97 % of its size
    Pixels p;
    p.rgba = Screenshot::Capture(p.width, p.height);
    const int w = p.width, h = p.height;
    std::string error;
    EXPECT_TRUE(Screenshot::Save(
        "hud_" + std::to_string(w) + "x" + std::to_string(h) + "_complete.png", error))
        << error;
    // The ribbon's red body: 960 x 240 units on the sprite's 720 x 180, centred at the middle of
    // the height; its red fill inside the outline covers 590 of the sprite's 720 pixels across.
    const float s = float(std::min(w, h)) / 1080;
    Box red;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c = p.At(x, y);
            if (c.r > 0.8f && c.g < 0.35f && c.b < 0.4f) red.Add(x, y);
        }
    ASSERT_GT(red.count, int(50000 * s * s));
    EXPECT_NEAR(float(red.x0 + red.x1) / 2, float(w) / 2, 4 * s + 2);
    EXPECT_NEAR(float(red.x1 - red.x0), 590.0f / 720 * 960 * s, 6 * s + 2);
    float centreY = float(red.y0 + red.y1) / 2;
    EXPECT_NEAR(centreY, 0.5f * float(h), 10 * s + 2);
}

// The skin menu open over the game on level number 4: the available first card centred, the
// locked second one darkened at the right edge; dragged on to the second card, its lock label
// with the padlock and "Level5" reads on the card. Saved as hud_<size>_skins.png and
// hud_<size>_skins_locked.png.
TEST_P(HudDrawn, SkinMenuShowsTheCentredCardAndTheLockedNextOne) {
    GameObject* root = Load("Prefabs/UI/MainUi");
    ASSERT_TRUE(root);
    auto* ui = root->GetComponent<MainUi>();
    Transform* list = ui->skinMenu->transform().Find("Cards/Viewport/Skins");
    ASSERT_TRUE(list);
    list->gameObject().GetComponent<SkinPack>()->ManualStart(nullptr, 3);
    ui->ShowSkinMenu();
    scene.Frame(0.02f);
    Pixels p;
    p.rgba = Screenshot::Capture(p.width, p.height);
    const int w = p.width, h = p.height;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string error;
    EXPECT_TRUE(Screenshot::Save("hud_" + size + "_skins.png", error)) << error;

    const float s = float(std::min(w, h)) / 1080;
    // The cards' room: between 420 units above the bottom and 220 below the top; a card and its
    // margins (580 x 780 units) shrink into it on a short screen.
    const float room = float(h) / s - 640, c = std::min(1.0f, room / 780);
    const float cx = float(w) / 2, cy = float(h) / 2 + 100 * s;
    const float sc = s * c;
    auto expectNear = [&](float x, float y, Color want, const char* what) {
        Color c = p.At(int(x), int(y));
        // Flat parts of the sprites: close enough to tell a darkened card from the backdrop.
        EXPECT_NEAR(c.r, want.r, 0.025f) << what;
        EXPECT_NEAR(c.g, want.g, 0.025f) << what;
        EXPECT_NEAR(c.b, want.b, 0.025f) << what;
    };
    // Card pixels 240 units left of a card's centre, on its middle row: the card's colour lifted
    // by 9 % towards white (0.18 at the top fading to 0 at the bottom).
    const Color classic{0.308f, 0.545f, 0.909f, 1}, rocket{0.318f, 0.290f, 0.500f, 1};
    expectNear(cx - 240 * sc, cy, classic, "the first card, centred, at full brightness");
    // The second card's left edge is 420 units right of the centre; 60 units into it:
    expectNear(cx + 480 * sc, cy, {0.3f * rocket.r, 0.3f * rocket.g, 0.3f * rocket.b, 1},
               "the locked card at 30 %");
    // The backdrop (0.04, 0.05, 0.1) at 90 % over the sky, between the cards.
    expectNear(cx + 350 * sc, cy, {0.111f, 0.133f, 0.19f, 1}, "the backdrop between cards");

    // Dragged on by one card: the second card at the centre with its lock label.
    list->SetLocalPosition({-700, 0, 0});
    scene.Frame(0.02f);
    p.rgba = Screenshot::Capture(p.width, p.height);
    EXPECT_TRUE(Screenshot::Save("hud_" + size + "_skins_locked.png", error)) << error;
    expectNear(cx - 240 * sc, cy, {0.3f * rocket.r, 0.3f * rocket.g, 0.3f * rocket.b, 1},
               "the locked card centred");
    // The padlock's gold body: 65 units above the card's centre, left of its keyhole.
    expectNear(cx - 30 * sc, cy + 65 * sc, {1, 0.78f, 0.2f, 1}, "the padlock");
    // "Level5" in white below it: 84-unit glyphs in a 360 x 100 box 35 units below the centre.
    Box white;
    for (int y = int(cy - 85 * sc); y < int(cy + 15 * sc); ++y)
        for (int x = int(cx - 180 * sc); x < int(cx + 180 * sc); ++x)
            if (Color k = p.At(x, y); k.r > 0.85f && k.g > 0.85f && k.b > 0.85f) white.Add(x, y);
    ASSERT_GT(white.count, int(1500 * sc * sc)) << "the label's words";
    EXPECT_NEAR(float(white.x0 + white.x1) / 2, cx, 12 * sc + 2) << "centred on the card";
    EXPECT_GE(white.x1 - white.x0, int(180 * sc)) << "the whole word, not one glyph";
    // The word stands some 50 units tall; on a landscape window the card has shrunk.
    EXPECT_GE(white.y1 - white.y0, int(45 * sc)) << "the whole height of the word";
    EXPECT_GE(white.y1 - white.y0, c < 1 ? 16 : 24) << "readable on the smallest screen too";
}

INSTANTIATE_TEST_SUITE_P(PhonesTabletAndLandscape, HudDrawn,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 2400},
                                           std::pair{768, 1024}, std::pair{1000, 600}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace hud_test
