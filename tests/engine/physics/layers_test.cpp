// Layers: the collision matrix, layer changes and the settings file.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/physics/physics_fixture.h"
#include "tests/support/files.h"

namespace wm {
namespace {

using physics_test::PhysicsTest;
using physics_test::Recorder;

// --- layers -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionMatrixDecidesWhoMeetsAndFollowsLayerChanges) {
    const int body = LayerMask::NameToLayer("Body"), arm = LayerMask::NameToLayer("Arm");
    ASSERT_EQ(body, 8);
    ASSERT_EQ(arm, 9);
    Physics::IgnoreLayerCollision(body, arm);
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
    ball->gameObject().layer = arm;
    Step(20);
    EXPECT_LT(ball->transform().position().y, 0);
}

/// Contacts go only to types that handle them; a handler inherited from a base class counts.
TEST_F(PhysicsTest, ContactsReachInheritedHandlers) {
    struct Inherited final : Recorder {};
    Slab(0);
    Rigidbody* ball = Ball({0, 0.6f, 0});
    ball->SetVelocity({0, -5, 0});
    auto* log = ball->gameObject().AddComponent<Inherited>();
    EXPECT_TRUE(log->HandlesContacts());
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
        Physics::IgnoreLayerCollision(body, arm);
        BoxCollider* ground = Slab(0);
        ground->gameObject().layer = arm;
        ground->isTrigger = c.trigger;
        Rigidbody* ball = Ball({0, 0.2f, 0});
        ball->gameObject().layer = body;
        auto* log = ball->gameObject().AddComponent<Recorder>();
        Step(10);
        ASSERT_EQ(log->enter + log->triggerEnter, 0) << c.change;
        ASSERT_NEAR(ball->transform().position().y, 0.2f, 1e-4f) << c.change;
        if (std::string(c.change) == "ball layer") ball->gameObject().layer = arm;
        if (std::string(c.change) == "ground layer") ground->gameObject().layer = 0;
        if (std::string(c.change) == "matrix") Physics::IgnoreLayerCollision(body, arm, false);
        Step(20);
        if (c.trigger) {
            EXPECT_EQ(log->triggerEnter, 1) << c.change;
        } else {
            EXPECT_EQ(log->enter, 1) << c.change;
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
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        GameObject* limb = Object("Left Arm", {2, 2, 0}, &torso->transform());
        limb->layer = arm;
        limb->AddComponent<SphereCollider>()->radius = 0.5f;
        auto* log = torso->AddComponent<Recorder>();
        Step(100);
        EXPECT_NEAR(torso->transform().position().y, c.restingHeight, 0.05f)
            << "slab on layer " << c.slabLayer;
        ASSERT_GE(log->enter, 1) << "slab on layer " << c.slabLayer;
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
    std::filesystem::path dir = wm::test::ProcessTempPath("wm_physics_settings");
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& text) {
        std::string path = (dir / "Physics.json").string();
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

    ASSERT_TRUE(Physics::LoadSettings(write(
        R"({"layers": {"0": "Default", "8": "Body", "9": "Arm", "12": "Debris"},
            "ignoreCollisions": [["Debris", "Debris"], [12, "Body"]]})")));
    EXPECT_EQ(LayerMask::NameToLayer("Debris"), 12);
    EXPECT_EQ(LayerMask::LayerToName(4), "");  // left out: unnamed
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(12, 12));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 12));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_TRUE(errors.empty());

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
        Physics::IgnoreLayerCollision(3, 4);
        errors.clear();
        EXPECT_FALSE(Physics::LoadSettings(write(b.text))) << b.text;
        ASSERT_EQ(errors.size(), 1u) << b.text;
        EXPECT_NE(errors[0].find("Physics.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(b.says), std::string::npos) << errors[0];
        EXPECT_EQ(LayerMask::NameToLayer("Body"), 8);
        EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4)) << b.text;
    }
    errors.clear();
    EXPECT_FALSE(Physics::LoadSettings((dir / "missing.json").string()));
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace wm
