/*
 * Drives a physics world built in code and compares the outcome with closed-form results or bounds
 * worked out in the tests. A test builds objects through the fixture's helpers, advances the scene
 * in fixed steps, then reads bodies, recorded callbacks, query results or logged errors. Gravity,
 * the layer matrix, the clock and the log listeners are process-wide, so the fixture sets them up
 * before a test and puts gravity, the matrix and the listener back afterwards. Table-driven tests
 * reuse one scene for their cases: a case ends by destroying its objects and running a zero-length
 * frame, so that nothing is left at the same spot for the next.
 */
#include "engine/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/core.h"

namespace wm {
namespace {

// Seconds per fixed step. The expected values are computed from it, so it has to equal the step
// the scene really takes; 50 steps make one second.
constexpr float kDt = 0.02f;

/// A headless scene with its physics world, no gravity unless a test sets it, and a count of the
/// errors logged.
class PhysicsTest : public ::testing::Test {
protected:
    // The global state is put in order before the scene exists, so the scene's world starts with a
    // fresh clock, zero gravity and a matrix in which nothing has been switched off by an earlier
    // test.
    void SetUp() override {
        Time::Reset();
        Physics::gravity = Vector3(0);
        Physics::ResetLayerCollisions();
        scene = std::make_unique<Scene>();
        // The listener captures this fixture, so it must be removed before the fixture goes away;
        // the returned handle is kept for that.
        listener =
            Log::AddListener([this](LogLevel level, std::string_view message, std::string_view) {
                // Warnings and plain messages are dropped. Tests that count entries in `errors`
                // therefore count error-level messages alone.
                if (level == LogLevel::Error) errors.emplace_back(message);
            });
    }
    // The scene goes first, while the listener is still attached and `errors` is still alive, so
    // an error logged during destruction has somewhere to go. Gravity is left at -9.81 rather than
    // at the last test's value, because it outlives the fixture.
    void TearDown() override {
        scene.reset();
        Log::RemoveListener(listener);
        Physics::gravity = {0, -9.81f, 0};
        Physics::ResetLayerCollisions();
    }

    PhysicsWorld& world() { return scene->GetSubsystem<PhysicsWorld>(); }
    // Runs bare fixed steps with no frame around them. Tests that destroy objects, or that look at
    // interpolation between steps, call scene->Frame themselves.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) scene->FixedStep();
    }

    // The position is a world position even when a parent is given, since it is set after the
    // object has been parented. A child asked for at (0, 0.5, 0) under a parent at (0, 1, 0) ends
    // up half a unit below that parent, not above it.
    GameObject* Object(const std::string& name, Vector3 position = Vector3(0),
                       Transform* parent = nullptr) {
        GameObject* g = scene->CreateGameObject(name, parent);
        g->transform().SetPosition(position);
        return g;
    }
    // A dynamic sphere with its collider in place before the body is added. Angular drag is zeroed
    // so that a spin stays constant unless a test acts on it; several expected values rely on
    // this.
    Rigidbody* Ball(Vector3 position, float radius = 0.5f, float mass = 1) {
        GameObject* g = Object("Ball", position);
        g->AddComponent<SphereCollider>()->radius = radius;
        auto* rb = g->AddComponent<Rigidbody>();
        rb->mass = mass;
        rb->angularDrag = 0;
        return rb;
    }
    /// A static slab whose top face is at `top`.
    BoxCollider* Slab(float top, float thickness = 1, Vector3 size = {50, 0, 50}) {
        // The centre lies half a thickness below the requested top: Slab(0, 0.5f) is centred at y
        // = -0.25 and spans -0.5 to 0. There is no Rigidbody on the object, which is what makes
        // the slab static.
        GameObject* g = Object("Ground", {0, top - thickness / 2, 0});
        g->tag = "Ground";
        auto* box = g->AddComponent<BoxCollider>();
        // The y of `size` is ignored; the thickness takes its place. With the defaults the slab
        // reaches 25 units from the origin along x and z.
        box->size = {size.x, thickness, size.z};
        return box;
    }

    std::unique_ptr<Scene> scene;
    std::vector<std::string> errors;
    // Handle of the log listener, needed by TearDown to detach the same one that SetUp attached.
    int listener = 0;
};

/// Counts the callbacks an object receives and keeps the last collision record.
class Recorder : public Component {
public:
    // Solid contacts and triggers are counted apart, so a test can show that a trigger produced no
    // collision callback and the other way round.
    int enter = 0, stay = 0, exit = 0, triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    // Copied when a contact begins and not refreshed while it lasts, so its relative velocity and
    // contact points describe the moment of impact even if many steps follow before the test reads
    // it.
    Collision last;
    Collider* lastTrigger = nullptr;
    void OnCollisionEnter(const Collision& c) override {
        ++enter;
        last = c;
    }
    void OnCollisionStay(const Collision&) override { ++stay; }
    void OnCollisionExit(const Collision&) override { ++exit; }
    void OnTriggerEnter(Collider& c) override {
        ++triggerEnter;
        lastTrigger = &c;
    }
    void OnTriggerStay(Collider&) override { ++triggerStay; }
    void OnTriggerExit(Collider&) override { ++triggerExit; }
};

// --- motion -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, FreeFallMatchesSemiImplicitEulerOverOneSecond) {
    // With g = 37 and 50 steps the fall is 37 * 0.0004 * 1275 = 18.87 units. The exact parabola
    // gives 18.5, so the tolerance of 0.001 tells the stepping scheme apart from an analytic one:
    // velocity is updated first and the new velocity then moves the body.
    Physics::gravity = {0, -37, 0};
    Rigidbody* rb = Ball({0, 100, 0});
    Step(50);
    // v_n = g n dt, y_n = y_0 + g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(rb->velocity().y, -37.0f, 1e-3f);
    EXPECT_NEAR(rb->transform().position().y, 100 - 37 * kDt * kDt * 50 * 51 / 2, 1e-3f);
    EXPECT_NEAR(rb->transform().position().x, 0, 1e-6f);
}

TEST_F(PhysicsTest, DragScalesVelocityByOneMinusDragTimesStepAndNeverReverses) {
    // The last row is the clamp: 1 - 60 * 0.02 is -0.2, which must count as 0, so the body stops
    // instead of turning back. In the third row the speed becomes 10 * 0.9^3 = 7.29 and the spin 4
    // * 0.6^3 = 0.864.
    struct Case {
        float drag, angularDrag;
        int steps;
    } cases[] = {{0.15f, 0.05f, 1}, {2, 5, 10}, {5, 20, 3}, {60, 60, 1}};
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0});
        rb->drag = c.drag;
        rb->angularDrag = c.angularDrag;
        // Far above the spin of 4 used here, so that drag alone shapes the result and the per-body
        // cap has no part in it.
        rb->maxAngularVelocity = 100;
        rb->SetVelocity({10, 0, 0});
        rb->SetAngularVelocity({0, 4, 0});
        Step(c.steps);
        float lin = 10 * std::pow(std::max(0.0f, 1 - c.drag * kDt), float(c.steps));
        float ang = 4 * std::pow(std::max(0.0f, 1 - c.angularDrag * kDt), float(c.steps));
        EXPECT_NEAR(rb->velocity().x, lin, 1e-4f) << "drag " << c.drag;
        EXPECT_NEAR(rb->angularVelocity().y, ang, 1e-4f) << "angular drag " << c.angularDrag;
        // The next case puts its ball at the origin too, so this one has to be gone before then or
        // the two would collide.
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, ForceKindsOnABodyOfMassTwo) {
    // On a mass of 2 a push of 10 gives 0.1 as a force, 0.2 as an acceleration, 5 as an impulse
    // and 10 as a velocity change. The first two are spread over time and so scale with the step;
    // the first and third divide by the mass.
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one step from a push of 10
    } cases[] = {{ForceMode::Force, 10 / 2.0f * kDt},
                 {ForceMode::Acceleration, 10 * kDt},
                 {ForceMode::Impulse, 10 / 2.0f},
                 {ForceMode::VelocityChange, 10}};
    for (const Case& c : cases) {
        Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 2);
        // A step before the push gets the body into the world, so the push acts on a body that is
        // already being simulated.
        Step();
        rb->AddForce({10, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f) << int(c.mode);
        // The push shows up in the position within the same step, because the body is moved by its
        // new velocity and not by the one it had before.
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
    // Gravity is on here so that the y axis shows whether a freeze also keeps gravity out: a free
    // y ends at 1 - 10 * 0.02 = 0.8, a frozen one at exactly 0.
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
        // Taken after a first step because gravity moves an unfrozen body already in that step.
        // The velocity gained there does not matter; it is overwritten by the next line.
        Vector3 start = rb->transform().position();
        rb->SetVelocity({1, 1, 1});
        rb->SetAngularVelocity({1, 1, 1});
        Step();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(rb->velocity()[axis], c.linear[axis], 1e-4f)
                << int(c.constraints) << " axis " << axis;
            EXPECT_NEAR(rb->angularVelocity()[axis], c.angular[axis], 1e-4f)
                << int(c.constraints) << " axis " << axis;
            if (c.linear[axis] == 0) {
                // Compared exactly, not within a tolerance: a frozen axis may not drift even by
                // rounding, since small errors would add up over a long run.
                EXPECT_EQ(rb->transform().position()[axis], start[axis]) << int(c.constraints);
            }
        }
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, APushActsOnTheFreezesAsTheyAreSetNotAsTheLastStepHadThem) {
    Physics::gravity = {0, 0, 0};
    // The push of (2, 4, 6) becomes (1, 2, 3) as an impulse on mass 2 and stays (2, 4, 6) as a
    // velocity change. `before` is what the last step saw and `after` is what the push has to
    // obey.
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
        // This step hands the earlier constraints to the simulated body. Without it there would be
        // no stale state for the push to fall back on and the case would prove nothing.
        Step();
        rb->constraints = c.after;
        rb->AddForce({2, 4, 6}, c.mode);
        // No step lies between the push and this check, so the velocity must change inside
        // AddForce itself, with the newly set constraints already applied.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rb->velocity()[axis], c.linear[axis], 1e-5f) << c.what << " axis " << axis;
        Destroy(&rb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, AngularVelocityIsCappedPerBody) {
    Rigidbody* rb = Ball({0, 0, 0});
    // The default cap of 7 bites inside the setter: 100 is cut down before any step has run.
    rb->SetAngularVelocity({0, 100, 0});
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 7, 1e-4f);
    rb->maxAngularVelocity = 50;
    // The raised cap has to apply to pushes as well as to the setter. The torque would add 1000
    // units of spin and the result is held at 50.
    rb->AddTorque({0, 1000, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 50, 1e-3f);
}

TEST_F(PhysicsTest, GameCodeMovingTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->SetVelocity({1, 0, 0});
    Step();
    // Written straight to the transform, as game code does. The next step must notice the change
    // and carry on from there, giving x = 5 + 1 * 0.02, rather than overwrite it with the body's
    // own position.
    rb->transform().SetPosition({5, 5, 5});
    Step();
    EXPECT_NEAR(rb->transform().position().x, 5 + kDt, 1e-5f);
    EXPECT_NEAR(rb->transform().position().y, 5, 1e-5f);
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
        // Targets lie 0.1 apart, which is 5 units per second at this step length. The path runs
        // from x = -2 to 2 and so passes right through the place where the ball starts.
        kinematic->MovePosition({-2 + 0.1f * i, 0, 0});
        Step();
        // The kinematic body reaches each target exactly, whatever is in the way.
        ASSERT_NEAR(pusher->transform().position().x, -2 + 0.1f * i, 1e-5f);
    }
    // The ball moves ahead of the box at about its speed (5 units/s) and is never inside it.
    EXPECT_GT(ball->velocity().x, 4.0f);
    // A unit box and a ball of radius 0.5 touch with their centres 1 apart, so 0.95 allows an
    // overlap of 0.05 while the push goes on.
    EXPECT_GE(ball->transform().position().x - pusher->transform().position().x, 0.95f);
    // The body was never given a velocity; the value comes from its moves, 0.1 / 0.02 = 5.
    EXPECT_NEAR(kinematic->velocity().x, 5, 1e-3f);
}

TEST_F(PhysicsTest, KinematicSwitchWithinOneStatementChangesNothing) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->SetVelocity({2, 0, 0});
    Step();
    // The flag goes on and off again between two steps, so no step sees the body as kinematic. The
    // velocity must survive, and the rotation written in between must still be taken over.
    rb->isKinematic = true;
    rb->transform().SetRotation(Quat::Euler(0, 90, 0));
    rb->isKinematic = false;
    Step();
    EXPECT_NEAR(rb->velocity().x, 2, 1e-5f);
    EXPECT_NEAR(Quat::Angle(rb->transform().rotation(), Quat::Euler(0, 90, 0)), 0, 1e-2f);
    // Held across steps this time, so the switch is real: the velocity drops to exactly zero and a
    // later push leaves the body where it is.
    rb->isKinematic = true;
    Step(5);
    EXPECT_EQ(rb->velocity(), Vector3(0));
    Vector3 held = rb->transform().position();
    rb->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_EQ(rb->transform().position(), held);
}

// --- contacts and triggers ----------------------------------------------------------------------

TEST_F(PhysicsTest, ContactBeginsOncePerPairWithTheVelocityBeforeImpact) {
    BoxCollider* ground = Slab(0);
    auto* groundLog = ground->gameObject().AddComponent<Recorder>();
    // The ball starts 0.25 above the slab and covers 0.2 per step with gravity at zero. It
    // therefore reaches the surface during the second step and has most of the 30 steps left to
    // report a lasting contact.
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
    // The slab has no Rigidbody, so the record seen by the ball carries a null body, and the
    // object it names is the one that owns the collider. The slab's record does name the ball's
    // body.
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
    // Kept as a local too, because the expected speed and the gravity vector must use the same
    // number.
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
        // Distance from the object's centre to its lowest point. It equals `size` for the sphere
        // and the box; the capsule overrides it below. The start height is built from it so that
        // `gap` is the true free fall.
        float lowest = c.size;
        if (c.shape == Sphere) o->AddComponent<SphereCollider>()->radius = c.size;
        if (c.shape == Box) o->AddComponent<BoxCollider>()->size = Vector3(2 * c.size);
        if (c.shape == Capsule) {
            auto* cap = o->AddComponent<CapsuleCollider>();
            cap->radius = c.size;
            // The total height is six radii, so half of it, three radii, lies below the centre.
            // For a radius of 0.2 that is a height of 1.2 and a lowest point 0.6 down.
            cap->height = 6 * c.size;
            lowest = 3 * c.size;
        }
        o->transform().SetPosition({0, lowest + c.gap, 0});
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetVelocity({0, -c.v0, 0});
        auto* log = o->AddComponent<Recorder>();
        // Stops at the first contact, so the record is read before anything else happens. The
        // bound of 200 steps is 4 seconds; the longest drop, 19.2 units from rest, needs about
        // 1.02.
        for (int i = 0; i < 200 && log->enter == 0; ++i) Step();
        // A fall of 4.625 from rest gives sqrt(2 * 37 * 4.625) = 18.5, and one of 0.338 gives
        // about 5.
        float expected = std::sqrt(c.v0 * c.v0 + 2 * g * c.gap);
        ASSERT_EQ(log->enter, 1);
        float reported = log->last.relativeVelocity.y;
        // The tolerance of 4 percent is 0.2 for an impact at 5 units per second, while gravity
        // adds 0.74 in a single step. For slow falls, reporting the speed of a neighbouring step
        // boundary is therefore not close enough.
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
    // The root has a body but no collider; the sphere belongs to the child. The contact has to
    // reach both the object that owns the collider and the one that owns the body.
    auto* rb = root->AddComponent<Rigidbody>();
    // World height 0.5 with a radius of 0.5: the foot just touches the slab from the start, and
    // the downward velocity makes the contact certain.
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
    // The volume spans -1 to 1, so the ball of radius 0.25 overlaps it while its centre goes from
    // -1.25 to 1.25. At 0.2 units per step that is about a dozen steps, comfortably more than the
    // five stays asked for below.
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
    // Unchanged to within rounding after passing right through: a trigger reports but exerts no
    // force, and with zero gravity nothing else acts on the ball.
    EXPECT_NEAR(ball->velocity().x, 10, 1e-4f);
}

TEST_F(PhysicsTest, HandlersMayAddBodiesAndCollidersDuringTheCallback) {
    // A piece is made and flung from inside the contact that created it.
    struct Spawner : Component {
        Rigidbody* spawned = nullptr;
        void OnCollisionEnter(const Collision& c) override {
            // One piece per run. Without this guard a second contact would replace `spawned`, and
            // the checks would look at a different body from the one made first.
            if (spawned) return;
            GameObject* g = scene().CreateGameObject("Piece");
            // Ten units away from the ball, so the piece's motion comes from its own push and not
            // from a collision with the ball.
            g->transform().SetPosition({10, 5, 0});
            g->AddComponent<BoxCollider>();
            spawned = g->AddComponent<Rigidbody>();
            spawned->mass = 0.1f;
            // The push reaches a body that was created a moment ago, inside a callback, and has
            // not yet been stepped. The speed of 3 along z must not be lost when the body joins
            // the world.
            spawned->AddForce({0, 0, 3}, ForceMode::VelocityChange);
            // Switches off the other party of the very contact being reported, so the world has to
            // cope with a collider vanishing while contacts are still being delivered.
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
    // The ball needs about three steps to land, which leaves some seven for the piece at 0.06
    // units each. Passing 0.2 shows that it really moves and does not merely store a velocity.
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
    // The ball has been pushed up to a centre of 1 and now has radius 1, so its top is at 2.
    // Queries must see the grown shape, not the one it was added with.
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit, 10));
    EXPECT_NEAR(hit.point.y, 2, 1e-2f);
    ground->isTrigger = true;  // the ground stops holding it up: 10 steps of free fall
    Step(10);
    // From a centre at 1 the ten steps drop it by 10 * 0.0004 * 55 = 0.22, to about 0.78. It would
    // hardly have moved had the slab gone on supporting it.
    EXPECT_NEAR(ball->transform().position().y, 1 - 10 * kDt * kDt * 55, 0.02f);
    sphere->SetEnabled(false);  // a body without colliders still falls
    Step();
    // The probe sits at the body's own centre, well above the slab, so an empty result means that
    // the disabled sphere has left the queries while its body lives on.
    EXPECT_TRUE(Physics::OverlapSphere(ball->transform().position(), 0.1f).empty());
    float y = ball->transform().position().y;
    Step();
    EXPECT_LT(ball->transform().position().y, y);
}

TEST_F(PhysicsTest, SleepingBodiesWakeWhenTheirSupportGoesOrMoves) {
    Physics::gravity = {0, -10, 0};
    struct Case {
        const char* what;
        // Receives the support and alters it without touching the ball, so the ball has to be
        // woken by the change itself.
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
        // Four seconds of rest, long enough for the ball to fall asleep. The assertion after it
        // guards the case: a ball still awake would fall in any event and prove nothing.
        Step(200);
        ASSERT_TRUE(ball->IsSleeping()) << c.what;
        c.change(*ground);
        Step(10);
        // Ten steps of free fall lower the ball by 0.22, to 0.28. Waking a single step late would
        // leave it at about 0.32, so the bound of 0.3 demands that it start falling in the first
        // step after the change.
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
    // Kinematic, so the body takes its placement from the transform. The parent's move alters the
    // child's world position without writing to the child itself, and the next step must still
    // pick that up.
    fix->AddComponent<Rigidbody>()->isKinematic = true;
    Step();
    character->transform().SetPosition({0, 0, 10});
    Step();
    // Probed at the new place and at the old one: the collider must have moved, not merely
    // appeared a second time.
    EXPECT_EQ(Physics::OverlapSphere({1, 0, 10}, 0.1f).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({1, 0, 0}, 0.1f).empty());
}

// --- queries ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, OverlapSphereFindsTouchingCollidersInEnableOrder) {
    Physics::gravity = Vector3(0);
    // The order of these calls is what the test checks against, since the results are expected in
    // the order in which the colliders were enabled and not by distance.
    auto make = [&](const char* name, Vector3 at, bool trigger, int layer) {
        GameObject* g = Object(name, at);
        g->layer = layer;
        auto* s = g->AddComponent<SphereCollider>();
        s->radius = 0.5f;
        s->isTrigger = trigger;
        return s;
    };
    SphereCollider* far = make("Far", {3, 0, 0}, false, 0);
    SphereCollider* a = make("A", {1.4f, 0, 0}, false, 0);       // 0.9 from the centre edge
    SphereCollider* trigger = make("T", {0, 1.4f, 0}, true, 0);  // triggers are seen
    SphereCollider* arm = make("Arm", {-1.4f, 0, 0}, false, 9);
    Rigidbody* body = Ball({0, 0, 1.4f});
    (void)far;
    // Four of the five spheres reach within 0.9 of the origin; the one at x = 3 stays 2.5 away and
    // must be left out. The trigger and the sphere on layer 9 count as well, because no mask is
    // given.
    auto found = Physics::OverlapSphere(Vector3(0), 1);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], a);
    EXPECT_EQ(found[1], trigger);
    EXPECT_EQ(found[2], arm);
    EXPECT_EQ(found[3], body->GetComponent<Collider>());
    // The mask leaves out the layer named "Arm", which is layer 9, so one of the four drops away.
    auto bodyOnly = Physics::OverlapSphere(Vector3(0), 1, ~LayerMask::GetMask({"Arm"}));
    EXPECT_EQ(bodyOnly.size(), 3u);
    // The nearest surfaces are 1.4 - 0.5 = 0.9 from the origin. A radius of 0.85 falls just short
    // of them, although it would reach them if the bounds were padded carelessly.
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0), 0.85f).empty());
}

// Probes just inside and just outside each shape, turned so that a mix-up of local and world
// axes shows. A box's margin (0.04) rounds its corners, as in Bullet's own narrow phase.
TEST_F(PhysicsTest, OverlapSphereMeetsEachShapeAtItsSurface) {
    // Three different angles, so the local axes line up with no world axis. The box has three
    // different side lengths for the same reason: swapping two of them changes the answers.
    const Quaternion turn = Quat::Euler(20, 30, 40);
    GameObject* box = Object("Box", {0, 0, 0});
    box->transform().SetRotation(turn);
    box->AddComponent<BoxCollider>()->size = {2, 1, 4};
    GameObject* capsule = Object("Capsule", {10, 0, 0});
    capsule->transform().SetRotation(turn);
    auto* c = capsule->AddComponent<CapsuleCollider>();
    c->radius = 0.25f;
    c->height = 2;
    // Direction 2 lays the capsule along its local z. With height 2 and radius 0.25 the tip is at
    // z = 1 and the straight part ends at 0.75.
    c->direction = 2;
    GameObject* ball = Object("Ball", {20, 0, 0});
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    // A body of two colliders on children: each is found as itself.
    GameObject* pair = Object("Pair", {30, 0, 0});
    pair->transform().SetRotation(turn);
    GameObject* left = Object("Left", Vector3(0), &pair->transform());
    // Set as a local position: the pair is turned, so the child has to be placed along the turned
    // axis and not along the world's x.
    left->transform().SetLocalPosition({-1, 0, 0});
    left->AddComponent<SphereCollider>()->radius = 0.3f;
    GameObject* rightObject = Object("Right", Vector3(0), &pair->transform());
    rightObject->transform().SetLocalPosition({1, 0, 0});
    BoxCollider* right = rightObject->AddComponent<BoxCollider>();
    // One body for both children makes a compound shape. The query must name the child it met, not
    // the body or its first child.
    pair->AddComponent<Rigidbody>()->isKinematic = true;
    auto tetra = std::make_shared<CollisionMesh>();
    tetra->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra->indices = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    GameObject* hull = Object("Hull", {40, 0, 0});
    hull->AddComponent<MeshCollider>()->sharedMesh = tetra;
    // Puts everything into the world before the table is built; the probes below are given in each
    // shape's local space and turned into world points.
    Step();

    // Lets the table state distances in the shape's own axes. With a scale of 1, a local offset of
    // 0.3 from a face is also 0.3 in the world.
    auto at = [](GameObject* g, Vector3 local) { return g->transform().TransformPoint(local); };
    // Most rows come in pairs around a known distance. The box face at x = 1 is 0.3 from a probe
    // at 1.3, so a radius of 0.31 meets it and 0.29 does not. The capsule's tip and side, the
    // sphere and the second child are each 0.5 away and are tried at 0.51 and 0.49.
    struct Case {
        const char* what;
        Vector3 centre;
        float radius;
        Collider* expect;  // none: nothing found
    } cases[] = {
        {"box face, in", at(box, {1.3f, 0.2f, 0.5f}), 0.31f, box->GetComponent<Collider>()},
        {"box face, out", at(box, {1.3f, 0.2f, 0.5f}), 0.29f, nullptr},
        {"box inside", at(box, {0.1f, 0, 1}), 0.01f, box->GetComponent<Collider>()},
        // 0.05 past the corner on each axis: 0.087 from a sharp corner, 0.116 from the rounded.
        {"box corner, sharp", at(box, {1.05f, 0.55f, 2.05f}), 0.1f, nullptr},
        {"box corner, round", at(box, {1.05f, 0.55f, 2.05f}), 0.12f, box->GetComponent<Collider>()},
        {"capsule cap, in", at(capsule, {0, 0, 1.5f}), 0.51f, c},
        {"capsule cap, out", at(capsule, {0, 0, 1.5f}), 0.49f, nullptr},
        {"capsule side, in", at(capsule, {0, 0.75f, 0.5f}), 0.51f, c},
        {"capsule side, out", at(capsule, {0.75f, 0, 0.5f}), 0.49f, nullptr},
        {"sphere, in", {21, 0, 0}, 0.51f, ball->GetComponent<Collider>()},
        {"sphere, out", {21, 0, 0}, 0.49f, nullptr},
        {"second child, in", at(pair, {2, 0, 0}), 0.51f, right},
        {"second child, out", at(pair, {2, 0, 0}), 0.49f, nullptr},
        {"hull, in", {40.2f, 0.2f, -0.5f}, 0.55f, hull->GetComponent<Collider>()},
        {"hull, out", {40.2f, 0.2f, -0.5f}, 0.45f, nullptr},
    };
    for (const Case& k : cases) {
        auto found = Physics::OverlapSphere(k.centre, k.radius);
        // The shapes stand 10 units apart and the probes are small, so a hit must be exactly one
        // collider; a second would mean that a shape was reported twice.
        if (k.expect) {
            ASSERT_EQ(found.size(), 1u) << k.what;
            EXPECT_EQ(found[0], k.expect) << k.what;
        } else {
            EXPECT_TRUE(found.empty()) << k.what;
        }
    }
}

TEST_F(PhysicsTest, RaycastReportsPointNormalDistanceAndAngle) {
    struct Case {
        // Tilt about the x axis. The ray falls vertically through the box's centre, so the tilt
        // changes the height it meets and the angle of the normal together.
        float slopeDegrees;
    } cases[] = {{0}, {20}, {30}, {45}};
    for (const Case& c : cases) {
        GameObject* slope = Object("Slope", Vector3(0));
        slope->transform().SetRotation(Quat::Euler(c.slopeDegrees, 0, 0));
        slope->AddComponent<BoxCollider>()->size = {10, 1, 10};
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vec3::down, hit, 20)) << c.slopeDegrees;
        // The top face passes through (0, 0.5 / cos a, 0) along the vertical.
        float top = 0.5f / std::cos(c.slopeDegrees * Mathf::Deg2Rad);
        // At 45 degrees the face is met at 0.5 / 0.7071 = 0.707, which makes the distance from y =
        // 5 about 4.293. At 0 degrees it is 0.5 and 4.5.
        EXPECT_NEAR(hit.point.y, top, 1e-3f) << c.slopeDegrees;
        EXPECT_NEAR(hit.distance, 5 - top, 1e-3f) << c.slopeDegrees;
        EXPECT_NEAR(Vec3::Angle(hit.normal, Vec3::up), c.slopeDegrees, 0.05f) << c.slopeDegrees;
        EXPECT_EQ(hit.collider, slope->GetComponent<Collider>());
        EXPECT_EQ(hit.transform, &slope->transform());
        // Even the steepest slope here is 4.29 below the start, so a ray of length 4 ends in the
        // air in all four cases.
        EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vec3::down, 4.0f));  // too short
        Destroy(slope);
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, RaycastSkipsTheColliderItStartsInAndSeesBodiesAndTriggers) {
    Slab(0);
    // Radius 1 around y = 3, so the first ray starts at the ball's exact centre and the second
    // meets its top at y = 4.
    Rigidbody* inside = Ball({0, 3, 0}, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 3, 0}, Vec3::down, hit, 10));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    EXPECT_NEAR(hit.distance, 3, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_EQ(hit.rigidbody, inside);
    EXPECT_NEAR(hit.point.y, 4, 1e-3f);
    GameObject* goal = Object("Goal", {0, 7, 0});
    // Centred at y = 7, between the second start point and the ball, so the trigger is now the
    // nearest thing on the ray and has to win over the solid ball behind it.
    auto* trigger = goal->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_EQ(hit.collider, trigger);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, ~0 & ~1));  // default layer off
}

TEST_F(PhysicsTest, RaysAndOverlapsSkipCollidersByTheirLayerAlsoInACompoundAndAfterALayerChange) {
    Slab(0);
    // A body of two colliders above the ground: the upper one on "Arm" (9), the lower on 0.
    GameObject* g = Object("Body", {0, 5, 0});
    // The parent object's own collider is on layer 9 while its child below stays on layer 0,
    // although both end up in one body. The filter must therefore look at colliders and not at the
    // body.
    g->layer = 9;
    g->AddComponent<BoxCollider>()->size = {1, 1, 1};
    GameObject* lower = Object("Lower", {0, 3, 0}, &g->transform());
    lower->AddComponent<BoxCollider>()->size = {1, 1, 1};
    g->AddComponent<Rigidbody>()->isKinematic = true;
    // The two masks are complements: together they cover everything, and no collider passes both.
    const int arm = 1 << 9, other = ~arm;
    struct Case {
        int mask;
        const char* hit;
        float y;
    };
    // The tops lie at 5.5 and 3.5. With `other` the ray has to pass through the upper part of a
    // body and still hit the lower part of the same body; layer 4 is empty, so the last mask finds
    // nothing.
    for (const Case& k : {Case{~0, "Body", 5.5f}, Case{other, "Lower", 3.5f},
                          Case{arm, "Body", 5.5f}, Case{1 << 4, nullptr, 0}}) {
        RaycastHit hit;
        bool any = Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, k.mask);
        ASSERT_EQ(any, k.hit != nullptr) << k.mask;
        // Without a hit there is no collider to read, so the checks on the record are skipped.
        if (!any) continue;
        EXPECT_EQ(hit.collider->gameObject().name, k.hit) << k.mask;
        EXPECT_NEAR(hit.point.y, k.y, 1e-3f) << k.mask;
    }
    // Both colliders on "Arm" now, without a step between: the query's own sync sees it.
    lower->layer = 9;
    RaycastHit hit;
    // Now neither part of the body passes the mask, and the ray goes on to the slab beneath. The
    // two overlap queries confirm it from the other side: the lower box answers to the arm mask
    // alone.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, other));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    EXPECT_EQ(Physics::OverlapSphere({0, 3, 0}, 0.2f, other).size(), 0u);
    EXPECT_EQ(Physics::OverlapSphere({0, 3, 0}, 0.2f, arm).size(), 1u);
}

TEST_F(PhysicsTest, QueriesInABatchSyncOnceButSeeCollidersEnabledInsideIt) {
    GameObject* a = Object("A", {0, 0, 0});
    a->AddComponent<SphereCollider>()->radius = 0.5f;
    // A query before the batch shows that the collider is found in the ordinary way, so a later
    // miss can be put down to the batch.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
    {
        PhysicsWorld::QueryBatch batch(&world());
        // Two batches are open at once and both close at the brace, the inner one first. The
        // queries after the brace check that leaving nested batches brings ordinary syncing back.
        PhysicsWorld::QueryBatch nested(&world());
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
        // Inside the batch a move is not synced (the batch's promise is that nothing moves) ...
        a->transform().SetPosition({5, 0, 0});
        // Still found at the old place, because the move has not been passed on to the world yet.
        // The two queries after the block show the same move taking effect.
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
        // ... but a collider that appears is.
        GameObject* b = Object("B", {0, 8, 0});
        b->AddComponent<SphereCollider>()->radius = 0.5f;
        EXPECT_EQ(Physics::OverlapSphere({0, 8, 0}, 0.1f).size(), 1u);
    }
    // Once the batch is gone, every query syncs again.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 0u);
    // The old place is empty and the new one is occupied, so the postponed move was delayed and
    // not lost.
    EXPECT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.1f).size(), 1u);
    PhysicsWorld::QueryBatch none(nullptr);  // no world: no batch, nothing to undo
}

// --- joints -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, SpringJointPullsTwoBodiesTogether) {
    Rigidbody* a = Ball({0, 0, 0}, 0.25f);
    Rigidbody* b = Ball({4, 0, 0}, 0.25f);
    auto* spring = a->gameObject().AddComponent<SpringJoint>();
    spring->connectedBody = b;
    // Fixed by hand, so that the spring runs between the two centres. The automatic anchor would
    // take the starting distance as the rest pose and there would be no stretch to measure.
    spring->autoConfigureConnectedAnchor = false;
    spring->connectedAnchor = Vector3(0);
    spring->spring = 10;
    spring->damper = 0;
    // The centres are 4 apart, so 3 units count as stretch. Up to this distance the spring is
    // slack.
    spring->maxDistance = 1;
    Step();
    // Stretch 3; implicit step: j = dt k x / (1 + k dt^2 (1/ma + 1/mb)).
    float j = kDt * 10 * 3 / (1 + 10 * kDt * kDt * 2);
    // The impulse is 0.6 / 1.008 = 0.5952, and with mass 1 that is also the speed. An explicit
    // spring would give 0.6, which the tolerance of 0.00001 rules out.
    EXPECT_NEAR(a->velocity().x, j, 1e-5f);
    EXPECT_NEAR(b->velocity().x, -j, 1e-5f);
    // Damped, they settle at the rest distance.
    spring->minDistance = 1;
    spring->damper = 2;
    Step(600);
    EXPECT_NEAR(Vec3::Distance(a->transform().position(), b->transform().position()), 1, 0.02f);
    // Destroying the joint frees the bodies.
    a->SetVelocity({-1, 0, 0});
    Destroy(spring);
    scene->Frame(0);
    Step(50);
    EXPECT_NEAR(a->velocity().x, -1, 1e-4f);
}

TEST_F(PhysicsTest, StiffSpringWithHeavyDampingStaysStable) {
    Rigidbody* a = Ball({0, 0, 0}, 0.25f, 1);
    Rigidbody* b = Ball({2, 0, 0}, 0.25f, 1);
    auto* spring = a->gameObject().AddComponent<SpringJoint>();
    spring->connectedBody = b;
    spring->autoConfigureConnectedAnchor = false;
    // Far beyond what explicit stepping can take: k dt^2 (1/ma + 1/mb) is 6000 * 0.0004 * 2 = 4.8,
    // and the damper's c dt (1/ma + 1/mb) is 500 * 0.02 * 2 = 20, which would flip the closing
    // speed and multiply it in every step.
    spring->spring = 6000;
    spring->damper = 500;
    Step(100);
    // Two balls of radius 0.25 touch at a distance of 0.5. Being within 0.6 and slow means that
    // they have closed up and stayed there instead of being thrown apart.
    EXPECT_LT(Vec3::Distance(a->transform().position(), b->transform().position()), 0.6f);
    EXPECT_LT(Vec3::Magnitude(a->velocity()), 1.0f);
}

TEST_F(PhysicsTest, ConfigurableJointPinsAHandToAKinematicAnchorAndLetsGo) {
    Physics::gravity = {0, -37, 0};
    Rigidbody* hand = Ball({0, 5, 0}, 0.2f);
    auto* joint = hand->gameObject().AddComponent<ConfigurableJoint>();
    // Shows that a joint whose motions have not been set yet holds nothing: five steps of free
    // fall give -37 * 0.02 * 5 = -3.7.
    Step(5);
    EXPECT_NEAR(hand->velocity().y, -37 * kDt * 5, 1e-3f);  // free: falls
    // Created where the hand is at this moment, so locking the joint has no gap to close and the
    // hand does not jump.
    GameObject* fix = Object("LeftHandFixPoint", hand->transform().position());
    auto* anchor = fix->AddComponent<Rigidbody>();
    anchor->isKinematic = true;
    joint->connectedBody = anchor;
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Locked;
    // The speed from the fall is removed before pinning, which makes `pinned` the place to hold
    // and keeps the first step from having to absorb an impact.
    hand->SetVelocity(Vector3(0));
    Vector3 pinned = hand->transform().position();
    Step(50);
    EXPECT_LT(Vec3::Distance(hand->transform().position(), pinned), 0.02f);
    // Let go in this order: the motions are freed and the reference is cleared before the anchor
    // is destroyed. A joint that still points at a destroyed body logs an error, which the check
    // below would catch.
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Free;
    joint->connectedBody = nullptr;
    Destroy(fix);
    scene->Frame(0);
    // errors.front() is evaluated only when the check fails, and then there is a message to show.
    EXPECT_TRUE(errors.empty()) << errors.front();
    Step(10);
    // Ten steps of free fall are 37 * 0.0004 * 55 = 0.81 units, so half a unit leaves room while
    // ruling out a hand that is still held.
    EXPECT_LT(hand->transform().position().y, pinned.y - 0.5f);
}

TEST_F(PhysicsTest, CharacterJointHoldsTheBodiesAtTheAnchor) {
    Physics::gravity = {0, -10, 0};
    GameObject* top = Object("Top", {0, 5, 0});
    top->AddComponent<CapsuleCollider>();
    top->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* limb = Object("Limb", {0, 3, 0});
    limb->AddComponent<CapsuleCollider>();
    auto* rb = limb->AddComponent<Rigidbody>();
    auto* joint = limb->AddComponent<CharacterJoint>();
    // In the limb's own space, which puts the anchor at (0, 4, 0) in the world: one unit above the
    // limb's centre and one below the top body's.
    joint->anchor = {0, 1, 0};
    joint->connectedBody = top->GetComponent<Rigidbody>();
    // A sideways shove, so the joint has to hold a swinging limb and not just one hanging still.
    rb->AddForce({3, 0, 0}, ForceMode::VelocityChange);
    Step(100);
    // The anchor stays at the top body's lower end; the limb hangs below it.
    EXPECT_LT(Vec3::Distance(limb->transform().TransformPoint({0, 1, 0}), {0, 4, 0}), 0.05f);
    EXPECT_LT(limb->transform().position().y, 3.2f);
}

// --- shape rebuilds -----------------------------------------------------------------------------

/// Twist of `limb` about the joint's x axis relative to `top`, in degrees.
float TwistDegrees(const Transform& top, const Transform& limb) {
    // The limb's rotation seen from `top`. For a twist about x, half the angle is found from the x
    // and w parts alone, which leaves any swing about the other axes out of the result.
    Quaternion q = glm::inverse(top.rotation()) * limb.rotation();
    // q and -q are the same rotation, so the sign is fixed to keep the angle within half a turn.
    // With x = -0.342 and w = -0.94 the formula would give -320 degrees; after the flip it gives
    // the 40 that is meant.
    if (q.w < 0) q = -q;
    return 2 * std::atan2(q.x, q.w) * Mathf::Rad2Deg;
}

/// The grab pulse scales a hand 2.5 times over 0.2 s; every frame rebuilds its shape. The joints on
/// it keep the rest pose they were made with.
TEST_F(PhysicsTest, JointsKeepTheirRestPoseThroughShapeRebuilds) {
    Rigidbody* hand = Ball({0, 0, 0}, 0.25f);
    Rigidbody* arm = Ball({1, 0, 0}, 0.25f);
    // The anchors are left to configure themselves, so the starting distance of 1 becomes the rest
    // length.
    auto* spring = hand->gameObject().AddComponent<SpringJoint>();
    spring->connectedBody = arm;
    spring->spring = 200;
    spring->damper = 20;
    Step();
    // Stretched to 1.6 while the pulse runs, then let go.
    for (int pulse = 0; pulse < 3; ++pulse) {
        // Moves the hand 0.6 further out, for a distance of 1.6. A joint that took its rest pose
        // anew during one of the rebuilds below would settle at a stretched length instead of 1.
        hand->transform().SetPosition({-0.6f, 0, 0});
        for (int i = 1; i <= 10; ++i) {
            // Rises from 1.3 in the first step to 2.5 in the fifth and falls back to 1 in the
            // tenth, so nearly every step brings a new shape.
            float s = 1 + 1.5f * (i <= 5 ? i / 5.0f : (10 - i) / 5.0f);
            hand->transform().SetLocalScale(Vector3(s, 1, s));
            Step();
        }
        hand->transform().SetLocalScale(Vector3(1));
        // Time for the damped spring to settle, so that the check sees the rest length and not a
        // passing moment.
        Step(200);
        EXPECT_NEAR(Vec3::Distance(hand->transform().position(), arm->transform().position()), 1,
                    0.02f)
            << "after pulse " << pulse;
    }
}

TEST_F(PhysicsTest, CharacterJointLimitHoldsThroughShapeRebuilds) {
    // Twisted hard against its 70 degree limit while its shape changes every fifth step; held by a
    // kinematic body, then by the world.
    for (bool toWorld : {false, true}) {
        // Also present in the world case, where the joint does not use it: its unmoved rotation is
        // the reference from which the twist is measured.
        GameObject* top = Object("Top", {0, 0, 0});
        top->AddComponent<Rigidbody>()->isKinematic = true;
        GameObject* limb = Object("Limb", {1, 0, 0});
        // Direction 0 lays the capsule along x, the axis it is twisted about, so the twist hardly
        // moves the limb's centre.
        limb->AddComponent<CapsuleCollider>()->direction = 0;
        auto* rb = limb->AddComponent<Rigidbody>();
        rb->maxAngularVelocity = 50;
        auto* joint = limb->AddComponent<CharacterJoint>();
        joint->anchor = {-1, 0, 0};
        // Left unset, the joint holds the limb to the world. That path keeps its rest pose
        // separately from a body, hence the second round.
        if (!toWorld) joint->connectedBody = top->GetComponent<Rigidbody>();
        joint->lowTwistLimit = -20;
        joint->highTwistLimit = 70;
        float most = 0;
        for (int i = 0; i < 150; ++i) {
            rb->AddTorque({3, 0, 0}, ForceMode::Acceleration);
            // Alternates between 1 and 2.5 every five steps. The x scale stays at 1, so the anchor
            // one unit along x keeps its place while the shape around it changes.
            float s = 1 + 1.5f * float((i / 5) % 2);
            limb->transform().SetLocalScale(Vector3(1, s, s));
            Step();
            // The largest twist over the whole run, since a limit that slipped at one rebuild
            // might have recovered by the end.
            most = std::max(most, TwistDegrees(top->transform(), limb->transform()));
        }
        // Checked from both sides: the torque must have driven the limb up to the limit, and the
        // limit must not have crept further with each rebuild.
        EXPECT_NEAR(most, 70, 3) << (toWorld ? "world" : "body");
        EXPECT_LT(Vec3::Distance(limb->transform().TransformPoint({-1, 0, 0}), {0, 0, 0}), 0.05f)
            << (toWorld ? "world" : "body");
        Destroy(top);
        Destroy(limb);
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, ShapeRebuildsKeepContactsAndMotion) {
    Physics::gravity = {0, -10, 0};
    Slab(0);
    Rigidbody* ball = Ball({0, 0.5f, 0});
    auto* log = ball->gameObject().AddComponent<Recorder>();
    Step(20);
    ASSERT_EQ(log->enter, 1);
    ball->SetAngularVelocity({0, 2, 0});
    for (int i = 0; i < 20; ++i) {
        // Alternates between radius 0.5 and 0.51, so each step has a changed shape while the ball
        // rests on the slab. The change is small enough for the contact to persist.
        ball->transform().SetLocalScale(Vector3(i % 2 ? 1.02f : 1));
        Step();
    }
    // Still a single enter and no exit: swapping the shape must not end the pair and begin it
    // again, or landing effects would fire once per rebuild.
    EXPECT_EQ(log->enter, 1);
    EXPECT_EQ(log->exit, 0);
    // The power has a base of 1, as Ball sets the angular drag to 0, so the expected spin is
    // simply 2. Rebuilding must not reset or rescale it.
    EXPECT_NEAR(ball->angularVelocity().y, 2 * std::pow(1 - 0.0f * kDt, 20.0f), 0.05f);
}

// --- drives, soft limits, wide swings, projection
// ---------------------------------------------------

/// A body held to a fixed point in the world by a configurable joint whose linear motions are
/// free and whose rotation is locked.
ConfigurableJoint* Slider(Rigidbody* rb) {
    auto* j = rb->gameObject().AddComponent<ConfigurableJoint>();
    // With the rotation locked, a force on the body cannot turn it, and the position along an axis
    // is the whole state a test has to look at.
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    return j;
}

TEST_F(PhysicsTest, LinearDriveRestsWhereItsSpringHoldsTheWeight) {
    // m = 2, g = 10, k = 100: the drive holds the body m g / k = 0.2 below its target.
    Physics::gravity = {0, -10, 0};
    Rigidbody* rb = Ball({0, 5, 0}, 0.5f, 2);
    ConfigurableJoint* j = Slider(rb);
    j->yDrive.positionSpring = 100;
    // Some damping so that the body comes to rest within the eight seconds below. It does not
    // affect where it rests, since a damper exerts no force at zero speed.
    j->yDrive.positionDamper = 20;
    // Measured from where the joint was made, at y = 5. The target is therefore 5.5, and the sag
    // of 0.2 brings the resting height to 5.3.
    j->targetPosition = {0, 0.5f, 0};
    Step(400);
    EXPECT_NEAR(rb->transform().position().y, 5 + 0.5f - 0.2f, 1e-3f);
    EXPECT_NEAR(rb->transform().position().x, 0, 1e-4f);
    // Capped at 15 against a weight of 20, it only slows the fall: a = (20 - 15) / 2.
    j->yDrive.maximumForce = 15;
    // A second to leave the transition behind. As the body sinks below its target, the drive asks
    // for more than 15 and stays at its cap, so the measured second has a constant acceleration of
    // -2.5.
    Step(50);
    float before = rb->velocity().y;
    Step(50);
    EXPECT_NEAR(rb->velocity().y - before, -2.5f * 50 * kDt, 1e-3f);
}

TEST_F(PhysicsTest, LinearDriveOscillatesWithTheSpringsPeriod) {
    // k = 100, m = 1: period 2 pi sqrt(m / k) = 0.628 s.
    Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 1);
    ConfigurableJoint* j = Slider(rb);
    // No damper at first, as the period is to be read from a free oscillation.
    j->xDrive.positionSpring = 100;
    j->targetPosition = {0.5f, 0, 0};
    std::vector<float> upward;  // times the body passes its target moving in +x
    // Position relative to the target at the previous step; the body starts 0.5 short of it.
    float last = -0.5f;
    // Three upward passes span two full periods. The limit of 200 steps is 4 seconds, over six
    // periods, so the loop ends early unless the drive does not work.
    for (int i = 1; i <= 200 && upward.size() < 3; ++i) {
        Step();
        float x = rb->transform().position().x - 0.5f;
        // Places the pass within the step by a straight line between the two positions. From -0.03
        // to 0.01 the overshoot is 0.01 / 0.04 = 0.25 of a step, so the pass is dated a quarter of
        // a step back. Whole steps alone would be as coarse as the tolerance.
        if (last < 0 && x >= 0) upward.push_back(kDt * (float(i) - x / (x - last)));
        last = x;
    }
    ASSERT_EQ(upward.size(), 3u);
    EXPECT_NEAR((upward[2] - upward[0]) / 2, 2 * 3.14159265f * std::sqrt(1 / 100.0f), 0.02f);
    // A critically damped drive (c = 2 sqrt(k m)) reaches the target without passing it.
    j->xDrive.positionDamper = 20;
    // The body is passing x = 0.5 at nearly its top speed, about 5 units per second, when the new
    // target is set. Critical damping must absorb this speed as well and still not carry it past
    // 2.
    j->targetPosition = {2, 0, 0};
    float most = 0;
    for (int i = 0; i < 200; ++i) {
        Step();
        most = std::max(most, rb->transform().position().x);
    }
    EXPECT_LE(most, 2.001f);
    EXPECT_NEAR(rb->transform().position().x, 2, 0.01f);
}

TEST_F(PhysicsTest, AngularDriveTurnsToItsTargetAndHoldsATorqueByItsStiffness) {
    Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 1);
    auto* j = rb->gameObject().AddComponent<ConfigurableJoint>();
    // The centre is held in place, so whatever the drive does appears as rotation.
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    j->angularXDrive.positionSpring = 50;
    j->angularXDrive.positionDamper = 5;
    j->targetRotation = Quat::AngleAxis(30, Vector3(1, 0, 0));
    Step(300);
    Quaternion q = rb->transform().rotation();
    // The rotation is about x alone, so twice the arctangent of x over w is the whole angle.
    EXPECT_NEAR(2 * std::atan2(q.x, q.w) * Mathf::Rad2Deg, 30, 0.2f);
    // Back to rest under a steady torque of 5 about x: the angle is 5 / 50 rad.
    j->targetRotation = Quaternion(1, 0, 0, 0);
    for (int i = 0; i < 400; ++i) {
        // Repeated before each step, because a torque of this kind lasts for one step.
        rb->AddTorque({5, 0, 0});
        Step();
    }
    q = rb->transform().rotation();
    EXPECT_NEAR(2 * std::atan2(q.x, q.w), 0.1f, 1e-3f);
    // The steady torque acts about x, so any y part would mean that the drive leaks into another
    // axis.
    EXPECT_NEAR(q.y, 0, 1e-4f);
}

TEST_F(PhysicsTest, SoftLimitsGiveWayByTheirSpring) {
    // Twisted by a steady torque of 4 against a 30 degree limit with spring 20: it rests at
    // 30 degrees + 4 / 20 rad.
    GameObject* top = Object("Top", {0, 0, 0});
    top->AddComponent<Rigidbody>()->isKinematic = true;
    Rigidbody* limb = Ball({1, 0, 0}, 0.5f, 1);
    auto* j = limb->gameObject().AddComponent<CharacterJoint>();
    j->anchor = {-1, 0, 0};
    j->connectedBody = top->GetComponent<Rigidbody>();
    j->lowTwistLimit = -30;
    j->highTwistLimit = 30;
    // Spring 20 with damper 4. Under a torque of 4 it gives 4 / 20 = 0.2 rad, or 11.46 degrees, so
    // the limb rests at about 41.5 degrees. A hard limit would stop it at 30.
    j->twistLimitSpring = {20, 4};
    for (int i = 0; i < 400; ++i) {
        limb->AddTorque({4, 0, 0});
        Step();
    }
    EXPECT_NEAR(TwistDegrees(top->transform(), limb->transform()), 30 + 0.2f * Mathf::Rad2Deg,
                0.3f);
    // A soft linear limit: 0.5 of slack, then a spring of 100 against a pull of 10.
    Rigidbody* rb = Ball({0, 10, 0}, 0.5f, 1);
    // Slider supplies the locked rotation; the linear motions are then set here so that x alone
    // can move.
    ConfigurableJoint* s = Slider(rb);
    s->xMotion = ConfigurableJointMotion::Limited;
    s->yMotion = s->zMotion = ConfigurableJointMotion::Locked;
    s->linearLimits = {0.5f, -1, -1};
    s->linearLimitSpring = {100, 20};
    for (int i = 0; i < 400; ++i) {
        rb->AddForce({10, 0, 0});
        Step();
    }
    // Half a unit of free travel plus 10 / 100 = 0.1 of give in the spring. The starting x is 0,
    // so the position is the travel itself.
    EXPECT_NEAR(rb->transform().position().x, 0.5f + 0.1f, 1e-3f);
}

TEST_F(PhysicsTest, CharacterJointSwingsUpToItsWideLimits) {
    // Swing limits up to 177 (the middle Euler angle used to be held below 85): pushed about the
    // swing axis, then also twisted about its own axis; the 10 degree twist limit still holds.
    struct Case {
        Vector3 torque;
        float swing1, swing2, expected;  // degrees between the limb's axis and its rest
        // Both swings wide: the twist goes in the middle of Bullet's Euler angles, which bounds a
        // box of angles rather than the twist about the limb's own axis.
        bool bothWide;
    } cases[] = {{{0, 12, 0}, 150, 30, 150, false},
                 {{0, 0, 12}, 30, 120, 120, false},
                 {{0, 12, 0}, 177, 40, 177, false},
                 {{0, 12, 0}, 100, 100, 100, true}};
    for (const Case& c : cases) {
        GameObject* top = Object("Top", {0, 0, 0});
        top->AddComponent<Rigidbody>()->isKinematic = true;
        Rigidbody* limb = Ball({1, 0, 0}, 0.3f, 1);
        limb->maxAngularVelocity = 20;
        auto* j = limb->gameObject().AddComponent<CharacterJoint>();
        // Puts the joint at the origin, where `top` is, so the limb's centre moves on a sphere of
        // radius 1 around it.
        j->anchor = {-1, 0, 0};
        j->connectedBody = top->GetComponent<Rigidbody>();
        j->lowTwistLimit = -10;
        j->highTwistLimit = 10;
        j->swing1Limit = c.swing1;
        j->swing2Limit = c.swing2;
        float most = 0, twist = 0;
        for (int i = 0; i < 400; ++i) {
            Vector3 torque = c.torque;
            // The twist is added once the limb has had four seconds to reach its swing limit. The
            // torque is given in the limb's own frame and turned into the world, because the
            // limb's axis has swung far from x by then.
            if (i >= 200) torque += limb->transform().rotation() * Vector3(4, 0, 0);
            limb->AddTorque(torque, ForceMode::Acceleration);
            Step();
            Vector3 along = limb->transform().position() - top->transform().position();
            // The angle of the arm from the joint to the limb's centre against its starting
            // direction along x. It ignores twist about that arm, so swing and twist are judged
            // apart.
            most = std::max(most, Vec3::Angle(along, Vector3(1, 0, 0)));
            twist = std::max(twist, std::fabs(TwistDegrees(top->transform(), limb->transform())));
        }
        // Both directions matter: the limb must get as far as its limit and must not pass it. The
        // last row, where both swings are wide, is given a looser tolerance of 5 degrees.
        EXPECT_NEAR(most, c.expected, c.bothWide ? 5 : 2) << c.swing1 << " / " << c.swing2;
        if (!c.bothWide) {
            EXPECT_LT(twist, 12) << c.swing1 << " / " << c.swing2;
        }
        Destroy(top);
        Destroy(&limb->gameObject());
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, ProjectionPullsAStretchedJointBackWithinItsDistance) {
    // A heavy body hung from a light one: the solver lets the chain stretch; projection moves the
    // heavy body back to within 0.01 of its anchor after every step.
    Physics::gravity = {0, -37, 0};
    for (bool project : {false, true}) {
        // A mass of 0.05 carrying one of 100, a ratio of 2000. Iterative solvers converge slowly
        // on such a chain, which is what opens the gap between the two.
        Rigidbody* light = Ball({0, 0, 0}, 0.2f, 0.05f);
        // No connected body, so the light ball is pinned to the world at its starting point.
        auto* pin = light->gameObject().AddComponent<ConfigurableJoint>();
        pin->xMotion = pin->yMotion = pin->zMotion = ConfigurableJointMotion::Locked;
        Rigidbody* heavy = Ball({0, -1, 0}, 0.4f, 100);
        auto* hang = heavy->gameObject().AddComponent<ConfigurableJoint>();
        // One unit above the heavy ball's centre, which is where the light ball's centre is; the
        // gap therefore starts at zero.
        hang->anchor = {0, 1, 0};
        hang->connectedBody = light;
        hang->xMotion = hang->yMotion = hang->zMotion = ConfigurableJointMotion::Locked;
        if (project) {
            hang->projectionMode = JointProjectionMode::PositionAndRotation;
            hang->projectionDistance = 0.01f;
        }
        float most = 0;
        for (int i = 0; i < 50; ++i) {
            // An added sideways pull, so the stretch is not along a single axis.
            heavy->AddForce({400, 0, 0});
            Step();
            // Distance between the heavy body's anchor and the light body's centre, which is zero
            // for a joint that holds perfectly. The worst step counts, since projection has to act
            // after every one.
            most = std::max(most, Vec3::Distance(heavy->transform().TransformPoint({0, 1, 0}),
                                                 light->transform().position()));
        }
        // The run without projection has to show a gap of more than 0.05. Otherwise the run with
        // it could pass merely because the solver had coped unaided.
        if (project)
            EXPECT_LE(most, 0.0101f);
        else
            EXPECT_GT(most, 0.05f);  // the case projection is for
        Destroy(&light->gameObject());
        Destroy(&heavy->gameObject());
        scene->Frame(0);
    }
}

// --- layers -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionMatrixDecidesWhoMeetsAndFollowsLayerChanges) {
    // Looked up by name and then compared with 8 and 9, as other tests here use the plain numbers.
    const int body = LayerMask::NameToLayer("Body"), arm = LayerMask::NameToLayer("Arm");
    ASSERT_EQ(body, 8);
    ASSERT_EQ(arm, 9);
    Physics::IgnoreLayerCollision(body, arm);
    // Asked with the arguments swapped: a pair of layers has no order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(arm, body));
    struct Case {
        int ballLayer, groundLayer;
        bool meets;
    } cases[] = {{body, arm, false}, {arm, arm, true}, {body, body, true}, {0, arm, true}};
    for (const Case& c : cases) {
        BoxCollider* ground = Slab(0);
        ground->gameObject().layer = c.groundLayer;
        Rigidbody* ball = Ball({0, 1, 0});
        ball->gameObject().layer = c.ballLayer;
        ball->SetVelocity({0, -10, 0});
        // Gravity is still zero here, so the ball covers 0.2 per step and 4 units in all. If
        // nothing stops it, it ends at y = -3, which makes the sign of y a clear verdict.
        Step(20);
        EXPECT_EQ(ball->transform().position().y > 0, c.meets)
            << c.ballLayer << " on " << c.groundLayer;
        Destroy(&ground->gameObject());
        Destroy(&ball->gameObject());
        scene->Frame(0);
    }
    // Moving between layers at run time: resting on the ground, then through it.
    BoxCollider* ground = Slab(0);
    ground->gameObject().layer = body;
    Rigidbody* ball = Ball({0, 0.5f, 0});
    ball->gameObject().layer = body;
    Physics::gravity = {0, -10, 0};
    Step(20);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
    // The contact already exists when the layer changes, so it has to be dropped for a resting
    // ball. Free fall over 20 steps is 0.84, enough to take the centre from 0.5 to below 0.
    ball->gameObject().layer = arm;
    Step(20);
    EXPECT_LT(ball->transform().position().y, 0);
}

/// Contacts go only to types that handle them; a handler inherited from a base class counts.
TEST_F(PhysicsTest, ContactsReachInheritedHandlers) {
    // Overrides nothing itself; the handlers come from Recorder. A test for handlers that looked
    // at the final type alone would miss them.
    struct Inherited final : Recorder {};
    Slab(0);
    Rigidbody* ball = Ball({0, 0.6f, 0});
    ball->SetVelocity({0, -5, 0});
    auto* log = ball->gameObject().AddComponent<Inherited>();
    EXPECT_TRUE(log->HandlesContacts());
    // A Rigidbody has no contact handlers, so it is passed over when contacts are delivered.
    EXPECT_FALSE(ball->HandlesContacts());
    Step(10);
    EXPECT_EQ(log->enter, 1);
    EXPECT_GT(log->stay, 0);
}

/// Layers that never meet are not even paired, so a change that lets two resting, overlapping
/// colliders meet must find them at once: a body's layer, a static's layer, the matrix, a trigger.
TEST_F(PhysicsTest, OverlappingCollidersAtRestMeetOnceTheirLayersMay) {
    const int body = LayerMask::NameToLayer("Body"), arm = LayerMask::NameToLayer("Arm");
    struct Case {
        const char* change;
        bool trigger;
    } cases[] = {
        {"ball layer", false}, {"ground layer", false}, {"matrix", false}, {"ball layer", true}};
    for (const Case& c : cases) {
        // Set again at the start of each case, because the "matrix" case turns it off.
        Physics::IgnoreLayerCollision(body, arm);
        BoxCollider* ground = Slab(0);
        ground->gameObject().layer = arm;
        ground->isTrigger = c.trigger;
        // The centre is 0.2 above a slab with its top at 0, so the ball of radius 0.5 is sunk 0.3
        // into it from the start. With zero gravity it neither moves nor triggers a new pairing by
        // itself.
        Rigidbody* ball = Ball({0, 0.2f, 0});
        ball->gameObject().layer = body;
        auto* log = ball->gameObject().AddComponent<Recorder>();
        Step(10);
        ASSERT_EQ(log->enter + log->triggerEnter, 0) << c.change;
        // The ball has not been pushed out, so the overlap really went unnoticed while the layers
        // were kept apart.
        ASSERT_NEAR(ball->transform().position().y, 0.2f, 1e-4f) << c.change;
        if (std::string(c.change) == "ball layer") ball->gameObject().layer = arm;
        if (std::string(c.change) == "ground layer") ground->gameObject().layer = 0;
        // The third argument lifts the ban. Neither object is touched, so the world must react to
        // the matrix alone.
        if (std::string(c.change) == "matrix") Physics::IgnoreLayerCollision(body, arm, false);
        Step(20);
        if (c.trigger) {
            EXPECT_EQ(log->triggerEnter, 1) << c.change;
        } else {
            EXPECT_EQ(log->enter, 1) << c.change;
            // A solid contact pushes the ball up towards 0.5. A trigger reports the overlap but
            // leaves the ball where it is, so this is asked of solid slabs only.
            EXPECT_GT(ball->transform().position().y, 0.45f) << c.change;
        }
        Destroy(&ground->gameObject());
        Destroy(&ball->gameObject());
        scene->Frame(0);
    }
}

/// An arm collider on "Arm" under a body on "Body", with Body and Arm apart: the arm passes through
/// a slab on "Body" and the torso through one on "Arm", each by its own layer.
TEST_F(PhysicsTest, CompoundCollidersMeetOthersByTheirOwnLayer) {
    const int body = LayerMask::NameToLayer("Body"), arm = LayerMask::NameToLayer("Arm");
    Physics::IgnoreLayerCollision(body, arm);
    Physics::gravity = {0, -10, 0};
    struct Case {
        int slabLayer;
        float restingHeight;  // of the body's object; below 0 when it falls through
    } cases[] = {
        {arm, 1.5f},   // the arm, hanging 1 below the torso, lands on it
        {body, 0.5f},  // the arm passes; the torso lands
        {0, 1.5f},     // the default layer meets both; the arm touches first
    };
    for (const Case& c : cases) {
        BoxCollider* slab = Slab(0);
        slab->gameObject().layer = c.slabLayer;
        GameObject* torso = Object("Torso", {0, 3, 0});
        torso->layer = body;
        torso->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* rb = torso->AddComponent<Rigidbody>();
        // The arm hangs two units to the side. Landing on it would tip the torso over if it could
        // turn, and the resting height would no longer tell which collider landed.
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        // World position: two units beside the torso and one below, so the arm reaches a slab one
        // unit earlier.
        GameObject* limb = Object("Left Arm", {2, 2, 0}, &torso->transform());
        limb->layer = arm;
        limb->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* log = torso->AddComponent<Recorder>();
        Step(100);
        // When the arm lands its centre is at 0.5 and the torso one above, at 1.5. When the arm
        // passes through, the torso lands at 0.5 by itself.
        EXPECT_NEAR(torso->transform().position().y, c.restingHeight, 0.05f)
            << "slab on layer " << c.slabLayer;
        ASSERT_GE(log->enter, 1) << "slab on layer " << c.slabLayer;
        // `thisCollider` is the receiver's own part in the contact. It tells which of the two
        // spheres landed, which the object receiving the callback cannot, as the torso hears of
        // both.
        EXPECT_EQ(log->last.GetContact(0).thisCollider->gameObject().layer,
                  c.slabLayer == body ? body : arm);
        Destroy(torso);
        Destroy(&slab->gameObject());
        scene->Frame(0);
    }
}

/// The layers and the collision matrix come from a settings file; a bad one is refused whole with
/// an error that names it, and the built-in names with every layer colliding apply.
TEST_F(PhysicsTest, LayerSettingsLoadFromAFileAndBadFilesFallBack) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "wm_physics_settings";
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& text) {
        std::string path = (dir / "Physics.json").string();
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the path is handed to LoadSettings.
        std::ofstream(path) << text;
        return path;
    };
    // The shipped file: Body 8 and Arm 9 never meet, the rest do.
    ASSERT_TRUE(Physics::LoadSettings(WM_ASSETS_DIR "/ProjectSettings/Physics.json"));
    EXPECT_EQ(LayerMask::NameToLayer("Body"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Arm"), 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 8));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(9, 9));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, 8));

    // A pair may name its layers or give their numbers, and may mix both. Naming "Debris" twice
    // makes a layer ignore itself.
    ASSERT_TRUE(Physics::LoadSettings(write(
        R"({"layers": {"0": "Default", "8": "Body", "9": "Arm", "12": "Debris"},
            "ignoreCollisions": [["Debris", "Debris"], [12, "Body"]]})")));
    EXPECT_EQ(LayerMask::NameToLayer("Debris"), 12);
    EXPECT_EQ(LayerMask::LayerToName(4), "");  // left out: unnamed
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(12, 12));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 12));
    // The pair 8 and 9 was ignored by the previous file and is not mentioned in this one. Loading
    // replaces the matrix; it does not add to it.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_TRUE(errors.empty());

    // `says` is a fragment the error must contain: the path to the offending value for a wrong
    // entry, or a few words of the reason.
    struct Bad {
        const char* text;
        const char* says;
    } bad[] = {
        {R"({"layers": {"8": "Body"})", "line"},
        {R"({"layers": {"32": "Far"}})", "/layers/32"},
        {R"({"layers": {"x": "Far"}})", "/layers/x"},
        {R"({"layers": {"8": 3}})", "/layers/8"},
        {R"({"layers": {"8": "Body", "9": "Body"}})", "already layer 8"},
        {R"({"ignoreCollisions": [["Body", "Legs"]]})", "no layer is named \"Legs\""},
        {R"({"ignoreCollisions": [["Body"]]})", "/ignoreCollisions/0"},
        {R"({"ignoreCollisions": [[8, 40]]})", "/ignoreCollisions/0/1"},
        {R"({"collisions": []})", "unknown member"},
    };
    for (const Bad& b : bad) {
        // Plants a setting that no file here mentions. The check at the end of the loop then shows
        // that a refused file really puts the matrix back, rather than leaving the old one in
        // place.
        Physics::IgnoreLayerCollision(3, 4);
        errors.clear();
        EXPECT_FALSE(Physics::LoadSettings(write(b.text))) << b.text;
        // Exactly one message per bad file, so a single mistake does not set off a string of
        // errors.
        ASSERT_EQ(errors.size(), 1u) << b.text;
        EXPECT_NE(errors[0].find("Physics.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(b.says), std::string::npos) << errors[0];
        EXPECT_EQ(LayerMask::NameToLayer("Body"), 8);
        // The last good file left layer 4 without a name, so finding "Water" there shows that the
        // built-in names have come back.
        EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4)) << b.text;
    }
    errors.clear();
    // A file that cannot be found is handled like a malformed one: refused, with one error.
    EXPECT_FALSE(Physics::LoadSettings((dir / "missing.json").string()));
    EXPECT_EQ(errors.size(), 1u);
}

// --- continuous collision ---------------------------------------------------------------------

TEST_F(PhysicsTest, FastBodiesDoNotTunnelThroughAThinSlab) {
    // At 150 units per second a body covers 3 units per step, and at 400 it covers 8, against a
    // slab 0.5 thick. Tested at step ends only, the slower one would go from y = 4 to 1 to -2 and
    // miss the slab altogether.
    struct Case {
        const char* shape;
        float speed;
    } cases[] = {{"sphere", 150}, {"capsule", 150}, {"box", 150}, {"sphere", 400}};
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
        // A sinking of 0.1 below the surface is tolerated for the centre. A body that got through
        // would be many units down after 30 steps.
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
        // Spacing equals the box size, so neighbours touch from the start. Look-ahead contacts
        // between them could hold the rear ones back or drive the front ones on.
        GameObject* g = Object("Car", {0.3f * float(i), 2, 0});
        g->AddComponent<BoxCollider>()->size = Vector3(0.3f);
        auto* rb = g->AddComponent<Rigidbody>();
        // Set after the body is in the world: the switch takes effect at the next step.
        rb->collisionDetectionMode = CollisionDetectionMode::Discrete;
        rb->SetVelocity({30, 0, 0});
        train.push_back(rb);
    }
    // Ten steps at 30 units per second are 6 units, which each box has to cover from its own
    // starting place.
    Step(10);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(train[size_t(i)]->transform().position().x, 0.3f * float(i) + 6, 0.05f) << i;
}

TEST_F(PhysicsTest, RemovingAFastBodyMidFlightLeavesNothingBehind) {
    // A fast body gets look-ahead contacts for the next step; removing it right after a step must
    // not leave them pointing at it (the sanitizer catches a stale one when the slab goes).
    BoxCollider* slab = Slab(0, 0.5f);
    GameObject* g = Object("Fast", {0, 2, 0});
    g->AddComponent<SphereCollider>()->radius = 0.2f;
    // Three units per step from a height of 2, so the slab lies within reach of the very first
    // step.
    g->AddComponent<Rigidbody>()->SetVelocity({0, -150, 0});
    Step();
    // The fast body goes before the slab. A contact record left behind would then be met when the
    // slab is removed.
    Destroy(g);
    scene->Frame(0);
    Destroy(&slab->gameObject());
    scene->Frame(0);
    // The static slab counts as a body in the world too, so zero means that both have been taken
    // out.
    EXPECT_EQ(world().bodyCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PhysicsTest, OverlapIsResolvedNoFasterThanTheDepenetrationCap) {
    Slab(0, 2);
    // A unit box centred at -0.5 in a slab from -2 to 0: it is completely inside, with its top
    // level with the surface.
    GameObject* g = Object("Sunk", {0, -0.5f, 0});
    g->AddComponent<BoxCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    rb->maxDepenetrationVelocity = 2;
    float last = g->transform().position().y;
    for (int i = 0; i < 20; ++i) {
        Step();
        float y = g->transform().position().y;
        // A cap of 2 units per second allows 0.04 per step. The box needs to rise a full unit to
        // get clear, and 20 steps allow 0.8 at most, so the cap is under test for the whole run.
        EXPECT_LE(y - last, 2 * kDt + 1e-3f);
        last = y;
    }
    // The opposite bound: the box must have risen by more than 0.2, so a world that did not push
    // it out at all would fail.
    EXPECT_GT(last, -0.5f + 0.2f);
}

// --- colliders ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ChildCollidersFormOneBodyWithTheirCommonCentreOfMass) {
    GameObject* root = Object("Dumbbell", {0, 0, 0});
    // Two equal boxes at -1 and 3 have their common centre at x = 1, away from the root object's
    // origin at 0.
    for (float x : {-1.0f, 3.0f})
        Object("End", {x, 0, 0}, &root->transform())->AddComponent<BoxCollider>();
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = 2;
    Step();
    EXPECT_NEAR(rb->worldCenterOfMass().x, 1, 1e-4f);
    // Applied exactly at the common centre of mass, so it must give speed without spin: an impulse
    // of 1 on mass 2 is 0.5. If the origin were taken for the centre, the body would start to
    // turn.
    rb->AddForceAtPosition({0, 1, 0}, {1, 0, 0}, ForceMode::Impulse);
    Step();
    EXPECT_NEAR(rb->velocity().y, 0.5f, 1e-4f);
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 0, 1e-4f);
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirContainersScale) {
    GameObject* objects = Object("Objects", Vector3(0));
    GameObject* block = Object("Block", {0, 0, 0}, &objects->transform());
    block->AddComponent<BoxCollider>()->size = {2, 2, 2};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_NEAR(hit.point.y, 1, 1e-3f);
    // Scales the parent and leaves the block itself untouched. No step follows, so the next ray
    // has to notice the new world scale on its own.
    objects->transform().SetLocalScale(Vector3(1.3f));
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_NEAR(hit.point.y, 1.3f, 1e-3f);
    // A second ray from the side shows that the scale is applied across the block and not only to
    // its height.
    ASSERT_TRUE(Physics::Raycast({10, 0, 0}, Vec3::left, hit, 20));
    EXPECT_NEAR(hit.point.x, 1.3f, 1e-3f);
}

TEST_F(PhysicsTest, MeshCollidersAreConvexOnBodiesAndConcaveWhenStatic) {
    // A unit square floor of two triangles.
    auto floor = std::make_shared<CollisionMesh>();
    floor->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Wound so that both normals point up: from the first corner, (10, 0, 10) x (10, 0, 0) points
    // along +y.
    floor->indices = {0, 2, 1, 0, 3, 2};
    GameObject* ground = Object("Floor", Vector3(0));
    ground->AddComponent<MeshCollider>()->sharedMesh = floor;
    auto tetra = std::make_shared<CollisionMesh>();
    tetra->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra->indices = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    GameObject* piece = Object("Piece", {0, 2, 0});
    auto* hull = piece->AddComponent<MeshCollider>();
    hull->sharedMesh = tetra;
    // The moving piece takes the convex form and the static floor above keeps its triangles as
    // they are.
    hull->convex = true;
    auto* rb = piece->AddComponent<Rigidbody>();
    Physics::gravity = {0, -10, 0};
    Step(100);
    // The object's origin is one corner of the tetrahedron, so at rest it lies on the floor or a
    // little above it, depending on how the piece settles.
    EXPECT_GT(piece->transform().position().y, -0.05f);
    EXPECT_LT(piece->transform().position().y, 0.5f);
    // The hull's centre of mass is inside it, not at the object's origin.
    EXPECT_GT(rb->worldCenterOfMass().y, piece->transform().position().y - 0.01f);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PhysicsTest, FrictionFollowsEachCollidersOwnMaterial) {
    auto slide = [&](float friction) {
        BoxCollider* ground = Slab(0);
        ground->material().dynamicFriction = friction;
        ground->material().staticFriction = friction;
        GameObject* g = Object("Crate", {0, 0.5f, 0});
        auto* box = g->AddComponent<BoxCollider>();
        auto* rb = g->AddComponent<Rigidbody>();
        Physics::gravity = {0, -10, 0};
        // Lets the crate settle on the slab first. The crate's friction is then changed on a live
        // contact, so the slide also shows that a new value reaches a pair already touching.
        Step(5);
        // Both surfaces get the same value, so averaging the two gives that value back.
        box->material().dynamicFriction = friction;
        box->material().staticFriction = friction;
        rb->SetVelocity({5, 0, 0});
        // 25 steps are 0.5 seconds. With mu = 0.4 the crate loses 0.4 * 10 * 0.5 = 2 and should be
        // left with about 3.
        Step(25);
        float v = rb->velocity().x;
        Destroy(g);
        Destroy(&ground->gameObject());
        scene->Frame(0);
        return v;
    };
    // Coulomb: v = 5 - mu g t over 0.5 s.
    EXPECT_NEAR(slide(0), 5, 0.01f);
    EXPECT_NEAR(slide(0.4f), 5 - 0.4f * 10 * 0.5f, 0.25f);
    auto shared = std::make_shared<PhysicMaterial>();
    BoxCollider* a = Slab(0);
    BoxCollider* b = Slab(0);
    a->sharedMaterial = shared;
    b->sharedMaterial = shared;
    // Both slabs start with the same shared material. Asking for material() gives the first one a
    // copy of its own, so writing to it leaves the 0.6 seen by the other.
    a->material().dynamicFriction = 0;
    EXPECT_EQ(b->sharedMaterial->dynamicFriction, 0.6f);  // its own copy changed only
}

TEST(PhysicMaterialCombine, HigherPriorityRuleWins) {
    using C = PhysicMaterialCombine;
    // Taken together the rows give the order Average, Minimum, Multiply, Maximum, the later one
    // winning. 0.2 and 0.6 come out as 0.4, 0.2, 0.12 and 0.6 under these rules, so the result
    // tells which one was applied.
    struct Case {
        float a;
        C ra;
        float b;
        C rb;
        float expected;
    } cases[] = {{0.2f, C::Average, 0.6f, C::Average, 0.4f},
                 {0.2f, C::Minimum, 0.6f, C::Average, 0.2f},
                 {0.2f, C::Average, 0.6f, C::Multiply, 0.12f},
                 {0.2f, C::Multiply, 0.6f, C::Maximum, 0.6f},
                 {0.2f, C::Minimum, 0.6f, C::Multiply, 0.12f}};
    for (const Case& c : cases)
        EXPECT_NEAR(CombinePhysicValues(c.a, c.ra, c.b, c.rb), c.expected, 1e-6f);
}

TEST(PhysicMaterialLoad, ParsesClampsAndRejects) {
    std::string error;
    // One combine rule is given by name and the other by number, so both spellings are covered;
    // the bounciness of 2 lies above its range on purpose.
    auto m = ParsePhysicMaterial(
        R"({"dynamicFriction": 0.3, "staticFriction": 0.8, "bounciness": 2, "frictionCombine": "Maximum", "bounceCombine": 1})",
        "Grip", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->dynamicFriction, 0.3f);
    EXPECT_EQ(m->staticFriction, 0.8f);
    EXPECT_EQ(m->bounciness, 1.0f);  // clamped
    EXPECT_EQ(m->frictionCombine, PhysicMaterialCombine::Maximum);
    EXPECT_EQ(m->bounceCombine, PhysicMaterialCombine::Multiply);
    // In turn: not an object, a string where a number belongs, an unknown rule name, and text that
    // breaks off.
    for (const char* bad :
         {"[1]", "{\"staticFriction\": \"x\"}", "{\"frictionCombine\": \"Most\"}", "{"}) {
        // Emptied first, so a message from the previous text cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(ParsePhysicMaterial(bad, "Bad", error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// --- interpolation ------------------------------------------------------------------------------

TEST_F(PhysicsTest, RenderedPlacementBlendsTheLastTwoSteps) {
    Rigidbody* rb = Ball({0, 0, 0});
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->SetVelocity({10, 0, 0});
    scene->Frame(kDt);  // one fixed step: x 0 -> 0.2
    scene->Frame(kDt);  // x 0.2 -> 0.4
    // The transform holds the result of the latest step, not the blended one. Game code reads the
    // simulated place, and blending shows up in renderPosition alone.
    ASSERT_NEAR(rb->transform().position().x, 0.4f, 1e-4f);
    scene->Frame(kDt * 0.25f);  // no step yet: a quarter of the way from 0.2 to 0.4
    // 0.2 + 0.25 * (0.4 - 0.2) = 0.25: what is drawn runs up to one step behind the simulation.
    EXPECT_NEAR(rb->renderPosition().x, 0.25f, 1e-3f);
    rb->interpolation = RigidbodyInterpolation::None;
    // With interpolation off the same moment gives the latest step's place, without another frame
    // in between.
    EXPECT_NEAR(rb->renderPosition().x, 0.4f, 1e-4f);
}

// --- bad input ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, BadInputIsLoggedAndNeverSpreads) {
    Physics::gravity = {0, -10, 0};
    Rigidbody* rb = Ball({0, 0, 0});
    // `poke` introduces one bad value. The same body is used throughout, so damage from one case
    // would show in the ones after it.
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
        errors.clear();
        c.poke();
        // Some values are refused when they are set and others are found by the next step, so the
        // errors are looked at after one step in every case.
        Step();
        EXPECT_FALSE(errors.empty()) << c.what;
        EXPECT_TRUE(Vec3::IsFinite(rb->velocity())) << c.what;
        // In the exempted case the test wrote the NaN into the transform itself, so that position
        // is not asked to be finite yet. The velocity is, even then: the bad placement must not
        // reach it.
        EXPECT_TRUE(Vec3::IsFinite(rb->transform().position()) ||
                    std::string(c.what) == "NaN placement")
            << c.what;
        EXPECT_GT(rb->mass, 0) << c.what;
        // Brings the body and gravity back to good values. The step after that shows the world
        // recovering, with nothing bad kept inside it.
        rb->transform().SetPosition(Vector3(0));
        Physics::gravity = {0, -10, 0};
        Step();
        EXPECT_TRUE(Vec3::IsFinite(rb->transform().position())) << c.what;
    }
    // After a zero, a negative and a NaN mass the body is back at the 1 it was made with.
    EXPECT_EQ(rb->mass, 1.0f);
}

TEST_F(PhysicsTest, JointToADestroyedBodyIsReportedAndHoldsNothing) {
    Physics::gravity = {0, -10, 0};
    Rigidbody* a = Ball({0, 5, 0});
    GameObject* top = Object("Top", {0, 6, 0});
    auto* anchor = top->AddComponent<Rigidbody>();
    anchor->isKinematic = true;
    auto* joint = a->gameObject().AddComponent<ConfigurableJoint>();
    joint->connectedBody = anchor;
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Locked;
    Step(10);
    // Shows that the joint was holding against gravity before its anchor is taken away; the fall
    // afterwards is then due to the loss.
    EXPECT_NEAR(a->transform().position().y, 5, 0.02f);
    Destroy(top);
    scene->Frame(0);
    Step(10);
    // One message after ten steps: the lost body is reported once and not again in each step.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("destroyed"), std::string::npos);
    // Ten steps of free fall give -2. The joint must not take a destroyed partner for a missing
    // one, since a joint with no connected body holds to the world.
    EXPECT_NEAR(a->velocity().y, -10 * kDt * 10, 0.05f);  // falls, not pinned to the world
    // There is no Rigidbody on this object, so the spring has nothing to act on; that is reported
    // as well, bringing the total to two.
    auto* lonely = Object("Lonely")->AddComponent<SpringJoint>();
    (void)lonely;
    Step();
    EXPECT_EQ(errors.size(), 2u);  // a joint without a body on its object
}

// --- templates ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ComponentsLoadFromTemplatesWithTheirFields) {
    // Comes before parsing, so that the component type names used in the template are known by
    // then.
    RegisterPhysicsTypes();
    std::filesystem::path root = std::filesystem::temp_directory_path() / "wm_physics_assets";
    std::filesystem::create_directories(root);
    std::ofstream(root / "Grip.physicmaterial.json")
        << R"({"dynamicFriction": 0.3, "staticFriction": 0.8})";
    // The template refers to its material as "Grip", which is looked up under this root; the file
    // written just above has to be there first.
    Resources::SetRoot(root.string());
    // Nearly every value differs from its neighbours, so a field loaded into the wrong member is
    // noticed. Enumerations are given as numbers and {"ref": ".."} points at the parent object.
    const char* text = R"({
      "name": "Limbs", "layer": "Body",
      "components": [
        {"type": "Rigidbody", "fields": {"mass": 2, "drag": 0.15, "angularDrag": 0.5,
          "useGravity": false, "constraints": 32, "interpolation": 1, "maxAngularVelocity": 20}},
        {"type": "CapsuleCollider", "fields": {"radius": 0.2, "height": 1.5, "direction": 2,
          "center": [0, 0.1, 0], "isTrigger": false, "sharedMaterial": {"asset": "Grip"}}}
      ],
      "children": [
        {"name": "Hand", "position": [0, -1, 0], "components": [
          {"type": "Rigidbody", "fields": {"mass": 0.5}},
          {"type": "SphereCollider", "fields": {"radius": 0.3}},
          {"type": "ConfigurableJoint", "fields": {"connectedBody": {"ref": ".."},
            "xMotion": 0, "yMotion": 0, "zMotion": 0, "angularXMotion": 2, "linearLimit": 0.5,
            "linearLimits": [0.1, -1, 0.3], "linearLimitSpring": {"spring": 30, "damper": 3},
            "angularXLimitSpring": {"spring": 4}, "angularYZLimitSpring": {"damper": 6},
            "xDrive": {"positionSpring": 100, "positionDamper": 5, "maximumForce": 50},
            "yDrive": {"positionSpring": 1}, "zDrive": {"positionDamper": 2},
            "angularXDrive": {"positionSpring": 7}, "angularYZDrive": {"maximumForce": 9},
            "targetPosition": [0, 0.5, 0], "targetVelocity": [1, 0, 0],
            "targetRotation": [0, 90, 0], "targetAngularVelocity": [0, 0, 2],
            "projectionMode": 1, "projectionDistance": 0.05, "projectionAngle": 10}},
          {"type": "SpringJoint", "fields": {"connectedBody": {"ref": ".."}, "spring": 1200,
            "damper": 400, "minDistance": 0.1, "maxDistance": 0.2}},
          {"type": "CharacterJoint", "fields": {"connectedBody": {"ref": ".."}, "lowTwistLimit": -10,
            "highTwistLimit": 30, "swing1Limit": 25, "swing2Limit": 15, "axis": [0, 1, 0],
            "twistLimitSpring": {"spring": 20, "damper": 2}, "swingLimitSpring": {"spring": 8},
            "enableProjection": true, "projectionDistance": 0.2}}
        ]},
        {"name": "Box", "position": [3, 0, 0], "components": [
          {"type": "BoxCollider", "fields": {"size": [1, 2, 3], "center": [0, 1, 0], "isTrigger": true}},
          {"type": "MeshCollider", "fields": {"convex": true}}
        ]}
      ]})";
    std::string error;
    auto t = Template::Parse(text, "limbs.prefab.json", error);
    ASSERT_TRUE(t) << error;
    GameObject* g = Instantiate(*t);
    ASSERT_NE(g, nullptr);
    auto* rb = g->GetComponent<Rigidbody>();
    EXPECT_EQ(rb->mass, 2);
    EXPECT_EQ(rb->drag, 0.15f);
    EXPECT_EQ(rb->angularDrag, 0.5f);
    EXPECT_FALSE(rb->useGravity);
    // The number 32 in the template is this single flag, so constraints load as a bit set.
    EXPECT_EQ(rb->constraints, RigidbodyConstraints::FreezeRotationY);
    EXPECT_EQ(rb->interpolation, RigidbodyInterpolation::Interpolate);
    EXPECT_EQ(rb->maxAngularVelocity, 20);
    auto* cap = g->GetComponent<CapsuleCollider>();
    EXPECT_EQ(cap->radius, 0.2f);
    EXPECT_EQ(cap->height, 1.5f);
    EXPECT_EQ(cap->direction, 2);
    EXPECT_EQ(cap->center, Vector3(0, 0.1f, 0));
    ASSERT_TRUE(cap->sharedMaterial);
    EXPECT_EQ(cap->sharedMaterial->dynamicFriction, 0.3f);
    EXPECT_EQ(cap->sharedMaterial->staticFriction, 0.8f);
    GameObject* hand = &g->transform().Find("Hand")->gameObject();
    ASSERT_NE(hand, nullptr);
    auto* cj = hand->GetComponent<ConfigurableJoint>();
    // The reference was given as a path, so it must lead to the body of this very instance, the
    // root made by Instantiate.
    EXPECT_EQ(cj->connectedBody.Get(), rb);
    EXPECT_EQ(cj->xMotion, ConfigurableJointMotion::Locked);
    EXPECT_EQ(cj->angularXMotion, ConfigurableJointMotion::Free);
    EXPECT_EQ(cj->linearLimit, 0.5f);
    // The -1 is passed through as it stands; loading does not clamp it or replace it.
    EXPECT_EQ(cj->linearLimits, Vector3(0.1f, -1, 0.3f));
    EXPECT_EQ(cj->linearLimitSpring.spring, 30);
    EXPECT_EQ(cj->linearLimitSpring.damper, 3);
    EXPECT_EQ(cj->angularXLimitSpring.spring, 4);
    EXPECT_EQ(cj->angularYZLimitSpring.damper, 6);
    EXPECT_EQ(cj->xDrive.positionSpring, 100);
    EXPECT_EQ(cj->xDrive.positionDamper, 5);
    EXPECT_EQ(cj->xDrive.maximumForce, 50);
    EXPECT_EQ(cj->yDrive.positionSpring, 1);
    EXPECT_EQ(cj->zDrive.positionDamper, 2);
    EXPECT_EQ(cj->angularXDrive.positionSpring, 7);
    EXPECT_EQ(cj->angularYZDrive.maximumForce, 9);
    EXPECT_EQ(cj->targetPosition, Vector3(0, 0.5f, 0));
    EXPECT_EQ(cj->targetVelocity, Vector3(1, 0, 0));
    // Given as angles in degrees and stored as a quaternion: 90 degrees about y has y = sin 45 =
    // 0.7071.
    EXPECT_NEAR(cj->targetRotation.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(cj->targetAngularVelocity, Vector3(0, 0, 2));
    EXPECT_EQ(cj->projectionMode, JointProjectionMode::PositionAndRotation);
    EXPECT_EQ(cj->projectionDistance, 0.05f);
    EXPECT_EQ(cj->projectionAngle, 10);
    auto* sj = hand->GetComponent<SpringJoint>();
    EXPECT_EQ(sj->spring, 1200);
    EXPECT_EQ(sj->damper, 400);
    EXPECT_EQ(sj->minDistance, 0.1f);
    EXPECT_EQ(sj->maxDistance, 0.2f);
    auto* ch = hand->GetComponent<CharacterJoint>();
    EXPECT_EQ(ch->lowTwistLimit, -10);
    EXPECT_EQ(ch->highTwistLimit, 30);
    EXPECT_EQ(ch->swing1Limit, 25);
    EXPECT_EQ(ch->swing2Limit, 15);
    EXPECT_EQ(ch->axis, Vector3(0, 1, 0));
    EXPECT_EQ(ch->twistLimitSpring.spring, 20);
    EXPECT_EQ(ch->twistLimitSpring.damper, 2);
    EXPECT_EQ(ch->swingLimitSpring.spring, 8);
    EXPECT_TRUE(ch->enableProjection);
    EXPECT_EQ(ch->projectionDistance, 0.2f);
    GameObject* box = &g->transform().Find("Box")->gameObject();
    auto* bc = box->GetComponent<BoxCollider>();
    EXPECT_EQ(bc->size, Vector3(1, 2, 3));
    EXPECT_TRUE(bc->isTrigger);
    EXPECT_TRUE(box->GetComponent<MeshCollider>()->convex);
    // The template names the layer, and loading turns the name into its number.
    EXPECT_EQ(g->layer, 8);
    // It simulates: the hand hangs on, the whole falls without gravity on the root.
    Physics::gravity = {0, -10, 0};
    Step(20);
    EXPECT_TRUE(Vec3::IsFinite(hand->transform().position()));
    // The hand starts one unit from the root, so 1.5 leaves room for some give in its three joints
    // but not for its coming loose.
    EXPECT_LT(Vec3::Distance(hand->transform().position(), g->transform().position()), 1.5f);
}

}  // namespace
}  // namespace wm
