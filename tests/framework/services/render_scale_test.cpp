// The chosen resolution is the size the 3D view is drawn at (offscreen, on Mesa).

#include <gtest/gtest.h>

#include "engine/render/render.h"
#include "service_test.h"
#include "tests/support/offscreen_display.h"

// Mesa's software rasterizer loses a small block each time multisampled buffers are freed; that is
// its own, and the leak check should look at ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}

namespace test {
namespace {

class RenderScale : public ServiceTest {
protected:
    static void SetUpTestSuite() { openError = wm::test::KeepOffscreenDisplay(); }
    void SetUp() override {
        if (!wm::Display::Current()) GTEST_SKIP() << "no GL context can be had here: " << openError;
        ServiceTest::SetUp();
        wm::Screen::SetPlatformFacts(1080, 2340, 400, {1080, 2340, {60, 1}});
        for (int shadowMap : {1024, 2048, 4096}) {
            auto a = std::make_shared<wm::RenderPipelineAsset>();
            a->mainLightShadowmapResolution = shadowMap;
            a->renderScale = 0.5f;  // overridden: the size itself is the render size
            service->resolutionSettings.urpAssets.push_back(a);
        }
        service->ReadScreenFacts();
        wm::GameObject* go = scene->CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        auto* cam = go->AddComponent<wm::Camera>();
        cam->clearFlags = wm::CameraClearFlags::SolidColor;
        cam->backgroundColor = {1, 0, 0, 1};
    }
    static inline std::string openError;
};

TEST_F(RenderScale, TheViewIsDrawnAtTheAppliedSizeWithItsSampleCount) {
    struct Case {
        float dpi;
        int msaa;
        int width, height;
    } cases[] = {{250, 1, 676, 1464}, {150, 2, 480, 1040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        service->ApplyResolution(c.dpi, c.msaa, false);
        scene->Frame(1.0 / 60);
        const wm::RenderStats& stats = scene->GetSubsystem<wm::RenderSystem>().stats();
        EXPECT_EQ(stats.renderWidth, c.width);
        EXPECT_EQ(stats.renderHeight, c.height);
        EXPECT_EQ(stats.samples, c.msaa);
        int w = 0, h = 0;
        std::vector<unsigned char> pixels = wm::Screenshot::Capture(w, h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        const unsigned char* last = &pixels[pixels.size() - 4];
        EXPECT_EQ(last[0], 255) << "the whole image is drawn, to its last pixel";
        EXPECT_EQ(last[1], 0);
    }
}

}  // namespace
}  // namespace test
