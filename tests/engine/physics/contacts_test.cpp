// Contacts and triggers: their events, the speed at impact, colliders that change and sleep.

#include <cmath>
#include <functional>

#include "tests/engine/physics/physics_fixture.h"

namespace wm {
namespace {

using physics_test::kDt;
using physics_test::PhysicsTest;
using physics_test::Recorder;

// --- contacts and triggers ----------------------------------------------------------------------

TEST_F(PhysicsTest, ContactBeginsOncePerPairWithTheVelocityBeforeImpact) {
    BoxCollider* ground = Slab(0);
    auto* groundLog = ground->gameObject().AddComponent<Recorder>();
    Rigidbody* ball = Ball({0, 0.5f + 0.25f, 0});
    auto* ballLog = ball->gameObject().AddComponent<Recorder>();
    ball->SetVelocity({0, -10, 0});
    Step(30);
    ASSERT_EQ(ballLog->enter, 1);
    EXPECT_EQ(groundLog->enter, 1);
    EXPECT_EQ(ballLog->exit, 0);
    EXPECT_GT(ballLog->stay, 20);
    // Seen from the ball the ground comes up at 10; seen from the ground the ball comes down.
    EXPECT_NEAR(ballLog->last.relativeVelocity.y, 10, 1e-3f);
    EXPECT_NEAR(groundLog->last.relativeVelocity.y, -10, 1e-3f);
    EXPECT_EQ(ballLog->last.collider, ground);
    EXPECT_EQ(ballLog->last.rigidbody, nullptr);
    EXPECT_EQ(ballLog->last.gameObject, &ground->gameObject());
    EXPECT_EQ(groundLog->last.rigidbody, ball);
    ASSERT_GE(ballLog->last.contactCount(), 1);
    const ContactPoint& cp = ballLog->last.GetContact(0);
    EXPECT_NEAR(cp.normal.y, 1, 1e-3f);
    // Found one step after the ball reached the surface: it has sunk by up to one step's travel.
    EXPECT_NEAR(cp.point.y, 0, 0.1f);
    EXPECT_NEAR(groundLog->last.GetContact(0).normal.y, -1, 1e-3f);
    // Lifted off, the pair ends once.
    ball->transform().SetPosition({0, 5, 0});
    ball->SetVelocity(Vector3(0));
    Step(2);
    EXPECT_EQ(ballLog->exit, 1);
    EXPECT_EQ(groundLog->exit, 1);
}

// --- impact speed -------------------------------------------------------------------------------

/// A body dropped or thrown straight down onto a static slab under the game's gravity: the enter
/// event must carry the speed at the moment of impact, sqrt(v0^2 + 2 g h), whether or not
/// continuous collision detection is on for the body and wherever in a step the impact falls.
/// Continuous detection starts at half the smallest extent per step: above 5 units/s for the small
/// sphere, 25 for the large one, so the table has cases on both sides.
TEST_F(PhysicsTest, EnterEventReportsTheSpeedAtImpact) {
    const float g = 37;
    enum Shape { Sphere, Box, Capsule };
    struct Case {
        Shape shape;
        float size;  // radius, or half the box's side
        float v0;    // downward speed at the start
        float gap;   // height of the lowest point above the slab
    } cases[] = {
        {Sphere, 0.2f, 0, 0.338f},
        {Sphere, 0.2f, 0, 4.625f},
        {Sphere, 0.2f, 0, 19.2f},
        {Sphere, 0.2f, 5, 0.3f},
        {Sphere, 0.2f, 14, 0.5f},
        {Sphere, 0.2f, 30, 2},
        {Sphere, 0.2f, 60, 1},
        {Sphere, 1, 0, 0.338f},
        {Sphere, 1, 0, 4.625f},
        {Sphere, 1, 0, 19.2f},
        {Sphere, 1, 10, 10},
        {Sphere, 1, 60, 1},
        {Box, 0.25f, 0, 4.625f},
        {Box, 0.25f, 30, 2},
        {Box, 0.5f, 0, 19.2f},
        {Capsule, 0.2f, 0, 4.625f},
        {Capsule, 0.2f, 0, 19.2f},
        {Capsule, 0.2f, 45, 3},
        // One speed, the impact at several points within a step (0.4 units of travel a step).
        {Sphere, 0.3f, 20, 1.0f},
        {Sphere, 0.3f, 20, 1.1f},
        {Sphere, 0.3f, 20, 1.2f},
        {Sphere, 0.3f, 20, 1.3f},
    };
    Physics::gravity = {0, -g, 0};
    for (const Case& c : cases) {
        BoxCollider* slab = Slab(0);
        GameObject* o = Object("Falling");
        float lowest = c.size;
        if (c.shape == Sphere) o->AddComponent<SphereCollider>()->radius = c.size;
        if (c.shape == Box) o->AddComponent<BoxCollider>()->size = Vector3(2 * c.size);
        if (c.shape == Capsule) {
            auto* cap = o->AddComponent<CapsuleCollider>();
            cap->radius = c.size;
            cap->height = 6 * c.size;
            lowest = 3 * c.size;
        }
        o->transform().SetPosition({0, lowest + c.gap, 0});
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetVelocity({0, -c.v0, 0});
        auto* log = o->AddComponent<Recorder>();
        for (int i = 0; i < 200 && log->enter == 0; ++i) Step();
        float expected = std::sqrt(c.v0 * c.v0 + 2 * g * c.gap);
        ASSERT_EQ(log->enter, 1);
        float reported = log->last.relativeVelocity.y;
        EXPECT_NEAR(reported, expected, 0.04f * expected)
            << "shape " << int(c.shape) << " size " << c.size << " v0 " << c.v0 << " gap " << c.gap;
        Destroy(o);
        Destroy(&slab->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, ContactsReachTheColliderObjectAndTheBodyObject) {
    Slab(0);
    GameObject* root = Object("Root", {0, 1, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    GameObject* child = Object("Foot", {0, 0.5f, 0}, &root->transform());
    child->AddComponent<SphereCollider>()->radius = 0.5f;
    auto* rootLog = root->AddComponent<Recorder>();
    auto* childLog = child->AddComponent<Recorder>();
    rb->SetVelocity({0, -5, 0});
    Step(20);
    EXPECT_EQ(rootLog->enter, 1);
    EXPECT_EQ(childLog->enter, 1);
    EXPECT_EQ(child->GetComponent<SphereCollider>()->attachedRigidbody(), rb);
}

TEST_F(PhysicsTest, TriggerEntersAndExitsOnceAndNeverPushes) {
    GameObject* volume = Object("Water", {0, 0, 0});
    auto* box = volume->AddComponent<BoxCollider>();
    box->size = {2, 2, 2};
    box->isTrigger = true;
    auto* volumeLog = volume->AddComponent<Recorder>();
    Rigidbody* ball = Ball({-3, 0, 0}, 0.25f);
    auto* ballLog = ball->gameObject().AddComponent<Recorder>();
    ball->SetVelocity({10, 0, 0});
    Step(60);  // 12 units: through and out
    EXPECT_EQ(volumeLog->triggerEnter, 1);
    EXPECT_EQ(volumeLog->triggerExit, 1);
    EXPECT_EQ(ballLog->triggerEnter, 1);
    EXPECT_EQ(ballLog->triggerExit, 1);
    EXPECT_GT(ballLog->triggerStay, 5);
    EXPECT_EQ(ballLog->lastTrigger, box);
    EXPECT_EQ(volumeLog->enter + ballLog->enter, 0);
    EXPECT_NEAR(ball->velocity().x, 10, 1e-4f);
}

TEST_F(PhysicsTest, HandlersMayAddBodiesAndCollidersDuringTheCallback) {
    // A piece is made and flung from inside the contact that created it.
    struct Spawner : Component {
        Rigidbody* spawned = nullptr;
        void OnCollisionEnter(const Collision& c) override {
            if (spawned) return;
            GameObject* g = scene().CreateGameObject("Piece");
            g->transform().SetPosition({10, 5, 0});
            g->AddComponent<BoxCollider>();
            spawned = g->AddComponent<Rigidbody>();
            spawned->mass = 0.1f;
            spawned->AddForce({0, 0, 3}, ForceMode::VelocityChange);
            c.collider->gameObject().SetActive(false);
        }
    };
    Physics::gravity = {0, -10, 0};
    Slab(0);
    Rigidbody* ball = Ball({0, 1, 0});
    ball->SetVelocity({0, -10, 0});
    auto* spawner = ball->gameObject().AddComponent<Spawner>();
    Step(10);
    ASSERT_NE(spawner->spawned, nullptr);
    EXPECT_NEAR(spawner->spawned->velocity().z, 3, 1e-4f);
    EXPECT_GT(spawner->spawned->transform().position().z, 0.2f);
    EXPECT_EQ(spawner->spawned->mass, 0.1f);
    // The ground was switched off in the callback: the ball falls on.
    Step(10);
    EXPECT_LT(ball->transform().position().y, 0);
}

TEST_F(PhysicsTest, CollidersChangeAtRunTime) {
    Physics::gravity = {0, -10, 0};
    BoxCollider* ground = Slab(0);
    Rigidbody* ball = Ball({0, 0.5f, 0});
    auto* sphere = ball->GetComponent<SphereCollider>();
    Step(10);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
    sphere->radius = 1;  // grows: pushed up, no faster than the depenetration cap
    Step(30);
    EXPECT_NEAR(ball->transform().position().y, 1, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit, 10));
    EXPECT_NEAR(hit.point.y, 2, 1e-2f);
    ground->isTrigger = true;  // the ground stops holding it up: 10 steps of free fall
    Step(10);
    EXPECT_NEAR(ball->transform().position().y, 1 - 10 * kDt * kDt * 55, 0.02f);
    sphere->SetEnabled(false);  // a body without colliders still falls
    Step();
    EXPECT_TRUE(Physics::OverlapSphere(ball->transform().position(), 0.1f).empty());
    float y = ball->transform().position().y;
    Step();
    EXPECT_LT(ball->transform().position().y, y);
}

TEST_F(PhysicsTest, SleepingBodiesWakeWhenTheirSupportGoesOrMoves) {
    Physics::gravity = {0, -10, 0};
    struct Case {
        const char* what;
        std::function<void(BoxCollider&)> change;
    } cases[] = {
        {"disabled", [](BoxCollider& g) { g.SetEnabled(false); }},
        {"moved down",
         [](BoxCollider& g) {
             g.transform().SetPosition({0, -3, 0});
         }},
        {"made a trigger", [](BoxCollider& g) { g.isTrigger = true; }},
    };
    for (const Case& c : cases) {
        BoxCollider* ground = Slab(0);
        Rigidbody* ball = Ball({0, 0.5f, 0});
        Step(200);
        ASSERT_TRUE(ball->IsSleeping()) << c.what;
        c.change(*ground);
        Step(10);
        EXPECT_LT(ball->transform().position().y, 0.3f) << c.what;
        Destroy(&ground->gameObject());
        Destroy(&ball->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, KinematicChildFollowsItsMovedParent) {
    GameObject* character = Object("Character", Vector3(0));
    GameObject* fix = Object("RightHandFixPoint", {1, 0, 0}, &character->transform());
    fix->AddComponent<SphereCollider>();
    fix->AddComponent<Rigidbody>()->isKinematic = true;
    Step();
    character->transform().SetPosition({0, 0, 10});
    Step();
    EXPECT_EQ(Physics::OverlapSphere({1, 0, 10}, 0.1f).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({1, 0, 0}, 0.1f).empty());
}

}  // namespace
}  // namespace wm
