// The goal template as shipped, in the preview level, drawn offscreen: first standing, then with a
// ball flung through its bubbles and its wall.
// WM_PREVIEW_PNG=<file> also saves the frames, for looking at them: <file>.png standing,
// <file>-splash.png and <file>-break.png in action.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/render.h"
#include "game/flow/level.h"
#include "game/flow/register.h"
#include "game/objects/effect_follow_player.h"
#include "game/objects/goal.h"
#include "game/objects/goal_child.h"
#include "game/objects/goals.h"
#include "tests/game/objects/goal_fixture.h"
#include "tests/support/offscreen_display.h"

// Mesa's software rasterizer loses a small block each time multisampled buffers are freed; that is
// its own, and the leak check should look at ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}

namespace {

using namespace wm;

struct Rgb {
    int r, g, b;
};

class GoalPreview : public ::test::GoalScene {
protected:
    static void SetUpTestSuite() { openError = wm::test::KeepOffscreenDisplay(); }
    void SetUp() override {
        if (!Display::Current()) GTEST_SKIP() << "no GL context here: " << openError;
        static bool registered = false;
        if (!registered) {
            RegisterGameFlowTypes();
            registered = true;
        }
        GoalScene::SetUp();
        if (HasFatalFailure()) return;
        scene->GetSubsystem<RenderSystem>();
        auto level = Resources::Load<Template>("Levels/Test/GoalPreview");
        ASSERT_TRUE(level);
        root = Instantiate(*level);
        ASSERT_TRUE(root);
        goalLevel = root->GetComponent<Level>();
        ASSERT_TRUE(goalLevel);
        ASSERT_TRUE(goalLevel->goal);
        goal = goalLevel->goal->GetComponent<Goal>();
        ASSERT_TRUE(goal);
        // As the level shows it, at the alpha it has when the character is at the arch.
        goal->Initialize();
        goal->gameObject().SetActive(true);
        goal->SetAlpha(0.7f);

        GameObject* cam = scene->CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 50;
        camera->farClipPlane = 400;
        RenderSettings::skybox = Resources::Load<Material>("Materials/SkyDay");
        GameObject* sun = scene->CreateGameObject("Sun");
        sun->AddComponent<Light>();
        sun->transform().SetRotation(Quat::Euler(50, -30, 0));
        Physics::gravity = {0, -37, 0};
    }
    void TearDown() override {
        RenderSettings::skybox = nullptr;
        Physics::gravity = {0, -9.81f, 0};
        GoalScene::TearDown();
    }

    void Capture(const char* suffix) {
        pixels = Screenshot::Capture(width, height);
        ASSERT_FALSE(pixels.empty());
        if (const char* file = std::getenv("WM_PREVIEW_PNG")) {
            std::string path = std::string(file) + suffix;
            std::string error;
            EXPECT_TRUE(Screenshot::Save(path, error)) << error;
        }
    }
    Rgb At(const Vector3& world) const {
        Vector3 s = camera->WorldToScreenPoint(world);
        int x = std::clamp(int(s.x), 0, width - 1);
        int y = std::clamp(height - 1 - int(s.y), 0, height - 1);
        const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    Vector3 World(const char* path) const {
        Transform* t = goal->transform().Find(path);
        EXPECT_TRUE(t) << path;
        return t ? t->position() : Vector3(0);
    }

    static inline std::string openError;
    GameObject* root = nullptr;
    Level* goalLevel = nullptr;
    Goal* goal = nullptr;
    Camera* camera = nullptr;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

TEST_F(GoalPreview, ShowsTheBubblesTheWallAndTheArchInTheirColours) {
    // From the side of the run, so that the bubbles do not hide one another.
    camera->transform().SetPosition({11, 15, -12});
    camera->transform().LookAt({0, 2, 30});
    for (int i = 0; i < 3; ++i) Frame(1.0f / 60);
    Capture(".png");

    // The row spaced the bubbles 6 apart from z = 10 (the goal at 50, the row 40 before it).
    EXPECT_NEAR(World("Splash/Red").z, 10, 1e-4f);
    EXPECT_NEAR(World("Splash/Violet").z, 40, 1e-4f);
    struct Case {
        const char* what;
        Vector3 at;
        bool (*looks)(Rgb);
    } cases[] = {
        {"the red bubble", World("Splash/Red"),
         [](Rgb p) { return p.r > p.g + 60 && p.r > p.b + 40; }},
        {"the yellow bubble", World("Splash/Yellow"),
         [](Rgb p) { return p.r > p.b + 60 && p.g > p.b + 60; }},
        {"the blue bubble", World("Splash/Blue"), [](Rgb p) { return p.b > p.r + 40; }},
        {"the coral block", World("Blocks/Block22") + Vector3(0, 0, -1.2f),
         [](Rgb p) { return p.r > p.g + 50 && p.r > p.b + 60; }},
        {"the cream block", World("Blocks/Block21") + Vector3(0, 0, -1.2f),
         [](Rgb p) { return p.r > 180 && p.g > 160 && p.r >= p.b; }},
        {"the golden arch's crown", goal->transform().position() + Vector3(0, 9.0f, -0.5f),
         [](Rgb p) { return p.r > p.b + 50 && p.g > p.b + 20; }},
    };
    for (const Case& c : cases) {
        Rgb p = At(c.at);
        EXPECT_TRUE(c.looks(p)) << c.what << ": " << p.r << " " << p.g << " " << p.b;
    }
}

// A ball tagged as a body part, fired along the course at the wall's middle column.
TEST_F(GoalPreview, ABallFlungThroughSplashesTheBubblesAndShattersTheWall) {
    Time::fixedDeltaTime = 0.02f;
    SphereCollider* ball = MakePart({0, 1.5f, 4}, {0, 0, 45});
    ball->gameObject().GetComponent<Rigidbody>()->useGravity = false;
    ball->radius = 0.6f;
    Ref<GameObject> middle(&goal->transform().Find("Blocks/Block01")->gameObject());
    Ref<GameObject> red(&goal->transform().Find("Splash/Red")->gameObject());
    Ref<GameObject> violet(&goal->transform().Find("Splash/Violet")->gameObject());
    ASSERT_TRUE(middle && red && violet);

    // 45 units a second from z = 4: the third bubble (z = 22) at 0.36 s, the last at 0.76 s and
    // the wall (z = 43.8) at 0.84 s.
    int frames = 0;
    auto until = [&](float seconds) {
        for (; frames < int(seconds * 50 + 0.5f); ++frames) {
            Vector3 chase{0, ball->transform().position().y,
                          std::min(ball->transform().position().z, 40.0f)};
            camera->transform().SetPosition(chase + Vector3(-6, 6, -12));
            camera->transform().LookAt(chase + Vector3(0, 1, 8));
            Frame(0.02f);
        }
    };
    until(0.46f);
    Capture("-splash.png");
    until(1.0f);
    // From beyond the arch, a moment after the crash: the pieces come out of the wall.
    camera->transform().SetPosition({10, 9, 66});
    camera->transform().LookAt({0, 1.5f, 47});
    Frame(0.02f);
    Capture("-break.png");

    EXPECT_FALSE(red) << "burst";
    EXPECT_FALSE(violet) << "burst";
    EXPECT_FALSE(middle) << "shattered";
    EXPECT_TRUE(goal->transform().Find("Blocks/Block21")) << "the block above stays";
    int pieces = 0;
    for (Rigidbody* b :
         goal->transform().Find("Blocks")->gameObject().GetComponentsInChildren<Rigidbody>())
        if (b->GetComponent<MeshCollider>()) ++pieces;
    EXPECT_GE(pieces, 64) << "the middle block's";
    int splashes = int(root->GetComponentsInChildren<EffectFollowPlayer>().size());
    EXPECT_GE(splashes, 1) << "the latest splashes still play";
}

}  // namespace
