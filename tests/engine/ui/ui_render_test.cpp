// The overlay drawn offscreen and read back.

#include <gtest/gtest.h>

#include "tests/support/offscreen_display.h"
#include "tests/support/pixels.h"
#include "ui_fixture.h"

// Draws UI graphics into an offscreen window, reads the image back and checks single pixels and
// counts of bright ones. The fixture opens the display and registers types once for the suite,
// then sizes the screen to the window before each test. Tests build graphics on the canvas and
// call Draw, which runs one frame and captures it. With no camera in the scene, the background
// stays black and anything lit comes from the overlay.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this at run time and leaves out leaks whose stack passes through Mesa's
    // software driver.
    return "leak:swrast_dri.so\n";
}

namespace wm::test {
namespace {

class UiRendering : public UiScene {
protected:
    static void SetUpTestSuite() {
        // Kept in a static because the display opens once, while every skipped test prints the
        // reason.
        openError = KeepOffscreenDisplay();
        RegisterAssetTypes();
        RegisterRenderTypes();
        RegisterUiTypes();
    }
    void SetUp() override {
        // The skip returns from SetUp here, so nothing below runs without a context; TearDown
        // still does.
        if (!Display::Current()) GTEST_SKIP() << "no GL context here: " << openError;
        Resources::SetRoot(WM_TEST_ASSET_DIR);
        QualitySettings::SetRenderPipeline(nullptr);
        UiScene::SetUp();
        // The offscreen window's drawable decides the screen; the canvas follows it.
        SetScreen(Display::Current()->windowWidth(), Display::Current()->windowHeight());
        scene.GetSubsystem<RenderSystem>();  // no camera: the scene image is black
    }
    void TearDown() override {
        Resources::SetRoot("");
        UiScene::TearDown();
    }
    Pixels Draw() {
        scene.Frame(0.02f);
        Pixels p;
        p.rgba = Screenshot::Capture(p.width, p.height);
        return p;
    }
    static inline std::string openError;
};

TEST_F(UiRendering, ImageAndTextLandWhereTheirRectanglesSay) {
    Box(canvasObject, "Red", 10, 20, 100, 50, {1, 0, 0, 1});
    RectTransform* label =
        Rect(canvasObject, "Label", {0, 0}, {0, 0}, {0, 0}, {200, 60}, {200, 300});
    auto* text = label->gameObject().AddComponent<Text>();
    text->text = "HIH";
    text->fontSize = 40;
    text->color = {1, 1, 1, 1};
    Pixels p = Draw();
    ASSERT_EQ(p.width, Screen::width());
    ASSERT_EQ(p.height, Screen::height());
    // The box covers x 10 to 109 and y 20 to 69, so (109, 69) is its last red pixel while x = 110
    // and y = 70 are already black.
    struct Probe {
        int x, y;
        Color c;
    } probes[] = {
        {10, 20, {1, 0, 0, 1}}, {109, 69, {1, 0, 0, 1}}, {60, 45, {1, 0, 0, 1}},
        {9, 45, {0, 0, 0, 1}},  {110, 45, {0, 0, 0, 1}}, {60, 19, {0, 0, 0, 1}},
        {60, 70, {0, 0, 0, 1}},
    };
    for (const Probe& pr : probes) {
        Color c = p.At(pr.x, pr.y);
        EXPECT_NEAR(c.r, pr.c.r, 0.02) << pr.x << "," << pr.y;
        EXPECT_NEAR(c.g, pr.c.g, 0.02) << pr.x << "," << pr.y;
    }
    // The text is in its rectangle's top-left (upper-left alignment) and nowhere else.
    int inside = p.CountBright(200, 300, 400, 360);
    EXPECT_GT(inside, 200) << "three 40 px capitals";
    EXPECT_EQ(p.CountBright(120, 250, 540, 300), 0);
    EXPECT_EQ(p.CountBright(400, 300, 540, 400), 0);
    EXPECT_EQ(p.CountBright(200, 361, 540, 500), 0);
    EXPECT_GT(p.CountBright(200, 320, 230, 360), 50) << "the first H starts at the left edge";
}

TEST_F(UiRendering, DisabledCanvasDrawsNothingAndGroupAlphaBlends) {
    Image* white = Box(canvasObject, "White", 0, 0, 100, 100, {1, 1, 1, 1});
    canvas->SetEnabled(false);
    Pixels off = Draw();
    EXPECT_EQ(off.CountBright(0, 0, 100, 100), 0);
    EXPECT_EQ(scene.GetSubsystem<UiSystem>().drawnGraphics(), 0);

    canvas->SetEnabled(true);
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    white->color = {1, 1, 1, 0.8f};
    Pixels half = Draw();
    // White at 0.5 × 0.8 over black.
    EXPECT_NEAR(half.At(50, 50).r, 0.4f, 0.02);
    EXPECT_NEAR(half.At(150, 150).r, 0.0f, 0.01);
}

TEST_F(UiRendering, OverlayStaysAtWindowSizeWhenTheSceneRendersSmaller) {
    auto pipeline = std::make_shared<RenderPipelineAsset>();
    pipeline->renderScale = 0.5f;
    QualitySettings::SetRenderPipeline(pipeline);
    // One pixel is the strictest case: drawn at half scale and enlarged, it would spread into its
    // neighbour or fade.
    Box(canvasObject, "Red", 10, 20, 1, 1, {1, 0, 0, 1});
    Pixels p = Draw();
    // Cleared before the ASSERT, which returns from the test on failure and would leave the
    // half-scale pipeline set.
    QualitySettings::SetRenderPipeline(nullptr);
    ASSERT_EQ(p.width, Screen::width()) << "the shown image is the composite at full size";
    EXPECT_NEAR(p.At(10, 20).r, 1.0f, 0.02) << "a single pixel stays a pixel";
    EXPECT_NEAR(p.At(11, 20).r, 0.0f, 0.02);
}

}  // namespace
}  // namespace wm::test
