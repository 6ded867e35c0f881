// The obstacle templates as shipped: the preview level loads whole, and a frame of it drawn
// offscreen shows each obstacle in its own colours where it stands.
// WM_PREVIEW_PNG=<file> also saves the frame, for looking at it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/render.h"
#include "game/flow/level.h"
#include "game/flow/register.h"
#include "obstacles_fixture.h"
#include "tests/support/offscreen_display.h"

// Mesa's software rasterizer loses a small block each time multisampled buffers are freed; that is
// its own, and the leak check should look at ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}

namespace {

struct Rgb {
    int r, g, b;
};

class ObstaclePreview : public test::ObstacleScene {
protected:
    static void SetUpTestSuite() { openError = wm::test::KeepOffscreenDisplay(); }
    void SetUp() override {
        if (!wm::Display::Current()) GTEST_SKIP() << "no GL context here: " << openError;
        static bool registered = false;
        if (!registered) {
            RegisterGameFlowTypes();
            registered = true;
        }
        ObstacleScene::SetUp();
    }

    Rgb At(const wm::Vector3& world) const {
        wm::Vector3 s = camera->WorldToScreenPoint(world);
        int x = std::clamp(int(s.x), 0, width - 1);
        int y = std::clamp(height - 1 - int(s.y), 0, height - 1);
        const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    static inline std::string openError;
    wm::Camera* camera = nullptr;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

TEST_F(ObstaclePreview, ShowsEachObstacleInItsColours) {
    auto level = wm::Resources::Load<wm::Template>("Levels/Test/ObstaclePreview");
    ASSERT_TRUE(level);
    wm::GameObject* root = wm::Instantiate(*level);
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->GetComponent<Level>());
    wm::Transform* objects = root->transform().Find("Objects");
    ASSERT_TRUE(objects);

    wm::GameObject* cam = scene->CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    camera = cam->AddComponent<wm::Camera>();
    camera->fieldOfView = 50;
    camera->farClipPlane = 400;
    cam->transform().SetPosition({0, 14, -10});
    cam->transform().LookAt({0, 0, 26});
    wm::RenderSettings::skybox = wm::Resources::Load<wm::Material>("Materials/SkyDay");
    wm::GameObject* sun = scene->CreateGameObject("Sun");
    sun->AddComponent<wm::Light>();
    sun->transform().SetRotation(wm::Quat::Euler(50, -30, 0));

    wm::Physics::gravity = {0, -37, 0};
    for (int i = 0; i < 45; ++i) Frame(1.0f / 60);  // the jets and the wind fill up
    pixels = wm::Screenshot::Capture(width, height);
    ASSERT_FALSE(pixels.empty());
    if (const char* file = std::getenv("WM_PREVIEW_PNG")) {
        std::string error;
        EXPECT_TRUE(wm::Screenshot::Save(file, error)) << error;
    }

    auto world = [&](const char* path, wm::Vector3 local = wm::Vector3(0)) {
        wm::Transform* t = objects->Find(path);
        EXPECT_TRUE(t) << path;
        return t ? t->TransformPoint(local) : wm::Vector3(0);
    };
    struct Case {
        const char* what;
        wm::Vector3 at;
        bool (*looks)(Rgb);
    } cases[] = {
        {"the bison's dark hump", world("Bison/Model/Hump"),
         [](Rgb p) { return p.r > p.b && p.r + p.g + p.b < 300; }},
        {"the red barrel", world("Barrel/Staves"), [](Rgb p) { return p.r > 2 * p.g; }},
        {"the terracotta pot", world("FragilePot/Belly"), [](Rgb p) { return p.r > p.g + 40; }},
        {"the orange shuttle", world("Shuttle"), [](Rgb p) { return p.r > p.b + 80 && p.g > p.b; }},
        {"the yellow spinner's bar", world("Spinner/Arm/Bar", {0.3f, 0, 0}),
         [](Rgb p) { return p.r + p.g > 3 * p.b && p.r > 80; }},  // lit or in shade
    };
    for (const Case& c : cases) {
        Rgb p = At(c.at);
        EXPECT_TRUE(c.looks(p)) << c.what << ": " << p.r << " " << p.g << " " << p.b;
    }
}

}  // namespace
