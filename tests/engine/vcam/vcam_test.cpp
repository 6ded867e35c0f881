// Virtual cameras: follow and aim damping, the brain's choice, blends and hand-back, shakes, and
// frame-rate independence of the whole camera path.

#include "engine/vcam/vcam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/assets/template.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tests/support/expect_near.h"

namespace wm {
namespace {

using test::ExpectNear;

constexpr float kLn100 = 4.6051702f;

/// Runs a function in Update, as game code moving targets and switching cameras would.
class Script final : public Component {
public:
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) onUpdate();
    }
};

class Vcam : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();  // 540 x 960
    }

    Transform* MakeTarget(Vector3 at) {
        Transform& t = scene.CreateGameObject("target")->transform();
        t.SetPosition(at);
        return &t;
    }
    CameraBrain* MakeBrain(float blendTime = 0) {
        GameObject* go = scene.CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        camera = go->AddComponent<Camera>();
        CameraBrain* b = go->AddComponent<CameraBrain>();
        b->defaultBlendTime = blendTime;
        return b;
    }
    /// A still camera: no body, no composer.
    VirtualCamera* MakeStill(const char* name, Vector3 at, int priority = 10, bool active = true) {
        GameObject* go = scene.CreateGameObject(name);
        go->SetActive(active);
        go->transform().SetPosition(at);
        VirtualCamera* c = go->AddComponent<VirtualCamera>();
        c->priority = priority;
        return c;
    }
    VirtualCamera* MakeFollow(Transform* target, Vector3 offset, Vector3 damping) {
        GameObject* go = scene.CreateGameObject("follow");
        VirtualCamera* c = go->AddComponent<VirtualCamera>();
        c->follow = target;
        FollowBody* body = go->AddComponent<FollowBody>();
        body->followOffset = offset;
        body->xDamping = damping.x;
        body->yDamping = damping.y;
        body->zDamping = damping.z;
        return c;
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
    Vector3 ViewportOf(Vector3 world) const { return camera->WorldToViewportPoint(world); }

    Scene scene;
    Camera* camera = nullptr;
};

// ---- follow body ----

TEST_F(Vcam, FollowGapShrinksToOnePercentEveryDampingPeriod) {
    // x damps over 1/3 s, y is rigid, z damps over 1 s; each axis on its own, at any frame rate.
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        Time::Reset();
        Scene s;
        Transform& target = s.CreateGameObject("target")->transform();
        GameObject* go = s.CreateGameObject("cam");
        VirtualCamera* cam = go->AddComponent<VirtualCamera>();
        cam->follow = &target;
        FollowBody* body = go->AddComponent<FollowBody>();
        body->followOffset = {0, 2, -8};
        body->xDamping = 1 / 3.0f;
        body->yDamping = 0;
        body->zDamping = 1;
        float dt = 1 / fps;
        s.Frame(dt);
        ExpectNear(cam->State().position, {0, 2, -8}, 1e-5f);  // placed at once when it starts

        target.SetPosition({10, 10, 10});
        s.Frame(dt);
        Vector3 goal(10, 12, 2);
        Vector3 gap0 = goal - cam->State().position;
        EXPECT_NEAR(gap0.y, 0, 1e-5);
        auto gapAfter = [&](float seconds) {
            for (int i = 0, n = int(std::lround(seconds * fps)); i < n; ++i) s.Frame(dt);
            return goal - cam->State().position;
        };
        Vector3 g = gapAfter(1 / 6.0f);  // half of x's damping: 10 % left on x
        EXPECT_NEAR(g.x / gap0.x, 0.1f, 1e-4f);
        g = gapAfter(1 / 6.0f);  // a whole x period: 1 %
        EXPECT_NEAR(g.x / gap0.x, 0.01f, 1e-5f);
        g = gapAfter(2 / 3.0f);  // a whole z period since the jump
        EXPECT_NEAR(g.z / gap0.z, 0.01f, 1e-4f);
        EXPECT_NEAR(g.y, 0, 1e-5);
        EXPECT_EQ(go->transform().position(), cam->State().position) << "settles its transform";
    }
}

TEST_F(Vcam, FollowLagsAMovingTargetBySpeedTimesDampingOverLn100) {
    // dx/dt = k (goal - x) with k = ln 100 / d settles at a lag of v / k behind a steady goal.
    for (float fps : {30.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        Time::Reset();
        Scene s;
        Transform& target = s.CreateGameObject("target")->transform();
        GameObject* go = s.CreateGameObject("cam");
        VirtualCamera* cam = go->AddComponent<VirtualCamera>();
        cam->follow = &target;
        FollowBody* body = go->AddComponent<FollowBody>();
        body->followOffset = {0, 0, -5};
        body->xDamping = body->yDamping = 0;
        body->zDamping = 0.5f;
        float dt = 1 / fps;
        for (int i = 1; i <= int(5 * fps); ++i) {
            target.SetPosition({0, 0, 6 * i * dt});
            s.Frame(dt);
        }
        float lag = target.position().z - 5 - cam->State().position.z;
        EXPECT_NEAR(lag, 6 * 0.5f / kLn100, 2e-4f);  // 0.6514
    }
}

TEST_F(Vcam, WithoutBodyOrTargetTheCameraStaysWhereItsTransformIs) {
    MakeBrain();
    VirtualCamera* still = MakeStill("still", {1, 2, 3});
    Frames(1, 0.02f);
    ExpectNear(camera->transform().position(), {1, 2, 3}, 1e-3f);
    still->transform().SetPosition({4, 5, 6});  // the game moves a freeze camera into place
    Frames(1, 0.02f);
    ExpectNear(camera->transform().position(), {4, 5, 6}, 1e-3f);
    // A body without a follow target is the same as none.
    still->gameObject().AddComponent<FollowBody>();
    Frames(1, 0.02f);
    ExpectNear(camera->transform().position(), {4, 5, 6}, 1e-3f);
}

TEST_F(Vcam, AReactivatedCameraStartsWhereItWantsToBeUnlessItWasJustBlendingOut) {
    CameraBrain* brain = MakeBrain(1);
    Transform* target = MakeTarget({0, 0, 0});
    MakeFollow(target, {0, 0, -10}, {0, 0, 0});
    VirtualCamera* slow = MakeFollow(target, {0, 5, -10}, {1, 1, 1});
    slow->priority = 20;
    Frames(1, 0.1f);
    slow->gameObject().SetActive(false);
    Frames(20, 0.1f);  // long off: its damping history is stale
    target->SetPosition({0, 0, 50});
    slow->gameObject().SetActive(true);
    Frames(1, 0.1f);
    ExpectNear(slow->State().position, {0, 5, 40}, 1e-3f);
    // Off and straight back on while blending out: it carries on damping, no jump.
    slow->gameObject().SetActive(false);
    Frames(1, 0.1f);
    target->SetPosition({0, 0, 60});
    slow->gameObject().SetActive(true);
    Frames(1, 0.1f);
    // 10 units in 0.1 s at 1 s for 99 %: 10 * (1 - e^-0.4605) / 0.4605 = 8.014 still to go.
    EXPECT_NEAR(slow->State().position.z, 50 - 8.014f, 1e-3f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), slow);
}

// ---- aim composer ----

TEST_F(Vcam, ComposerPutsTheTargetAtItsScreenPosition) {
    struct Case {
        Vector3 cameraAt, targetAt;
        Vector2 screen;
    } cases[] = {
        {{0, 3, -10}, {0, 0, 0}, {0.5f, 0.5f}},
        {{0, 3, -10}, {0, 0, 0}, {0.5f, 0.4f}},
        {{2, 8, -6}, {-3, 1, 4}, {0.3f, 0.7f}},
        {{0, 0, 0}, {5, -4, -5}, {0.8f, 0.25f}},  // behind and below
    };
    MakeBrain();
    Transform* target = MakeTarget({0, 0, 0});
    VirtualCamera* cam = MakeStill("cam", {0, 0, 0});
    cam->lookAt = target;
    cam->fieldOfView = 50;
    AimComposer* aim = cam->gameObject().AddComponent<AimComposer>();
    aim->horizontalDamping = aim->verticalDamping = 0;
    for (const Case& c : cases) {
        cam->transform().SetPosition(c.cameraAt);
        target->SetPosition(c.targetAt);
        aim->screenPosition = c.screen;
        Frames(1, 0.02f);
        Vector3 v = ViewportOf(c.targetAt);
        EXPECT_NEAR(v.x, c.screen.x, 1e-4);
        EXPECT_NEAR(v.y, c.screen.y, 1e-4);
        EXPECT_GT(v.z, 0) << "in front";
        float roll = Quat::ToEuler(camera->transform().rotation()).z;
        EXPECT_NEAR(Mathf::DeltaAngle(0, roll), 0, 1e-3) << "no roll";
        EXPECT_EQ(camera->fieldOfView, 50);
    }
}

// A lens made for 9:16 on screens from 9:21 to landscape: the screen shows at least the 9:16 view
// (its width kept on a taller screen, its height on a wider one), and the composer still puts
// the target exactly at its screen position, as the picture is drawn with the fitted lens.
TEST_F(Vcam, LensMadeForOneShapeShowsItsWholeViewAtEveryShape) {
    const double tanV916 = std::tan(55 * M_PI / 360), tanH916 = tanV916 * 9 / 16;
    struct Case {
        int w, h;
        bool keepsWidth;  // else the height of view
    } cases[] = {{540, 960, true},   {450, 975, true},   {1080, 2520, true}, {1080, 2400, true},
                 {768, 1024, false}, {1000, 600, false}, {2400, 1080, false}};
    MakeBrain();
    Transform* target = MakeTarget({1, -2, 12});
    VirtualCamera* cam = MakeStill("cam", {0, 3, -4});
    cam->lookAt = target;
    cam->fieldOfView = 55;
    cam->referenceAspect = 9.0f / 16;
    AimComposer* aim = cam->gameObject().AddComponent<AimComposer>();
    aim->horizontalDamping = aim->verticalDamping = 0;
    aim->screenPosition = {0.5f, 0.3f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen::SetPlatformFacts(c.w, c.h, 160, {c.w, c.h, {60, 1}});
        Frames(1, 0.02f);
        double aspect = double(c.w) / c.h;
        double tanV = std::tan(camera->fieldOfView * M_PI / 360), tanH = tanV * aspect;
        EXPECT_NEAR(c.keepsWidth ? tanH : tanV, c.keepsWidth ? tanH916 : tanV916, 1e-5);
        EXPECT_GE(tanH, tanH916 - 1e-6);
        EXPECT_GE(tanV, tanV916 - 1e-6);
        EXPECT_NEAR(cam->State().fieldOfView, camera->fieldOfView, 1e-6);
        Vector3 v = ViewportOf(target->position());
        EXPECT_NEAR(v.x, 0.5f, 1e-4);
        EXPECT_NEAR(v.y, 0.3f, 1e-4);
    }
    // Without a reference the lens holds at every shape.
    cam->referenceAspect = 0;
    Frames(1, 0.02f);
    Screen::SetPlatformFacts(450, 975, 160, {450, 975, {60, 1}});
    Frames(1, 0.02f);
    EXPECT_EQ(camera->fieldOfView, 55);
    Screen::Reset();
}

TEST_F(Vcam, ComposerTurnsWithItsDampingAndKeepsTheTargetInTheSoftZone) {
    MakeBrain();
    Transform* target = MakeTarget({0, 0, 10});
    VirtualCamera* cam = MakeStill("cam", {0, 0, 0});
    cam->lookAt = target;
    AimComposer* aim = cam->gameObject().AddComponent<AimComposer>();
    aim->horizontalDamping = 0.5f;
    aim->verticalDamping = 0.2f;
    aim->softZone = {2, 2};
    Frames(1, 0.01f);
    // The target steps to 30 degrees right and 20 degrees up.
    float yawGoal = 30, pitchGoal = -20;
    target->SetPosition(Quat::Euler(pitchGoal, yawGoal, 0) * Vector3(0, 0, 10));
    Frames(1, 0.01f);
    auto gaps = [&] {
        Vector3 e = Quat::ToEuler(camera->transform().rotation());
        return Vector2(Mathf::DeltaAngle(e.y, yawGoal), Mathf::DeltaAngle(e.x, pitchGoal));
    };
    Vector2 g0 = gaps();
    Frames(20, 0.01f);  // a whole vertical period
    EXPECT_NEAR(gaps().y / g0.y, 0.01f, 2e-4f);
    Frames(30, 0.01f);  // a whole horizontal period
    EXPECT_NEAR(gaps().x / g0.x, 0.01f, 2e-4f);

    // Very slow turning still holds the target at the soft zone's edge, 0.4 right of the screen
    // position (0.8 of the half-width, whose tangent is tan 30 * 540 / 960), then lets it drift
    // back in at the damping's pace: two frames of 0.01 s at 20 s for 99 %.
    aim->horizontalDamping = aim->verticalDamping = 0;
    target->SetPosition({0, 0, 10});
    Frames(1, 0.01f);
    aim->horizontalDamping = aim->verticalDamping = 20;
    aim->softZone = {0.8f, 0.8f};
    target->SetPosition(Quat::Euler(0, 100, 0) * Vector3(0, 0, 10));
    Frames(3, 0.01f);
    Vector3 v = ViewportOf(target->position());
    double tanH = std::tan(M_PI / 6) * 540 / 960;
    double edge = std::atan(0.8 * tanH) * std::exp(-2 * kLn100 * 0.01 / 20);
    EXPECT_NEAR(v.x, 0.5 + std::tan(edge) / (2 * tanH), 1e-4);  // 0.8981
    EXPECT_NEAR(v.y, 0.5f, 1e-3f);
}

// ---- the brain's choice ----

TEST_F(Vcam, BrainShowsTheHighestPriorityThenTheMostRecentlyActivated) {
    CameraBrain* brain = MakeBrain();
    VirtualCamera* a = MakeStill("a", {1, 0, 0}, 10);
    VirtualCamera* b = MakeStill("b", {2, 0, 0}, 10, false);
    VirtualCamera* c = MakeStill("c", {3, 0, 0}, 5, false);
    auto shows = [&](VirtualCamera* expected) {
        Frames(1, 0.02f);
        EXPECT_EQ(brain->ActiveVirtualCamera(), expected);
        EXPECT_EQ(camera->transform().position(), expected->transform().position());
    };
    shows(a);
    b->gameObject().SetActive(true);  // equal priority, activated later
    shows(b);
    c->gameObject().SetActive(true);  // lower priority, even though newest
    shows(b);
    a->gameObject().SetActive(false);
    a->gameObject().SetActive(true);  // re-activation makes it the newest again
    shows(a);
    c->priority = 11;  // priority read every frame
    shows(c);
    c->SetEnabled(false);  // disabling the component counts as deactivating
    shows(a);
}

TEST_F(Vcam, DisablingTheShownCameraReturnsToTheOneShownBefore) {
    CameraBrain* brain = MakeBrain();
    VirtualCamera* main = MakeStill("main", {0, 0, 0});
    VirtualCamera* up = MakeStill("up", {0, 5, 0}, 10, false);
    VirtualCamera* down = MakeStill("down", {0, -5, 0}, 10, false);
    Frames(1, 0.02f);
    up->gameObject().SetActive(true);
    Frames(1, 0.02f);
    down->gameObject().SetActive(true);
    Frames(1, 0.02f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), down);
    down->gameObject().SetActive(false);
    Frames(1, 0.02f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), up);
    // Disabling a camera that is not shown changes nothing.
    main->gameObject().SetActive(false);
    Frames(1, 0.02f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), up);
    main->gameObject().SetActive(true);
    up->gameObject().SetActive(false);
    Frames(1, 0.02f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), main);
}

TEST_F(Vcam, WithNoActiveCameraTheRenderingCameraStaysAndANewRigIsCutTo) {
    CameraBrain* brain = MakeBrain(3);
    GameObject* rig = scene.CreateGameObject("rig");
    VirtualCamera* a = MakeStill("a", {0, 0, 0});
    VirtualCamera* b = MakeStill("b", {4, 0, 0});
    a->transform().SetParent(&rig->transform());
    b->transform().SetParent(&rig->transform());
    Frames(1, 0.1f);
    b->gameObject().SetActive(false);
    Frames(5, 0.1f);  // blending back towards a
    Vector3 held = camera->transform().position();
    a->gameObject().SetActive(false);  // every camera off
    b->gameObject().SetActive(false);
    Frames(3, 0.1f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), nullptr);
    EXPECT_EQ(camera->transform().position(), held);
    // The next level destroys the rig and brings its own: the view jumps there, no 3 s swoop.
    scene.Destroy(rig);
    Frames(1, 0.1f);
    VirtualCamera* next = MakeStill("next", {0, 0, 100});
    Frames(1, 0.1f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), next);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(camera->transform().position(), {0, 0, 100}, 1e-3f);
}

// ---- blends ----

TEST_F(Vcam, BlendsEaseOverTheDefaultBlendTimeReadAtEachSwitch) {
    CameraBrain* brain = MakeBrain();
    VirtualCamera* a = MakeStill("a", {0, 0, 0});
    VirtualCamera* b = MakeStill("b", {10, 0, 0}, 10, false);
    a->fieldOfView = 40;
    b->fieldOfView = 60;
    Frames(1, 0.05f);
    brain->defaultBlendTime = 2;  // set just before the switch, as the game does
    b->gameObject().SetActive(true);
    // Ease in and out, w = 3u^2 - 2u^3 at u = elapsed / 2; the switch frame is elapsed 0.
    struct Sample {
        int frame;
        float x, fov;
    } samples[] = {
        {0, 0, 40}, {10, 1.5625f, 43.125f}, {20, 5, 50}, {30, 8.4375f, 56.875f}, {40, 10, 60}};
    int frame = 0;
    for (const Sample& s : samples) {
        Frames(s.frame - frame + 1, 0.05f);
        frame = s.frame + 1;
        SCOPED_TRACE(s.frame);
        EXPECT_NEAR(camera->transform().position().x, s.x, 1e-3f);
        EXPECT_NEAR(camera->fieldOfView, s.fov, 1e-3f);
        EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    }
    EXPECT_FALSE(brain->IsBlending());

    brain->defaultBlendTime = 0.5f;
    brain->defaultBlendCurve = CameraBlendCurve::Linear;
    b->gameObject().SetActive(false);
    Frames(6, 0.05f);  // 0.25 s into the way back
    EXPECT_NEAR(camera->transform().position().x, 5, 1e-3f);
    EXPECT_TRUE(brain->IsBlending());
    Frames(5, 0.05f);
    EXPECT_NEAR(camera->transform().position().x, 0, 1e-4f);
    EXPECT_FALSE(brain->IsBlending());
}

TEST_F(Vcam, SwitchingMidBlendCarriesOnFromTheCurrentView) {
    CameraBrain* brain = MakeBrain(1);
    MakeStill("a", {0, 0, 0});
    VirtualCamera* b = MakeStill("b", {10, 0, 0}, 10, false);
    VirtualCamera* c = MakeStill("c", {0, 10, 0}, 10, false);
    Frames(1, 0.02f);
    b->gameObject().SetActive(true);
    Vector3 last = camera->transform().position();
    float worstStep = 0;
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Frames(1, 0.02f);
            Vector3 p = camera->transform().position();
            worstStep = std::max(worstStep, Vec3::Distance(p, last));
            last = p;
        }
    };
    run(25);
    c->gameObject().SetActive(true);  // takes over halfway to b
    run(10);
    b->gameObject().SetActive(false);  // b gone while still blending out
    run(10);
    c->gameObject().SetActive(false);  // and back to a
    run(60);
    // The fastest an ease-in-out blend moves over 10 units in 1 s is 15 units/s: 0.3 a frame.
    EXPECT_LT(worstStep, 0.9f) << "no jump at any switch";
    ExpectNear(last, {0, 0, 0}, 1e-4f);
    EXPECT_FALSE(brain->IsBlending());
}

TEST_F(Vcam, ABlendingOutCameraKeepsFollowingItsTarget) {
    CameraBrain* brain = MakeBrain(1);
    brain->defaultBlendCurve = CameraBlendCurve::Linear;
    Transform* target = MakeTarget({0, 0, 0});
    VirtualCamera* main = MakeFollow(target, {0, 0, -10}, {0, 0, 0});
    VirtualCamera* up = MakeFollow(target, {0, 10, -10}, {0, 0, 0});
    up->gameObject().SetActive(false);
    up->priority = 20;
    Frames(1, 0.1f);
    up->gameObject().SetActive(true);
    Frames(11, 0.1f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), up);
    up->gameObject().SetActive(false);
    for (int i = 0; i <= 5; ++i) {
        target->SetPosition({0, 0, float(i)});
        Frames(1, 0.1f);
    }
    // Halfway back, both ends at the target's current depth.
    ExpectNear(camera->transform().position(), {0, 5, -5}, 1e-3f);
    EXPECT_EQ(brain->ActiveVirtualCamera(), main);
}

// ---- impulses ----

TEST_F(Vcam, AnImpulseShakesListeningCamerasAndSettles) {
    MakeBrain();
    VirtualCamera* listening = MakeStill("listening", {0, 0, 0});
    listening->gameObject().AddComponent<CameraImpulseListener>()->gain = 0.5f;
    VirtualCamera* deaf = MakeStill("deaf", {0, 0, 0}, 5);
    CameraImpulseSource* source =
        scene.CreateGameObject("effects")->AddComponent<CameraImpulseSource>();
    source->impulse = {0, 2, 0};
    source->frequency = 10;
    source->duration = 1;
    source->SetEnabled(false);  // a disabled source still emits on request
    const float dt = 0.025f;    // a quarter of the shake's period
    Frames(4, dt);
    source->GenerateImpulse();
    // First crest a quarter period later: 2 * 0.5 * (1 - 0.025)^2.
    Frames(1, dt);
    EXPECT_NEAR(camera->transform().position().y, 0.950625f, 1e-4f);
    EXPECT_EQ(listening->transform().position(), Vector3(0)) << "the transform stays settled";
    EXPECT_EQ(deaf->State().position, Vector3(0));
    // Trough half a period on: -(1 - 0.075)^2.
    Frames(2, dt);
    EXPECT_NEAR(camera->transform().position().y, -0.855625f, 1e-4f);
    // A second impulse adds to the first; both are over one second after their start.
    source->GenerateImpulse({1, 0, 0});
    Frames(1, dt);
    EXPECT_NEAR(camera->transform().position().x, 0.5f * 0.950625f, 1e-4f);
    EXPECT_EQ(scene.GetSubsystem<VirtualCameraSystem>().runningImpulseCount(), 2u);
    Frames(40, dt);
    EXPECT_EQ(camera->transform().position(), Vector3(0));
    EXPECT_EQ(scene.GetSubsystem<VirtualCameraSystem>().runningImpulseCount(), 0u);
}

// ---- frame-rate independence ----

struct PathSample {
    Vector3 position, forward, target;
};

/// A course with a chase camera and an aim, a look-up camera that takes over for 1.5 s with a
/// blend, and a shake, sampled every 1/6 s.
std::vector<PathSample> FlyCourse(float fps) {
    Time::Reset();
    Scene scene;
    GameObject* camObject = scene.CreateGameObject("Main Camera");
    camObject->AddComponent<Camera>();
    CameraBrain* brain = camObject->AddComponent<CameraBrain>();
    brain->defaultBlendTime = 1;
    Transform& target = scene.CreateGameObject("target")->transform();
    auto makeCam = [&](Vector3 offset, Vector2 screen) {
        GameObject* go = scene.CreateGameObject("cam");
        VirtualCamera* cam = go->AddComponent<VirtualCamera>();
        cam->follow = cam->lookAt = &target;
        FollowBody* body = go->AddComponent<FollowBody>();
        body->followOffset = offset;
        body->xDamping = 0.4f;
        body->yDamping = 0.3f;
        body->zDamping = 0.8f;
        AimComposer* aim = go->AddComponent<AimComposer>();
        aim->horizontalDamping = 0.6f;
        aim->verticalDamping = 0.5f;
        aim->screenPosition = screen;
        go->AddComponent<CameraImpulseListener>();
        return cam;
    };
    makeCam({0, 3, -10}, {0.5f, 0.4f});
    VirtualCamera* lookUp = makeCam({2, 1, -8}, {0.5f, 0.6f});
    lookUp->gameObject().SetActive(false);
    CameraImpulseSource* shake = scene.CreateGameObject("fx")->AddComponent<CameraImpulseSource>();
    shake->impulse = {0.3f, 0.5f, 0};
    shake->frequency = 4;
    shake->duration = 1;

    auto path = [](double t) {
        return Vector3(float(3 * std::sin(1.3 * t)), float(2 * std::sin(0.7 * t) + 0.5 * t),
                       float(8 * t + t * t));
    };
    bool upOn = false, upOff = false, shaken = false;
    auto* script = scene.CreateGameObject("game")->AddComponent<Script>();
    script->onUpdate = [&] {
        double t = Time::timeAsDouble;
        target.SetPosition(path(t));
        if (!upOn && t >= 1 - 1e-4) upOn = true, lookUp->gameObject().SetActive(true);
        if (!shaken && t >= 1.5 - 1e-4) shaken = true, shake->GenerateImpulse();
        if (!upOff && t >= 2.5 - 1e-4) upOff = true, lookUp->gameObject().SetActive(false);
    };

    // A first frame of no length starts every run at time 0, where the cameras snap into place.
    scene.Frame(0);
    std::vector<PathSample> out;
    int perSample = int(std::lround(fps / 6));
    for (int i = 1; i <= int(std::lround(4 * fps)); ++i) {
        scene.Frame(1 / fps);
        if (i % perSample == 0)
            out.push_back({camObject->transform().position(), camObject->transform().forward(),
                           target.position()});
    }
    return out;
}

TEST(VcamFrameRate, SameMotionGivesTheSameCameraPathAt30_60And144Fps) {
    Screen::Reset();
    std::vector<PathSample> reference = FlyCourse(144);
    ASSERT_EQ(reference.size(), 24u);
    for (float fps : {30.0f, 60.0f}) {
        std::vector<PathSample> path = FlyCourse(fps);
        ASSERT_EQ(path.size(), reference.size());
        for (size_t i = 0; i < path.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << fps << " fps, sample " << i);
            const PathSample &p = path[i], &r = reference[i];
            float viewDistance = Vec3::Distance(r.position, r.target);
            EXPECT_LE(Vec3::Distance(p.position, r.position), 0.01f * viewDistance);
            EXPECT_LE(Vec3::Distance(p.forward, r.forward), 0.01f);
        }
    }
}

// ---- templates ----

TEST(VcamTemplates, CamerasBrainAndImpulsesLoadTheirSceneSetFields) {
    RegisterVcamTypes();
    std::string error;
    auto t = Template::Parse(R"({"name": "Rig", "children": [
        {"name": "Target"},
        {"name": "Cam0", "components": [
            {"type": "VirtualCamera", "fields": {"priority": 12, "follow": {"ref": "../Target"},
                "lookAt": {"ref": "../Target"}, "fieldOfView": 45}},
            {"type": "FollowBody", "fields": {"followOffset": [0, 4, -9], "xDamping": 0.05,
                "yDamping": 0.15, "zDamping": 0.2}},
            {"type": "AimComposer", "fields": {"horizontalDamping": 20, "verticalDamping": 15,
                "screenPosition": [0.5, 0.45], "softZone": [0.6, 0.7]}},
            {"type": "CameraImpulseListener", "fields": {"gain": 0.8}}]},
        {"name": "Brain", "components": [
            {"type": "CameraBrain", "fields": {"defaultBlendTime": 3, "defaultBlendCurve": 4}},
            {"type": "CameraImpulseSource", "fields": {"impulse": [0, 0.5, 0], "frequency": 9,
                "duration": 0.7}}]}]})",
                             "Prefabs/Rig.prefab.json", error);
    ASSERT_TRUE(t) << error;
    Time::Reset();
    Scene scene;
    GameObject* rig = Instantiate(*t);
    ASSERT_TRUE(rig);
    GameObject* cam0 =
        rig->transform().Find("Cam0") ? &rig->transform().Find("Cam0")->gameObject() : nullptr;
    ASSERT_TRUE(cam0);
    auto* cam = cam0->GetComponent<VirtualCamera>();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->priority, 12);
    EXPECT_EQ(cam->follow.Get(), rig->transform().Find("Target"));
    EXPECT_EQ(cam->lookAt.Get(), rig->transform().Find("Target"));
    EXPECT_EQ(cam->fieldOfView, 45);
    auto* body = cam0->GetComponent<FollowBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->followOffset, Vector3(0, 4, -9));
    EXPECT_FLOAT_EQ(body->xDamping, 0.05f);
    EXPECT_FLOAT_EQ(body->yDamping, 0.15f);
    EXPECT_FLOAT_EQ(body->zDamping, 0.2f);
    auto* aim = cam0->GetComponent<AimComposer>();
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->horizontalDamping, 20);
    EXPECT_EQ(aim->verticalDamping, 15);
    EXPECT_EQ(aim->screenPosition, Vector2(0.5f, 0.45f));
    EXPECT_EQ(aim->softZone, Vector2(0.6f, 0.7f));
    EXPECT_FLOAT_EQ(cam0->GetComponent<CameraImpulseListener>()->gain, 0.8f);
    GameObject& brainObject = rig->transform().Find("Brain")->gameObject();
    auto* brain = brainObject.GetComponent<CameraBrain>();
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->defaultBlendTime, 3);
    EXPECT_EQ(brain->defaultBlendCurve, CameraBlendCurve::Linear);
    auto* source = brainObject.GetComponent<CameraImpulseSource>();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->impulse, Vector3(0, 0.5f, 0));
    EXPECT_EQ(source->frequency, 9);
    EXPECT_FLOAT_EQ(source->duration, 0.7f);
}

}  // namespace
}  // namespace wm
