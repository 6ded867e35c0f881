// Bodies: motion, kinematic bodies, continuous collision, interpolation and bad input.

#include <functional>

#include "tests/engine/physics/physics_fixture.h"

namespace wm {
namespace {

using physics_test::kDt;
using physics_test::PhysicsTest;

// --- motion -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, FreeFallMatchesSemiImplicitEulerOverOneSecond) {
    // Gravity is shared by all bodies and not a setting of this one, so it is set before the first
    // step.
    Physics::gravity = {0, -37, 0};
    Rigidbody* rb = Ball({0, 100, 0});
    Step(50);
    // v_n = g n dt, y_n = y_0 + g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(rb->velocity().y, -37.0f, 1e-3f);
    // With a step of 0.02 s this is 100 - 18.87 = 81.13. The exact parabola would give 81.5, so
    // the tolerance tells the two apart.
    EXPECT_NEAR(rb->transform().position().y, 100 - 37 * kDt * kDt * 50 * 51 / 2, 1e-3f);
    EXPECT_NEAR(rb->transform().position().x, 0, 1e-6f);
}

TEST_F(PhysicsTest, DragScalesVelocityByOneMinusDragTimesStepAndNeverReverses) {
    struct Case {
        float drag, angularDrag;
        int steps;
    } cases[] = {{0.15f, 0.05f, 1}, {2, 5, 10}, {5, 20, 3}, {60, 60, 1}};
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0});
        rb->drag = c.drag;
        rb->angularDrag = c.angularDrag;
        // Well above the spin of 4, so only drag can slow it.
        rb->maxAngularVelocity = 100;
        rb->SetVelocity({10, 0, 0});
        rb->SetAngularVelocity({0, 4, 0});
        Step(c.steps);
        // Drag 2 keeps 0.96 of the speed per step, so 10 falls to about 6.65 in ten steps. Drag 60
        // would give a factor of -0.2; the clamp to zero stops the body instead of turning it
        // round.
        float lin = 10 * std::pow(std::max(0.0f, 1 - c.drag * kDt), float(c.steps));
        float ang = 4 * std::pow(std::max(0.0f, 1 - c.angularDrag * kDt), float(c.steps));
        EXPECT_NEAR(rb->velocity().x, lin, 1e-4f) << "drag " << c.drag;
        EXPECT_NEAR(rb->angularVelocity().y, ang, 1e-4f) << "angular drag " << c.angularDrag;
        Destroy(&rb->gameObject());
        // A frame of zero time lets the destroyed ball leave the scene, so the next case doesn't
        // start inside it.
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, ForceKindsOnABodyOfMassTwo) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one step from a push of 10
    } cases[] = {{ForceMode::Force, 10 / 2.0f * kDt},
                 {ForceMode::Acceleration, 10 * kDt},
                 {ForceMode::Impulse, 10 / 2.0f},
                 {ForceMode::VelocityChange, 10}};
    // The mass of 2 and the step of 0.02 s separate the four kinds: Force gives 0.1, Acceleration
    // 0.2, Impulse 5 and VelocityChange 10.
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 2);
        Step();
        rb->AddForce({10, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f) << int(c.mode);
        // The step changes the velocity first and then moves by the new one, so the push already
        // shows in the position: 0.1 * 0.02 = 0.002 for Force.
        EXPECT_NEAR(rb->transform().position().x, c.expected * kDt, 1e-5f) << int(c.mode);
        // Continuous kinds last one step only.
        Step();
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f) << int(c.mode);
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, FrozenAxesStayPutWhileTheOthersMove) {
    Physics::gravity = {0, -10, 0};
    struct Case {
        RigidbodyConstraints constraints;
        Vector3 linear, angular;  // expected velocity and spin after a push along every axis
    } cases[] = {
        {RigidbodyConstraints::FreezePositionY, {1, 0, 1}, {1, 1, 1}},
        {RigidbodyConstraints::FreezeRotationY, {1, 1 - 10 * kDt, 1}, {1, 0, 1}},
        {RigidbodyConstraints::FreezeRotation, {1, 1 - 10 * kDt, 1}, {0, 0, 0}},
        {RigidbodyConstraints::FreezeAll, {0, 0, 0}, {0, 0, 0}},
        {RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezeRotationZ,
         {0, 1 - 10 * kDt, 1},
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0});
        rb->constraints = c.constraints;
        Step();
        // Taken after a first step, in which gravity may already have moved the body, so that the
        // comparison covers just the step after the push.
        Vector3 start = rb->transform().position();
        rb->SetVelocity({1, 1, 1});
        rb->SetAngularVelocity({1, 1, 1});
        Step();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(rb->velocity()[axis], c.linear[axis], 1e-4f)
                << int(c.constraints) << " axis " << axis;
            EXPECT_NEAR(rb->angularVelocity()[axis], c.angular[axis], 1e-4f)
                << int(c.constraints) << " axis " << axis;
            // A frozen axis is compared exactly, as even a tiny drift would add up over many
            // steps. Free y axes end at 1 - 10 * 0.02 = 0.8.
            if (c.linear[axis] == 0) {
                EXPECT_EQ(rb->transform().position()[axis], start[axis]) << int(c.constraints);
            }
        }
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, APushActsOnTheFreezesAsTheyAreSetNotAsTheLastStepHadThem) {
    Physics::gravity = {0, 0, 0};
    struct Case {
        const char* what;
        RigidbodyConstraints before, after;
        ForceMode mode;
        Vector3 linear;  // at once, from a push of (2, 4, 6) on mass 2
    } cases[] = {
        {"freed, then struck",
         RigidbodyConstraints::FreezeAll,
         RigidbodyConstraints::None,
         ForceMode::Impulse,
         {1, 2, 3}},
        {"freed, then given a velocity",
         RigidbodyConstraints::FreezePosition,
         RigidbodyConstraints::None,
         ForceMode::VelocityChange,
         {2, 4, 6}},
        {"frozen, then struck",
         RigidbodyConstraints::None,
         RigidbodyConstraints::FreezePositionY,
         ForceMode::Impulse,
         {1, 0, 3}},
    };
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 2);
        rb->constraints = c.before;
        // Lets a step run with the old constraints, so that a push relying on what that step saw
        // would give the wrong velocity below.
        Step();
        rb->constraints = c.after;
        rb->AddForce({2, 4, 6}, c.mode);
        // Read without another step, since the push must count at once. The impulse is divided by
        // the mass, so (2, 4, 6) gives (1, 2, 3), while VelocityChange is taken as it is.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rb->velocity()[axis], c.linear[axis], 1e-5f) << c.what << " axis " << axis;
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, AngularVelocityIsCappedPerBody) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->SetAngularVelocity({0, 100, 0});
    // The cap of 7 holds straight after the setter, before any step, and without the test having
    // set a cap.
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 7, 1e-4f);
    rb->maxAngularVelocity = 50;
    // VelocityChange adds to the spin directly, so 1000 goes far past the raised cap and the step
    // must bring it down to 50.
    rb->AddTorque({0, 1000, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 50, 1e-3f);
}

TEST_F(PhysicsTest, GameCodeMovingTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->SetVelocity({1, 0, 0});
    Step();
    rb->transform().SetPosition({5, 5, 5});
    Step();
    // The step carries on from the new place: 5 + 1 * 0.02 = 5.02.
    EXPECT_NEAR(rb->transform().position().x, 5 + kDt, 1e-5f);
    EXPECT_NEAR(rb->transform().position().y, 5, 1e-5f);
    // Had the jump been taken for motion, almost 5 units in one step would have meant a speed near
    // 249.
    EXPECT_NEAR(rb->velocity().x, 1, 1e-5f);
}

// --- kinematic --------------------------------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodyMovedIntoADynamicOnePushesIt) {
    GameObject* pusher = Object("Pusher", {-2, 0, 0});
    pusher->AddComponent<BoxCollider>();
    auto* kinematic = pusher->AddComponent<Rigidbody>();
    kinematic->isKinematic = true;
    Rigidbody* ball = Ball({0, 0, 0});
    Step();
    for (int i = 1; i <= 40; ++i) {
        // Each target is 0.1 further on, which over 0.02 s makes 5 units/s; the box ends at x = 2,
        // past where the ball began.
        kinematic->MovePosition({-2 + 0.1f * i, 0, 0});
        Step();
        // The kinematic body reaches each target exactly, whatever is in the way.
        ASSERT_NEAR(pusher->transform().position().x, -2 + 0.1f * i, 1e-5f);
    }
    // The ball moves ahead of the box at about its speed (5 units/s) and is never inside it.
    EXPECT_GT(ball->velocity().x, 4.0f);
    // Fits a box half width and a ball radius of 0.5 each, which touch with centres 1 apart; 0.05
    // is left for contact overlap.
    EXPECT_GE(ball->transform().position().x - pusher->transform().position().x, 0.95f);
    // No velocity was ever set on the box: it follows from the MovePosition targets.
    EXPECT_NEAR(kinematic->velocity().x, 5, 1e-3f);
}

TEST_F(PhysicsTest, KinematicSwitchWithinOneStatementChangesNothing) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->SetVelocity({2, 0, 0});
    Step();
    // No step runs between the two switches, so the velocity has to survive, while the rotation
    // written in between must stay.
    rb->isKinematic = true;
    rb->transform().SetRotation(Quat::Euler(0, 90, 0));
    rb->isKinematic = false;
    Step();
    EXPECT_NEAR(rb->velocity().x, 2, 1e-5f);
    EXPECT_NEAR(Quat::Angle(rb->transform().rotation(), Quat::Euler(0, 90, 0)), 0, 1e-2f);
    rb->isKinematic = true;
    Step(5);
    // Once steps have run with the body kinematic, the old velocity is gone and not kept for
    // later.
    EXPECT_EQ(rb->velocity(), Vector3(0));
    Vector3 held = rb->transform().position();
    // Pushes have no effect on a kinematic body, so it must be at exactly the same place after the
    // step.
    rb->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_EQ(rb->transform().position(), held);
}

// --- continuous collision ---------------------------------------------------------------------

TEST_F(PhysicsTest, FastBodiesDoNotTunnelThroughAThinSlab) {
    struct Case {
        const char* shape;
        float speed;
    } cases[] = {{"sphere", 150}, {"capsule", 150}, {"box", 150}, {"sphere", 400}};
    // At 150 units/s a body covers 3 units a step and at 400 it covers 8. From y = 4 it would go
    // from above the slab to below it between two steps, so checking only the end positions would
    // miss the hit.
    for (const Case& c : cases) {
        BoxCollider* slab = Slab(0, 0.5f);
        GameObject* g = Object("Fast", {0, 4, 0});
        if (std::string(c.shape) == "sphere") g->AddComponent<SphereCollider>()->radius = 0.2f;
        if (std::string(c.shape) == "capsule") {
            auto* cap = g->AddComponent<CapsuleCollider>();
            cap->radius = 0.15f;
            cap->height = 0.8f;
        }
        if (std::string(c.shape) == "box") g->AddComponent<BoxCollider>()->size = Vector3(0.3f);
        auto* rb = g->AddComponent<Rigidbody>();
        rb->SetVelocity({0, -c.speed, 0});
        Step(30);
        // The height is that of the body's centre, so this leaves a little room for sinking in but
        // none for passing through.
        EXPECT_GT(g->transform().position().y, -0.1f) << c.shape << " at " << c.speed;
        Destroy(g);
        Destroy(&slab->gameObject());
        scene->Frame(0);
    }
}

// Bodies that start packed and fly together (the pieces of a shattered block): with step-by-step
// detection every one travels with its own speed, the rear ones included.
TEST_F(PhysicsTest, DiscreteBodiesPackedTogetherFlyAtTheirOwnSpeed) {
    std::vector<Rigidbody*> train;
    for (int i = 0; i < 5; ++i) {
        // The spacing equals the box width, so neighbours touch from the start.
        GameObject* g = Object("Car", {0.3f * float(i), 2, 0});
        g->AddComponent<BoxCollider>()->size = Vector3(0.3f);
        auto* rb = g->AddComponent<Rigidbody>();
        // Set after the body is in the world: the switch takes effect at the next step.
        rb->collisionDetectionMode = CollisionDetectionMode::Discrete;
        // Each box covers 0.6 a step, twice its width, so a sweep against the box ahead would hold
        // back the rear ones.
        rb->SetVelocity({30, 0, 0});
        train.push_back(rb);
    }
    Step(10);
    // Ten steps at 30 units/s take 0.2 s and cover 6 units, added to each box's own starting
    // place.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(train[size_t(i)]->transform().position().x, 0.3f * float(i) + 6, 0.05f) << i;
}

TEST_F(PhysicsTest, RemovingAFastBodyMidFlightLeavesNothingBehind) {
    // A fast body gets look-ahead contacts for the next step; removing it right after a step must
    // not leave them pointing at it (the sanitizer catches a stale one when the slab goes).
    BoxCollider* slab = Slab(0, 0.5f);
    GameObject* g = Object("Fast", {0, 2, 0});
    g->AddComponent<SphereCollider>()->radius = 0.2f;
    // The first step alone would carry it 3 units down from y = 2, so the slab is already within
    // reach when the body is removed.
    g->AddComponent<Rigidbody>()->SetVelocity({0, -150, 0});
    Step();
    // The body goes before the slab, each with its own frame, because removing the slab is what
    // would touch a contact left behind.
    Destroy(g);
    scene->Frame(0);
    Destroy(&slab->gameObject());
    scene->Frame(0);
    EXPECT_EQ(world().bodyCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PhysicsTest, OverlapIsResolvedNoFasterThanTheDepenetrationCap) {
    Slab(0, 2);
    GameObject* g = Object("Sunk", {0, -0.5f, 0});
    g->AddComponent<BoxCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    rb->maxDepenetrationVelocity = 2;
    float last = g->transform().position().y;
    for (int i = 0; i < 20; ++i) {
        Step();
        float y = g->transform().position().y;
        // A cap of 2 units/s allows 0.04 per step; the rest is tolerance.
        EXPECT_LE(y - last, 2 * kDt + 1e-3f);
        last = y;
    }
    // The cap alone would also pass if the box never moved, so it must have risen by 0.2 out of
    // the 0.8 that twenty steps allow.
    EXPECT_GT(last, -0.5f + 0.2f);
}

// --- interpolation ------------------------------------------------------------------------------

TEST_F(PhysicsTest, RenderedPlacementBlendsTheLastTwoSteps) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->SetVelocity({10, 0, 0});
    // Whole frames are run here instead of bare steps, because the blend depends on the frame time
    // left over after the last fixed step.
    scene->Frame(kDt);  // one fixed step: x 0 -> 0.2
    scene->Frame(kDt);  // x 0.2 -> 0.4
    ASSERT_NEAR(rb->transform().position().x, 0.4f, 1e-4f);
    scene->Frame(kDt * 0.25f);  // no step yet: a quarter of the way from 0.2 to 0.4
    // 0.2 + 0.25 * 0.2 = 0.25: the drawn place trails the simulated one, which is already at 0.4.
    EXPECT_NEAR(rb->renderPosition().x, 0.25f, 1e-3f);
    rb->interpolation = RigidbodyInterpolation::None;
    EXPECT_NEAR(rb->renderPosition().x, 0.4f, 1e-4f);
}

// --- bad input ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, BadInputIsLoggedAndNeverSpreads) {
    Physics::gravity = {0, -10, 0};
    Rigidbody* rb = Ball({0, 0, 0});
    // The closures hold rb by reference and all act on the same ball, so damage from one case
    // would show up in the next.
    struct Case {
        const char* what;
        std::function<void()> poke;
    } cases[] = {
        {"zero mass", [&] { rb->mass = 0; }},
        {"negative mass", [&] { rb->mass = -3; }},
        {"NaN mass", [&] { rb->mass = NAN; }},
        {"NaN velocity",
         [&] {
             rb->SetVelocity({NAN, 0, 0});
         }},
        {"infinite force",
         [&] {
             rb->AddForce({INFINITY, 0, 0}, ForceMode::Impulse);
         }},
        {"NaN move",
         [&] {
             rb->MovePosition({0, NAN, 0});
         }},
        {"NaN placement",
         [&] {
             rb->transform().SetPosition({NAN, 0, 0});
         }},
        {"NaN gravity",
         [&] {
             Physics::gravity = {0, NAN, 0};
         }},
        {"zero box",
         [&] {
             Object("Flat", {5, 0, 0})->AddComponent<BoxCollider>()->size = Vector3(0);
         }},
        {"zero sphere",
         [&] {
             Object("Dot", {-5, 0, 0})->AddComponent<SphereCollider>()->radius = 0;
         }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an error logged by an earlier one can't satisfy the check
        // below.
        errors.clear();
        c.poke();
        // Some bad values may be noticed only when a step reads them, so the log is checked after
        // it.
        Step();
        EXPECT_FALSE(errors.empty()) << c.what;
        EXPECT_TRUE(Vec3::IsFinite(rb->velocity())) << c.what;
        // The NaN placement is written straight to the transform by the test, so there the
        // transform may still hold it; the body's velocity must be finite even then.
        EXPECT_TRUE(Vec3::IsFinite(rb->transform().position()) ||
                    std::string(c.what) == "NaN placement")
            << c.what;
        EXPECT_GT(rb->mass, 0) << c.what;
        // Puts back a good placement and gravity, then steps again to show that the body recovers
        // and nothing bad was kept inside the simulation.
        rb->transform().SetPosition(Vector3(0));
        Physics::gravity = {0, -10, 0};
        Step();
        EXPECT_TRUE(Vec3::IsFinite(rb->transform().position())) << c.what;
    }
    // Zero, negative and NaN masses have all been tried by now, and none may remain or leave
    // another value in its place.
    EXPECT_EQ(rb->mass, 1.0f);
}

}  // namespace
}  // namespace wm
