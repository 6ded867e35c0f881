// The speed trail's fade and the splash that rides along with the character.

#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "game/character/contrail.h"
#include "game/objects/effect_follow_player.h"

namespace {

using test::EffectsScene;

// Runs the trail and splash components in the headless effects scene and checks what they show
// after whole frames. The trail tests give a gravity-free body a known velocity, hand it to the
// trail through Initialize, then step frames and read the renderer's start colour. The splash test
// gives its component a velocity directly and compares positions after four steps. The table tests
// share one scene across their cases, so each case destroys its objects and runs a frame before
// the next.
class Components : public EffectsScene {
protected:
    /// A body that keeps its velocity: no gravity, no drag, no collider.
    wm::Rigidbody* Body(const wm::Vector3& velocity) {
        auto* body = scene->CreateGameObject("Hand")->AddComponent<wm::Rigidbody>();
        body->useGravity = false;
        body->angularDrag = 0;
        body->SetVelocity(velocity);
        return body;
    }
};

TEST_F(Components, TheTrailFadesInWithSpeedBetweenItsTwoSpeeds) {
    struct Case {
        const char* what;
        float minSpeed, maxSpeed;
        wm::Vector3 velocity;
        // Expected alpha is 0.6 times how far the speed lies between the two limits, held to 0..1:
        // speed 12.5 between 10 and 20 is a quarter, so 0.15, and 30 stays at 0.6. Equal limits
        // leave no range to divide by, and the expected result is 0.
        float alpha;  // of the template's 0.6
    } cases[] = {
        {"below", 10, 20, {0, 3, 4}, 0},
        {"midway: speed 15", 10, 20, {0, 9, 12}, 0.3f},
        {"a quarter: speed 12.5", 10, 20, {0, 0, -12.5f}, 0.15f},
        {"above", 10, 20, {30, 0, 0}, 0.6f},
        {"equal speeds: always clear", 10, 10, {0, 0, 50}, 0},
        {"equal speeds at that speed", 10, 10, {0, 0, 10}, 0},
    };
    auto prefab = wm::Resources::Load<wm::Template>("Prefabs/Contrail1");
    ASSERT_TRUE(prefab);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wm::Rigidbody* body = Body(c.velocity);
        // Parented to the body, so destroying the body's object at the end of the case takes the
        // trail with it.
        wm::GameObject* trail = wm::Instantiate(*prefab, &body->transform());
        ASSERT_TRUE(trail);
        auto* contrail = trail->GetComponent<Contrail>();
        ASSERT_TRUE(contrail && contrail->trailRenderer);
        contrail->minSpeed = c.minSpeed;
        contrail->maxSpeed = c.maxSpeed;
        contrail->Initialize(body);
        EXPECT_FLOAT_EQ(contrail->DefaultAlpha(), 0.6f);
        // Several frames show that the fade does not compound: scaling the current alpha each time
        // would turn 0.3 into 0.15 and then 0.075.
        for (int i = 0; i < 3; ++i) Frame();
        const wm::Color color = contrail->trailRenderer->startColor;
        EXPECT_NEAR(color.a, c.alpha, 1e-5);
        EXPECT_EQ(color.r, 1);
        EXPECT_EQ(color.g, 1);
        EXPECT_EQ(color.b, 1);
        wm::Destroy(&body->gameObject());
        Frame();
    }
}

TEST_F(Components, TheTrailComesBackWhenThePartSpeedsUpAgain) {
    wm::Rigidbody* body = Body({0, 0, 0});
    auto* trailRenderer = scene->CreateGameObject("Trail")->AddComponent<wm::TrailRenderer>();
    trailRenderer->startColor = {0.5f, 0.25f, 1, 0.8f};
    auto* contrail = trailRenderer->gameObject().AddComponent<Contrail>();
    contrail->trailRenderer = trailRenderer;
    contrail->minSpeed = 0;
    contrail->maxSpeed = 10;
    contrail->Initialize(body);
    Frame();
    EXPECT_EQ(trailRenderer->startColor.a, 0);
    // The alpha on the renderer is now 0, so only a remembered starting alpha can bring the trail
    // back: 5 of 10 gives half of 0.8, which is 0.4.
    body->SetVelocity({0, 0, 5});
    Frame();
    EXPECT_NEAR(trailRenderer->startColor.a, 0.4f, 1e-6) << "from the alpha at Initialize";
    EXPECT_EQ(trailRenderer->startColor.r, 0.5f);
}

TEST_F(Components, ASplashMovesWithItsVelocityOnlyWhenItHasForwardSpeed) {
    struct Case {
        const char* what;
        wm::Vector3 velocity;
        bool throughSetVelocity;
        // Four steps make a quarter second: velocity (8, -4, 2) adds (2, -1, 0.5). Through
        // SetVelocity, (10, 0, 20) first shrinks to (9, 0, 18) and so adds (2.25, 0, 4.5).
        wm::Vector3 after4Steps;  // from (1, 2, 3), steps of 1/16 s
    } cases[] = {
        {"no forward speed: stays", {8, -4, 0}, false, {1, 2, 3}},
        {"forward: moves on every axis", {8, -4, 2}, false, {3, 1, 3.5f}},
        {"backward counts too", {0, 0, -4}, false, {1, 2, 2}},
        {"set velocity takes nine tenths", {10, 0, 20}, true, {3.25f, 2, 7.5f}},
        {"set velocity without forward speed", {10, 5, 0}, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* splash = scene->CreateGameObject("Splash")->AddComponent<EffectFollowPlayer>();
        splash->transform().SetPosition({1, 2, 3});
        // Writing the field directly bypasses the nine-tenths scaling, so both routes are covered.
        if (c.throughSetVelocity)
            splash->SetVelocity(c.velocity);
        else
            splash->playerVelocity = c.velocity;
        for (int i = 0; i < 4; ++i) Frame();
        const wm::Vector3 at = splash->transform().position();
        EXPECT_NEAR(at.x, c.after4Steps.x, 1e-5);
        EXPECT_NEAR(at.y, c.after4Steps.y, 1e-5);
        EXPECT_NEAR(at.z, c.after4Steps.z, 1e-5);
        wm::Destroy(&splash->gameObject());
        Frame();
    }
}

}  // namespace
