// Joints: springs, configurable and character joints, shape rebuilds, drives and limits.

#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace wm {
namespace {

using physics_test::kDt;
using physics_test::PhysicsTest;
using physics_test::Recorder;

// --- joints -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, SpringJointPullsTwoBodiesTogether) {
    Rigidbody* a = Ball({0, 0, 0}, 0.25f);
    Rigidbody* b = Ball({4, 0, 0}, 0.25f);
    auto* spring = a->gameObject().AddComponent<SpringJoint>();
    spring->connectedBody = b;
    spring->autoConfigureConnectedAnchor = false;
    spring->connectedAnchor = Vector3(0);
    spring->spring = 10;
    spring->damper = 0;
    spring->maxDistance = 1;
    Step();
    // Stretch 3; implicit step: j = dt k x / (1 + k dt^2 (1/ma + 1/mb)).
    float j = kDt * 10 * 3 / (1 + 10 * kDt * kDt * 2);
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
    spring->spring = 6000;
    spring->damper = 500;
    Step(100);
    EXPECT_LT(Vec3::Distance(a->transform().position(), b->transform().position()), 0.6f);
    EXPECT_LT(Vec3::Magnitude(a->velocity()), 1.0f);
}

TEST_F(PhysicsTest, ConfigurableJointPinsAHandToAKinematicAnchorAndLetsGo) {
    Physics::gravity = {0, -37, 0};
    Rigidbody* hand = Ball({0, 5, 0}, 0.2f);
    auto* joint = hand->gameObject().AddComponent<ConfigurableJoint>();
    Step(5);
    EXPECT_NEAR(hand->velocity().y, -37 * kDt * 5, 1e-3f);  // free: falls
    GameObject* fix = Object("LeftHandFixPoint", hand->transform().position());
    auto* anchor = fix->AddComponent<Rigidbody>();
    anchor->isKinematic = true;
    joint->connectedBody = anchor;
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Locked;
    hand->SetVelocity(Vector3(0));
    Vector3 pinned = hand->transform().position();
    Step(50);
    EXPECT_LT(Vec3::Distance(hand->transform().position(), pinned), 0.02f);
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Free;
    joint->connectedBody = nullptr;
    Destroy(fix);
    scene->Frame(0);
    EXPECT_TRUE(errors.empty()) << errors.front();
    Step(10);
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
    joint->anchor = {0, 1, 0};
    joint->connectedBody = top->GetComponent<Rigidbody>();
    rb->AddForce({3, 0, 0}, ForceMode::VelocityChange);
    Step(100);
    // The anchor stays at the top body's lower end; the limb hangs below it.
    EXPECT_LT(Vec3::Distance(limb->transform().TransformPoint({0, 1, 0}), {0, 4, 0}), 0.05f);
    EXPECT_LT(limb->transform().position().y, 3.2f);
}

// --- shape rebuilds -----------------------------------------------------------------------------

/// Twist of `limb` about the joint's x axis relative to `top`, in degrees.
float TwistDegrees(const Transform& top, const Transform& limb) {
    Quaternion q = glm::inverse(top.rotation()) * limb.rotation();
    if (q.w < 0) q = -q;
    return 2 * std::atan2(q.x, q.w) * Mathf::Rad2Deg;
}

/// The grab pulse scales a hand 2.5 times over 0.2 s; every frame rebuilds its shape. The joints on
/// it keep the rest pose they were made with.
TEST_F(PhysicsTest, JointsKeepTheirRestPoseThroughShapeRebuilds) {
    Rigidbody* hand = Ball({0, 0, 0}, 0.25f);
    Rigidbody* arm = Ball({1, 0, 0}, 0.25f);
    auto* spring = hand->gameObject().AddComponent<SpringJoint>();
    spring->connectedBody = arm;
    spring->spring = 200;
    spring->damper = 20;
    Step();
    // Stretched to 1.6 while the pulse runs, then let go.
    for (int pulse = 0; pulse < 3; ++pulse) {
        hand->transform().SetPosition({-0.6f, 0, 0});
        for (int i = 1; i <= 10; ++i) {
            float s = 1 + 1.5f * (i <= 5 ? i / 5.0f : (10 - i) / 5.0f);
            hand->transform().SetLocalScale(Vector3(s, 1, s));
            Step();
        }
        hand->transform().SetLocalScale(Vector3(1));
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
        GameObject* top = Object("Top", {0, 0, 0});
        top->AddComponent<Rigidbody>()->isKinematic = true;
        GameObject* limb = Object("Limb", {1, 0, 0});
        limb->AddComponent<CapsuleCollider>()->direction = 0;
        auto* rb = limb->AddComponent<Rigidbody>();
        rb->maxAngularVelocity = 50;
        auto* joint = limb->AddComponent<CharacterJoint>();
        joint->anchor = {-1, 0, 0};
        if (!toWorld) joint->connectedBody = top->GetComponent<Rigidbody>();
        joint->lowTwistLimit = -20;
        joint->highTwistLimit = 70;
        float most = 0;
        for (int i = 0; i < 150; ++i) {
            rb->AddTorque({3, 0, 0}, ForceMode::Acceleration);
            float s = 1 + 1.5f * float((i / 5) % 2);
            limb->transform().SetLocalScale(Vector3(1, s, s));
            Step();
            most = std::max(most, TwistDegrees(top->transform(), limb->transform()));
        }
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
        ball->transform().SetLocalScale(Vector3(i % 2 ? 1.02f : 1));
        Step();
    }
    EXPECT_EQ(log->enter, 1);
    EXPECT_EQ(log->exit, 0);
    EXPECT_NEAR(ball->angularVelocity().y, 2 * std::pow(1 - 0.0f * kDt, 20.0f), 0.05f);
}

// --- drives, soft limits, wide swings, projection
// ---------------------------------------------------

/// A body held to a fixed point in the world by a configurable joint whose linear motions are
/// free and whose rotation is locked.
ConfigurableJoint* Slider(Rigidbody* rb) {
    auto* j = rb->gameObject().AddComponent<ConfigurableJoint>();
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    return j;
}

TEST_F(PhysicsTest, LinearDriveRestsWhereItsSpringHoldsTheWeight) {
    // m = 2, g = 10, k = 100: the drive holds the body m g / k = 0.2 below its target.
    Physics::gravity = {0, -10, 0};
    Rigidbody* rb = Ball({0, 5, 0}, 0.5f, 2);
    ConfigurableJoint* j = Slider(rb);
    j->yDrive.positionSpring = 100;
    j->yDrive.positionDamper = 20;
    j->targetPosition = {0, 0.5f, 0};
    Step(400);
    EXPECT_NEAR(rb->transform().position().y, 5 + 0.5f - 0.2f, 1e-3f);
    EXPECT_NEAR(rb->transform().position().x, 0, 1e-4f);
    // Capped at 15 against a weight of 20, it only slows the fall: a = (20 - 15) / 2.
    j->yDrive.maximumForce = 15;
    Step(50);
    float before = rb->velocity().y;
    Step(50);
    EXPECT_NEAR(rb->velocity().y - before, -2.5f * 50 * kDt, 1e-3f);
}

TEST_F(PhysicsTest, LinearDriveOscillatesWithTheSpringsPeriod) {
    // k = 100, m = 1: period 2 pi sqrt(m / k) = 0.628 s.
    Rigidbody* rb = Ball({0, 0, 0}, 0.5f, 1);
    ConfigurableJoint* j = Slider(rb);
    j->xDrive.positionSpring = 100;
    j->targetPosition = {0.5f, 0, 0};
    std::vector<float> upward;  // times the body passes its target moving in +x
    float last = -0.5f;
    for (int i = 1; i <= 200 && upward.size() < 3; ++i) {
        Step();
        float x = rb->transform().position().x - 0.5f;
        if (last < 0 && x >= 0) upward.push_back(kDt * (float(i) - x / (x - last)));
        last = x;
    }
    ASSERT_EQ(upward.size(), 3u);
    EXPECT_NEAR((upward[2] - upward[0]) / 2, 2 * 3.14159265f * std::sqrt(1 / 100.0f), 0.02f);
    // A critically damped drive (c = 2 sqrt(k m)) reaches the target without passing it.
    j->xDrive.positionDamper = 20;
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
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    j->angularXDrive.positionSpring = 50;
    j->angularXDrive.positionDamper = 5;
    j->targetRotation = Quat::AngleAxis(30, Vector3(1, 0, 0));
    Step(300);
    Quaternion q = rb->transform().rotation();
    EXPECT_NEAR(2 * std::atan2(q.x, q.w) * Mathf::Rad2Deg, 30, 0.2f);
    // Back to rest under a steady torque of 5 about x: the angle is 5 / 50 rad.
    j->targetRotation = Quaternion(1, 0, 0, 0);
    for (int i = 0; i < 400; ++i) {
        rb->AddTorque({5, 0, 0});
        Step();
    }
    q = rb->transform().rotation();
    EXPECT_NEAR(2 * std::atan2(q.x, q.w), 0.1f, 1e-3f);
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
    j->twistLimitSpring = {20, 4};
    for (int i = 0; i < 400; ++i) {
        limb->AddTorque({4, 0, 0});
        Step();
    }
    EXPECT_NEAR(TwistDegrees(top->transform(), limb->transform()), 30 + 0.2f * Mathf::Rad2Deg,
                0.3f);
    // A soft linear limit: 0.5 of slack, then a spring of 100 against a pull of 10.
    Rigidbody* rb = Ball({0, 10, 0}, 0.5f, 1);
    ConfigurableJoint* s = Slider(rb);
    s->xMotion = ConfigurableJointMotion::Limited;
    s->yMotion = s->zMotion = ConfigurableJointMotion::Locked;
    s->linearLimits = {0.5f, -1, -1};
    s->linearLimitSpring = {100, 20};
    for (int i = 0; i < 400; ++i) {
        rb->AddForce({10, 0, 0});
        Step();
    }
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
        j->anchor = {-1, 0, 0};
        j->connectedBody = top->GetComponent<Rigidbody>();
        j->lowTwistLimit = -10;
        j->highTwistLimit = 10;
        j->swing1Limit = c.swing1;
        j->swing2Limit = c.swing2;
        float most = 0, twist = 0;
        for (int i = 0; i < 400; ++i) {
            Vector3 torque = c.torque;
            if (i >= 200) torque += limb->transform().rotation() * Vector3(4, 0, 0);
            limb->AddTorque(torque, ForceMode::Acceleration);
            Step();
            Vector3 along = limb->transform().position() - top->transform().position();
            most = std::max(most, Vec3::Angle(along, Vector3(1, 0, 0)));
            twist = std::max(twist, std::fabs(TwistDegrees(top->transform(), limb->transform())));
        }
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
        Rigidbody* light = Ball({0, 0, 0}, 0.2f, 0.05f);
        auto* pin = light->gameObject().AddComponent<ConfigurableJoint>();
        pin->xMotion = pin->yMotion = pin->zMotion = ConfigurableJointMotion::Locked;
        Rigidbody* heavy = Ball({0, -1, 0}, 0.4f, 100);
        auto* hang = heavy->gameObject().AddComponent<ConfigurableJoint>();
        hang->anchor = {0, 1, 0};
        hang->connectedBody = light;
        hang->xMotion = hang->yMotion = hang->zMotion = ConfigurableJointMotion::Locked;
        if (project) {
            hang->projectionMode = JointProjectionMode::PositionAndRotation;
            hang->projectionDistance = 0.01f;
        }
        float most = 0;
        for (int i = 0; i < 50; ++i) {
            heavy->AddForce({400, 0, 0});
            Step();
            most = std::max(most, Vec3::Distance(heavy->transform().TransformPoint({0, 1, 0}),
                                                 light->transform().position()));
        }
        if (project)
            EXPECT_LE(most, 0.0101f);
        else
            EXPECT_GT(most, 0.05f);  // the case projection is for
        Destroy(&light->gameObject());
        Destroy(&heavy->gameObject());
        scene->Frame(0);
    }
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
    EXPECT_NEAR(a->transform().position().y, 5, 0.02f);
    Destroy(top);
    scene->Frame(0);
    Step(10);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("destroyed"), std::string::npos);
    EXPECT_NEAR(a->velocity().y, -10 * kDt * 10, 0.05f);  // falls, not pinned to the world
    auto* lonely = Object("Lonely")->AddComponent<SpringJoint>();
    (void)lonely;
    Step();
    EXPECT_EQ(errors.size(), 2u);  // a joint without a body on its object
}

}  // namespace
}  // namespace wm
