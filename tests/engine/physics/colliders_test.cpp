// Colliders: compounds, scale, meshes, materials and the components loaded from templates.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "tests/engine/physics/physics_fixture.h"
#include "tests/support/files.h"

namespace wm {
namespace {

using physics_test::PhysicsTest;

// --- colliders ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ChildCollidersFormOneBodyWithTheirCommonCentreOfMass) {
    // The root has no collider of its own. The body's shape and mass centre must come entirely
    // from the two child boxes.
    GameObject* root = Object("Dumbbell", {0, 0, 0});
    // The boxes are equal, so the common centre lies at (-1 + 3) / 2 = 1 on x. Keeping it off the
    // root's origin makes a body that balanced about its own origin fail the check.
    for (float x : {-1.0f, 3.0f})
        Object("End", {x, 0, 0}, &root->transform())->AddComponent<BoxCollider>();
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = 2;
    Step();
    EXPECT_NEAR(rb->worldCenterOfMass().x, 1, 1e-4f);
    // The impulse acts along a line through x = 1, the centre of mass, so it has no lever arm and
    // must not cause spin. Its size of 1 on a mass of 2 gives 1 / 2 = 0.5 upward. This test sets
    // no gravity, and any pull would show up in the tight tolerance.
    rb->AddForceAtPosition({0, 1, 0}, {1, 0, 0}, ForceMode::Impulse);
    Step();
    EXPECT_NEAR(rb->velocity().y, 0.5f, 1e-4f);
    EXPECT_NEAR(Vec3::Magnitude(rb->angularVelocity()), 0, 1e-4f);
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirContainersScale) {
    GameObject* objects = Object("Objects", Vector3(0));
    GameObject* block = Object("Block", {0, 0, 0}, &objects->transform());
    // A size of 2 centred on the origin puts the top face at y = 1, which the first ray must hit.
    block->AddComponent<BoxCollider>()->size = {2, 2, 2};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_NEAR(hit.point.y, 1, 1e-3f);
    // Only the parent is scaled, and no step runs before the next raycast, so the query itself has
    // to see the new transform. The half extent becomes 1 * 1.3 = 1.3.
    objects->transform().SetLocalScale(Vector3(1.3f));
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_NEAR(hit.point.y, 1.3f, 1e-3f);
    // A ray along x shows that the scale reaches the sides of the box as well as its height.
    ASSERT_TRUE(Physics::Raycast({10, 0, 0}, Vec3::left, hit, 20));
    EXPECT_NEAR(hit.point.x, 1.3f, 1e-3f);
}

// A hull with a body drops onto a static triangle mesh without one. It must come to rest there,
// neither sinking through nor hanging above it.
TEST_F(PhysicsTest, MeshCollidersAreConvexOnBodiesAndConcaveWhenStatic) {
    // A unit square floor of two triangles.
    auto floor = std::make_shared<CollisionMesh>();
    floor->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Both triangles are wound so that the cross product of their edges points to +y, towards the
    // piece that falls on them.
    floor->indices = {0, 2, 1, 0, 3, 2};
    GameObject* ground = Object("Floor", Vector3(0));
    ground->AddComponent<MeshCollider>()->sharedMesh = floor;
    auto tetra = std::make_shared<CollisionMesh>();
    tetra->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra->indices = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    GameObject* piece = Object("Piece", {0, 2, 0});
    auto* hull = piece->AddComponent<MeshCollider>();
    hull->sharedMesh = tetra;
    // The piece moves under a Rigidbody, so it asks for a hull. The floor leaves this flag alone
    // and collides as its triangles.
    hull->convex = true;
    auto* rb = piece->AddComponent<Rigidbody>();
    Physics::gravity = {0, -10, 0};
    // A fall of 2 units at 10 units/s² takes about 0.63 s. At 0.02 s a step, 100 steps last 2 s,
    // which leaves time to settle.
    Step(100);
    // The tetrahedron's origin is one of its corners, so lying on any of the three faces that meet
    // there puts the object's position near y = 0. The lower bound allows a little penetration and
    // fails if the piece drops through the floor.
    EXPECT_GT(piece->transform().position().y, -0.05f);
    EXPECT_LT(piece->transform().position().y, 0.5f);
    // The hull's centre of mass is inside it, not at the object's origin.
    EXPECT_GT(rb->worldCenterOfMass().y, piece->transform().position().y - 0.01f);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PhysicsTest, FrictionFollowsEachCollidersOwnMaterial) {
    // Runs one crate over one slab and returns its speed after the slide. Both surfaces get the
    // same friction, so averaging the two values gives that value back.
    auto slide = [&](float friction) {
        BoxCollider* ground = Slab(0);
        ground->material().dynamicFriction = friction;
        ground->material().staticFriction = friction;
        GameObject* g = Object("Crate", {0, 0.5f, 0});
        auto* box = g->AddComponent<BoxCollider>();
        auto* rb = g->AddComponent<Rigidbody>();
        Physics::gravity = {0, -10, 0};
        // Lets the crate settle into contact before it is pushed.
        Step(5);
        // The crate's friction is set only now, with the body already resting on the slab, so the
        // change has to take effect in a running simulation.
        box->material().dynamicFriction = friction;
        box->material().staticFriction = friction;
        rb->SetVelocity({5, 0, 0});
        Step(25);
        float v = rb->velocity().x;
        // Both objects must be gone before the next call, which builds its slab and crate in the
        // same place. The frame of zero length follows the Destroy calls without advancing game
        // time.
        Destroy(g);
        Destroy(&ground->gameObject());
        scene->Frame(0);
        return v;
    };
    // Coulomb: v = 5 - mu g t over 0.5 s.
    EXPECT_NEAR(slide(0), 5, 0.01f);
    // The expected speed is 5 - 0.4 * 10 * 0.5 = 3. The wide tolerance leaves room for the
    // solver's stepwise friction.
    EXPECT_NEAR(slide(0.4f), 5 - 0.4f * 10 * 0.5f, 0.25f);
    auto shared = std::make_shared<PhysicMaterial>();
    BoxCollider* a = Slab(0);
    BoxCollider* b = Slab(0);
    a->sharedMaterial = shared;
    b->sharedMaterial = shared;
    // Writing through material() while a shared material is assigned must not reach the shared
    // object. The 0.6 read back through b is the default friction, since nothing here sets it.
    a->material().dynamicFriction = 0;
    EXPECT_EQ(b->sharedMaterial->dynamicFriction, 0.6f);  // its own copy changed only
}

// When the two sides name different rules, one of them decides for the pair. The cases fix the
// order, weakest first, as Average, Minimum, Multiply, Maximum. For example, 0.2 with Multiply
// against 0.6 with Maximum gives 0.6, not 0.12.
TEST(PhysicMaterialCombine, HigherPriorityRuleWins) {
    using C = PhysicMaterialCombine;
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
    // Combine rules may be given by name or by number: "Maximum" is read as a name, and 1 stands
    // for Multiply.
    auto m = ParsePhysicMaterial(
        R"({"dynamicFriction": 0.3, "staticFriction": 0.8, "bounciness": 2, "frictionCombine": "Maximum", "bounceCombine": 1})",
        "Grip", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->dynamicFriction, 0.3f);
    EXPECT_EQ(m->staticFriction, 0.8f);
    EXPECT_EQ(m->bounciness, 1.0f);  // clamped
    EXPECT_EQ(m->frictionCombine, PhysicMaterialCombine::Maximum);
    EXPECT_EQ(m->bounceCombine, PhysicMaterialCombine::Multiply);
    // In order: a root that is not an object, a string where a number belongs, an unknown rule
    // name, and JSON that breaks off.
    for (const char* bad :
         {"[1]", "{\"staticFriction\": \"x\"}", "{\"frictionCombine\": \"Most\"}", "{"}) {
        // Cleared for each input, so that a message left by an earlier one cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(ParsePhysicMaterial(bad, "Bad", error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// --- templates ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ComponentsLoadFromTemplatesWithTheirFields) {
    // Has to come before the template is parsed and instantiated, because its components are named
    // by type strings such as "Rigidbody".
    RegisterPhysicsTypes();
    std::filesystem::path root = wm::test::ProcessTempPath("wm_physics_assets");
    std::filesystem::create_directories(root);
    // The stream is a temporary, so it closes and flushes at the end of this statement, before
    // anything loads the file.
    std::ofstream(root / "Grip.physicmaterial.json")
        << R"({"dynamicFriction": 0.3, "staticFriction": 0.8})";
    // The collider's {"asset": "Grip"} is looked up under this root and finds the file just
    // written.
    Resources::SetRoot(root.string());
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
    // The template gives enums as plain numbers: 32 is the flag for rotation about y, and the 1
    // for interpolation below is Interpolate.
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
    // The reference ".." is a path from Hand to its parent. It must resolve to the Rigidbody of
    // this instance, so the pointer itself is compared.
    EXPECT_EQ(cj->connectedBody.Get(), rb);
    // Motion 0 is Locked and 2 is Free.
    EXPECT_EQ(cj->xMotion, ConfigurableJointMotion::Locked);
    EXPECT_EQ(cj->angularXMotion, ConfigurableJointMotion::Free);
    EXPECT_EQ(cj->linearLimit, 0.5f);
    // The negative component must arrive as written, without clamping.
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
    // The template gives the rotation as Euler angles in degrees, while the field is a quaternion.
    // For 90 degrees about y its y part is sin(45°) = sqrt(0.5), about 0.707.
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
    // The template names the layer "Body", which must resolve to index 8.
    EXPECT_EQ(g->layer, 8);
    // It simulates: the hand hangs on, the whole falls without gravity on the root.
    Physics::gravity = {0, -10, 0};
    Step(20);
    EXPECT_TRUE(Vec3::IsFinite(hand->transform().position()));
    // The hand starts 1 unit below the root, which has no gravity of its own. Without working
    // joints it would fall about 0.8 further in these 0.4 s, to a distance of about 1.8, and fail
    // the limit.
    EXPECT_LT(Vec3::Distance(hand->transform().position(), g->transform().position()), 1.5f);
}

}  // namespace
}  // namespace wm
