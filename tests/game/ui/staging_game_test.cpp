// What the shipped game scene stages over the course, seen through its camera: the tutorial hand
// of both hints, and the demo cursors that only a recording switches on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ui/cursor.h"
#include "game/ui/finger_cursor.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;
using K = InputEvent::Kind;

// Takes a point counted from the bottom-left and turns it into the event's top-left count: y = 0
// becomes row height - 1, the lowest one. It only queues the event, so a test has to step frames
// afterwards before it can look for an effect.
void Mouse(K kind, Vector2 bottomLeft) {
    InputEvent e;
    e.kind = kind;
    e.position = {bottomLeft.x, float(Screen::height() - 1) - bottomLeft.y};
    Input::QueueEvent(e);
}

// The helpers below read `hand`, which `Start` fills in, so a test calls `Start` before any of
// them.
class StagingInGame : public GameScene {
protected:
    // The ASSERT macros return from the function they stand in and so need it to be void; that is
    // why the hand is passed on through a member and not as a result.
    void Start(int moveTutorial = 0) {
        scene->GetSubsystem<InputSystem>();
        StoreGroups(6, 0, 0, moveTutorial);
        ASSERT_TRUE(LoadScene());
        Frames(3);
        ASSERT_TRUE(CurrentLevel());
        SceneSetting* staging = main->sceneSetting.Get();
        ASSERT_TRUE(staging);
        hand = staging->tutorialHand.Get();
        ASSERT_TRUE(hand) << "the scene hands the staging its hand";
    }

    /// Where a player sees the hand: its centre in the camera's viewport and its height as a
    /// share of the screen's.
    struct Seen {
        Vector3 centre;
        float height = 0;
    };
    // Projects the two ends of the sprite, half its height either way along the hand's own up
    // axis, and takes the difference of their viewport y. Scale, tilt and distance from the camera
    // therefore all count in the height. The sprite must be set: `ExpectSeen` asserts that before
    // it calls this.
    Seen Project() const {
        Camera* camera = Camera::main();
        EXPECT_TRUE(camera);
        auto* sprite = hand->GetComponent<SpriteRenderer>();
        const Transform& t = hand->transform();
        // Pixels over pixels per unit gives local units: a sprite 256 high at 100 per unit is 2.56
        // tall, so 1.28 here, before the scale is applied.
        float halfHeight = float(sprite->sprite->height) / sprite->pixelsPerUnit * 0.5f;
        Vector3 up = t.up() * halfHeight * t.lossyScale().y;
        Seen s;
        s.centre = camera->WorldToViewportPoint(t.position());
        s.height = camera->WorldToViewportPoint(t.position() + up).y -
                   camera->WorldToViewportPoint(t.position() - up).y;
        return s;
    }
    void ExpectSeen(const std::string& hint) {
        SCOPED_TRACE(hint);
        ASSERT_TRUE(hand->activeInHierarchy());
        auto* sprite = hand->GetComponent<SpriteRenderer>();
        ASSERT_TRUE(sprite && sprite->sprite);
        EXPECT_GT(sprite->color.a, 0.9f);
        Camera* camera = Camera::main();
        ASSERT_TRUE(camera);
        Seen s = Project();
        EXPECT_GT(s.centre.x, 0.1f);
        EXPECT_LT(s.centre.x, 0.9f);
        EXPECT_GT(s.centre.y, 0.1f) << "above the banner's row";
        EXPECT_LT(s.centre.y, 0.9f);
        // x and y alone don't prove that the hand is visible, since a point behind the camera can
        // also project into the 0 to 1 range.
        EXPECT_GT(s.centre.z, camera->nearClipPlane) << "ahead of the camera";
        EXPECT_GT(s.height, 0.07f) << "a finger's size";
        EXPECT_LT(s.height, 0.14f);
        // Nothing solid between the camera and the hand, and no other sprite drawn over it.
        Vector3 eye = camera->transform().position();
        Vector3 to = hand->transform().position() - eye;
        RaycastHit hit;
        // The ray ends at the hand's own position, so a collider behind the hand doesn't count as
        // hiding it.
        EXPECT_FALSE(Physics::Raycast(eye, Vec3::Normalized(to), hit, glm::length(to)))
            << "hidden behind " << (hit.collider ? hit.collider->gameObject().name : "?");
        for (Renderer* r : main->GetComponentsInChildren<Renderer>(true)) {
            if (r != sprite) {
                // An equal order fails too, as it would leave open which of the two is drawn on
                // top.
                EXPECT_GT(sprite->sortingOrder, r->sortingOrder) << r->gameObject().name;
            }
        }
    }
    /// The least and the greatest scale of the hand over `seconds`.
    std::pair<float, float> ScaleRange(float seconds) {
        // Seeded beyond any real scale, so that the first sample replaces both.
        float lo = 1e9f, hi = -1e9f;
        for (float t = 0; t < seconds; t += kDt) {
            Frames(1);
            float s = hand->transform().localScale().x;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        return {lo, hi};
    }

    // Not owned: it belongs to the loaded scene, and each `Start` looks it up again.
    GameObject* hand = nullptr;
};

TEST_F(StagingInGame, BothHintsShowTheHandOnScreenInFrontAtAFingersSize) {
    Start(1);
    ExpectSeen("first touch");
    // The window has to be long enough to catch both the small and the nearly full scale of a tap.
    auto [lo, hi] = ScaleRange(1.3f);
    EXPECT_LT(lo, 0.9f) << "it taps";
    EXPECT_GT(hi, 0.98f);
    ExpectSeen("first touch, later in its tap");

    // The in-the-air hint, through the level as the player asks for it in flight; here while a
    // pull holds the hands on the ground, so that nothing takes the hint away meanwhile.
    Mouse(K::MouseDown, {270, 700});
    Frames(2);
    for (int i = 1; i <= 10; ++i) {
        // Ten steps of 30 pixels, a frame each, bring the pointer from y = 700 down to 400. No
        // release follows, so the pull stays held to the end of the test.
        Mouse(K::MouseMove, {270, 700 - 30.0f * float(i)});
        Frames(1);
    }
    SceneSetting* staging = main->sceneSetting.Get();
    // The hand has to be gone first; otherwise the check of the second hint could pass on what is
    // left of the first.
    ASSERT_TRUE(FramesUntil([&] { return !hand->activeSelf(); }, 100))
        << "a held pull hides the first-touch hint";
    CurrentLevel()->ShowMoveInTheAirTutorial();
    ASSERT_TRUE(staging->showingMoveInTheAirTutorial);
    // No frame is stepped after the call, so the hint must be in view at once.
    ExpectSeen("in the air");
    // Its swing runs 0.3 either way of the camera's centre line: both ends on screen too.
    Camera* camera = Camera::main();
    const Transform& parent = *hand->transform().parent();
    Vector3 at = hand->transform().localPosition();
    for (float x : {-0.3f, 0.3f}) {
        // The swing's ends are points in the parent's space: x is replaced while y and z stay the
        // hand's own.
        Vector3 end = camera->WorldToViewportPoint(parent.TransformPoint({x, at.y, at.z}));
        EXPECT_GT(end.x, 0.1f) << x;
        EXPECT_LT(end.x, 0.9f) << x;
        EXPECT_NEAR(end.y, Project().centre.y, 1e-3f) << x;
    }
    // The ends above are computed rather than watched, so this checks that a swing is really
    // running.
    EXPECT_TRUE(staging->handSwing().IsActive());
}

TEST_F(StagingInGame, DemoCursorsAreInTheSceneAndShowOnlyWhenSwitchedOn) {
    for (bool switchedOn : {false, true}) {
        SCOPED_TRACE(switchedOn ? "switched on, as --cursor does" : "as shipped");
        // The fixture is already set up when the body begins; rebuilding it gives each pass a
        // fresh scene, and the last one is left to the usual tear-down.
        TearDown();
        SetUp();
        std::shared_ptr<Filmor::SettingData> held;
        // Switched on before `Start`, so that the scene loads with the setting in place, and held
        // until the pass ends.
        if (switchedOn) held = Filmor::SwitchOnDemoCursors();
        Start();
        std::vector<Filmor::Cursor*> cursors = main->GetComponentsInChildren<Filmor::Cursor>(true);
        std::vector<FingerCursor*> fingers = main->GetComponentsInChildren<FingerCursor>(true);
        ASSERT_EQ(cursors.size(), 1u);
        ASSERT_EQ(fingers.size(), 1u);
        Filmor::Cursor* cursor = cursors[0];
        FingerCursor* finger = fingers[0];
        ASSERT_TRUE(finger->_fingerRoot.Get());
        GameObject& fingerRoot = finger->_fingerRoot->gameObject();

        Mouse(K::MouseMove, {200, 300});
        Frames(1);
        Mouse(K::MouseDown, {200, 300});
        Frames(1);
        // The drag goes 60 across and 80 down, 100 pixels in all, so the tolerance of 0.5 below
        // clearly tells the cursor's place from the ring's.
        Mouse(K::MouseMove, {260, 220});
        Frames(2);
        if (!switchedOn) {
            EXPECT_FALSE(cursor->initialized()) << "builds nothing";
            EXPECT_FALSE(cursor->cursorObject());
            EXPECT_FALSE(fingerRoot.activeInHierarchy());
            Mouse(K::MouseUp, {260, 220});
            // The same key that brings up the finger in the other pass; press and release get a
            // frame each.
            Input::QueueEvent({.kind = K::KeyDown, .key = KeyCode::Space});
            Frames(1);
            Input::QueueEvent({.kind = K::KeyUp, .key = KeyCode::Space});
            Frames(1);
            EXPECT_FALSE(fingerRoot.activeInHierarchy()) << "nor does its key show it";
            continue;
        }
        ASSERT_TRUE(cursor->initialized());
        ASSERT_TRUE(cursor->cursorObject());
        EXPECT_TRUE(cursor->cursorObject()->activeInHierarchy());
        // The position is compared with the pointer's pixels directly, without a camera
        // projection.
        Vector3 at = cursor->cursorObject()->transform().position();
        EXPECT_NEAR(at.x, 260, 0.5f) << "follows the drag";
        EXPECT_NEAR(at.y, 220, 0.5f);
        ASSERT_TRUE(cursor->tappedEffectObject()) << "the press ring";
        EXPECT_TRUE(cursor->tappedEffectObject()->activeInHierarchy());
        Vector3 ring = cursor->tappedEffectObject()->transform().position();
        EXPECT_NEAR(ring.x, 200, 0.5f) << "stays where the press was";
        EXPECT_NEAR(ring.y, 300, 0.5f);
        EXPECT_GT(cursor->tappedEffectObject()->transform().localScale().x, 0);
        Mouse(K::MouseUp, {260, 220});
        Frames(1);

        EXPECT_FALSE(fingerRoot.activeInHierarchy()) << "the larger finger waits for its key";
        Input::QueueEvent({.kind = K::KeyDown, .key = KeyCode::Space});
        Frames(1);
        Input::QueueEvent({.kind = K::KeyUp, .key = KeyCode::Space});
        Frames(1);
        // The key is already up again, so the finger stays without being held.
        EXPECT_TRUE(fingerRoot.activeInHierarchy());
        // A new point, away from the earlier drag, shows that the finger follows the present
        // press.
        Mouse(K::MouseDown, {100, 150});
        Frames(1);
        EXPECT_TRUE(finger->_tapFinger->gameObject().activeInHierarchy());
        Vector3 f = fingerRoot.transform().position();
        EXPECT_NEAR(f.x, 100, 0.5f);
        EXPECT_NEAR(f.y, 150, 0.5f);
        Mouse(K::MouseUp, {100, 150});
        Frames(1);
    }
}

}  // namespace
}  // namespace flow_test
