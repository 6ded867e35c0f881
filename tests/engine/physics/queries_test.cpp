// Overlaps and rays.

#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace wm {
namespace {

using physics_test::PhysicsTest;

// --- queries ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, OverlapSphereFindsTouchingCollidersInEnableOrder) {
    Physics::gravity = Vector3(0);
    auto make = [&](const char* name, Vector3 at, bool trigger, int layer) {
        GameObject* g = Object(name, at);
        g->layer = layer;
        auto* s = g->AddComponent<SphereCollider>();
        s->radius = 0.5f;
        s->isTrigger = trigger;
        return s;
    };
    // The near side of this sphere is at 2.5, well outside the query radius of 1. It is made
    // first, so if it were wrongly returned it would show up at found[0].
    SphereCollider* far = make("Far", {3, 0, 0}, false, 0);
    SphereCollider* a = make("A", {1.4f, 0, 0}, false, 0);       // 0.9 from the centre edge
    SphereCollider* trigger = make("T", {0, 1.4f, 0}, true, 0);  // triggers are seen
    // Layer 9 differs from the other colliders' layer, so the masked query further down can drop
    // this one alone.
    SphereCollider* arm = make("Arm", {-1.4f, 0, 0}, false, 9);
    Rigidbody* body = Ball({0, 0, 1.4f});
    (void)far;
    // Results are compared by index because the order is part of the contract: it follows the
    // order in which the colliders were enabled, not their distance from the centre.
    auto found = Physics::OverlapSphere(Vector3(0), 1);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], a);
    EXPECT_EQ(found[1], trigger);
    EXPECT_EQ(found[2], arm);
    EXPECT_EQ(found[3], body->GetComponent<Collider>());
    // The mask is the complement of "Arm", so the sphere on layer 9 drops out and three remain: a,
    // the trigger and the ball.
    auto bodyOnly = Physics::OverlapSphere(Vector3(0), 1, ~LayerMask::GetMask({"Arm"}));
    EXPECT_EQ(bodyOnly.size(), 3u);
    // The nearest surfaces are 0.9 away (1.4 minus the radius 0.5), so a query of 0.85 falls just
    // short of them.
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0), 0.85f).empty());
}

// Probes just inside and just outside each shape, turned so that a mix-up of local and world
// axes shows. A box's margin (0.04) rounds its corners, as in Bullet's own narrow phase.
TEST_F(PhysicsTest, OverlapSphereMeetsEachShapeAtItsSurface) {
    const Quaternion turn = Quat::Euler(20, 30, 40);
    GameObject* box = Object("Box", {0, 0, 0});
    box->transform().SetRotation(turn);
    // Half extents are 1, 0.5 and 2. They differ on each axis, so a swapped axis moves a face by
    // at least 0.5, far more than the 0.01 by which the face probes miss or touch.
    box->AddComponent<BoxCollider>()->size = {2, 1, 4};
    GameObject* capsule = Object("Capsule", {10, 0, 0});
    capsule->transform().SetRotation(turn);
    auto* c = capsule->AddComponent<CapsuleCollider>();
    c->radius = 0.25f;
    c->height = 2;
    // Direction 2 is the local z axis. The height counts the caps, so the tips lie at z = 1 and -1
    // and the straight part runs over 2 / 2 - 0.25 = 0.75 to each side.
    c->direction = 2;
    GameObject* ball = Object("Ball", {20, 0, 0});
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    // A body of two colliders on children: each is found as itself.
    GameObject* pair = Object("Pair", {30, 0, 0});
    pair->transform().SetRotation(turn);
    GameObject* left = Object("Left", Vector3(0), &pair->transform());
    left->transform().SetLocalPosition({-1, 0, 0});
    left->AddComponent<SphereCollider>()->radius = 0.3f;
    GameObject* rightObject = Object("Right", Vector3(0), &pair->transform());
    rightObject->transform().SetLocalPosition({1, 0, 0});
    BoxCollider* right = rightObject->AddComponent<BoxCollider>();
    // Kinematic, so the step below cannot let the pair fall away from the places the cases probe.
    pair->AddComponent<Rigidbody>()->isKinematic = true;
    auto tetra = std::make_shared<CollisionMesh>();
    tetra->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Four triangles, one for each face of the tetrahedron. The hull cases probe from below its z
    // = 0 face: (0.2, 0.2) lies within that face because 0.2 + 0.2 < 1, so the distance is exactly
    // 0.5.
    tetra->indices = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    GameObject* hull = Object("Hull", {40, 0, 0});
    hull->AddComponent<MeshCollider>()->sharedMesh = tetra;
    Step();

    // Takes a point in the object's own frame to world space, turn included, so the cases can
    // state distances along the shape's own axes.
    auto at = [](GameObject* g, Vector3 local) { return g->transform().TransformPoint(local); };
    // Each pair of cases brackets a distance worked out by hand. The box face is at local x = 1
    // and the probe at 1.3, so 0.31 reaches it and 0.29 does not. The capsule's tip is at z = 1
    // and its probe at 1.5, which gives 0.51 and 0.49.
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
        if (k.expect) {
            // The objects stand 10 apart, so a probe can meet one collider at most. The assert
            // also guards found[0] below, and ends the test at the first wrong count.
            ASSERT_EQ(found.size(), 1u) << k.what;
            EXPECT_EQ(found[0], k.expect) << k.what;
        } else {
            EXPECT_TRUE(found.empty()) << k.what;
        }
    }
}

TEST_F(PhysicsTest, RaycastReportsPointNormalDistanceAndAngle) {
    // The top face stays 0.5 from the origin along its normal, so the vertical ray meets it at 0.5
    // / cos a. At 45 degrees that is y = 0.707 and a distance of 4.293; at 0 degrees, 0.5 and 4.5.
    struct Case {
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
        EXPECT_NEAR(hit.point.y, top, 1e-3f) << c.slopeDegrees;
        EXPECT_NEAR(hit.distance, 5 - top, 1e-3f) << c.slopeDegrees;
        // Turning the box about x tilts its top normal by the same angle, so the angle to up must
        // give back the slope.
        EXPECT_NEAR(Vec3::Angle(hit.normal, Vec3::up), c.slopeDegrees, 0.05f) << c.slopeDegrees;
        EXPECT_EQ(hit.collider, slope->GetComponent<Collider>());
        EXPECT_EQ(hit.transform, &slope->transform());
        // The shortest distance among the cases is 4.293, at 45 degrees, so a ray of 4 ends above
        // the slope in each of them.
        EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vec3::down, 4.0f));  // too short
        Destroy(slope);
        // A frame of zero length lets the destroyed slope go without advancing time, so that the
        // next case's ray meets its own slope alone.
        scene->Frame(0);
    }
}

TEST_F(PhysicsTest, RaycastSkipsTheColliderItStartsInAndSeesBodiesAndTriggers) {
    Slab(0);
    // The ball spans y = 2 to 4. The first ray starts at its centre and must pass out of it to the
    // ground 3 below; the second comes from above and stops on its top at y = 4.
    Rigidbody* inside = Ball({0, 3, 0}, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 3, 0}, Vec3::down, hit, 10));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    EXPECT_NEAR(hit.distance, 3, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_EQ(hit.rigidbody, inside);
    EXPECT_NEAR(hit.point.y, 4, 1e-3f);
    // The trigger stands between the ray's start and the ball. It is nearer, so it must now be
    // reported instead of the ball, and without a step after it was added.
    GameObject* goal = Object("Goal", {0, 7, 0});
    auto* trigger = goal->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20));
    EXPECT_EQ(hit.collider, trigger);
    // Slab, ball and goal are on layer 0, so clearing bit 0 of the mask leaves the ray nothing to
    // hit.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, ~0 & ~1));  // default layer off
}

TEST_F(PhysicsTest, RaysAndOverlapsSkipCollidersByTheirLayerAlsoInACompoundAndAfterALayerChange) {
    Slab(0);
    // A body of two colliders above the ground: the upper one on "Arm" (9), the lower on 0.
    GameObject* g = Object("Body", {0, 5, 0});
    g->layer = 9;
    g->AddComponent<BoxCollider>()->size = {1, 1, 1};
    // The position is in world space although the object has a parent: its top is at 3.5, while
    // the upper box ends at 5.5.
    GameObject* lower = Object("Lower", {0, 3, 0}, &g->transform());
    lower->AddComponent<BoxCollider>()->size = {1, 1, 1};
    g->AddComponent<Rigidbody>()->isKinematic = true;
    const int arm = 1 << 9, other = ~arm;
    struct Case {
        int mask;
        const char* hit;
        float y;
    };
    // With layer 9 masked out the ray must go through the upper box and still find the lower one,
    // so the mask is applied to each collider and not to the body as a whole. Nothing is on layer
    // 4, so the last mask gives no hit.
    for (const Case& k : {Case{~0, "Body", 5.5f}, Case{other, "Lower", 3.5f},
                          Case{arm, "Body", 5.5f}, Case{1 << 4, nullptr, 0}}) {
        RaycastHit hit;
        bool any = Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, k.mask);
        ASSERT_EQ(any, k.hit != nullptr) << k.mask;
        // On a miss there is no expected name to compare and hit holds no result, so the checks
        // below are skipped.
        if (!any) continue;
        EXPECT_EQ(hit.collider->gameObject().name, k.hit) << k.mask;
        EXPECT_NEAR(hit.point.y, k.y, 1e-3f) << k.mask;
    }
    // Both colliders on "Arm" now, without a step between: the query's own sync sees it.
    lower->layer = 9;
    RaycastHit hit;
    // With both boxes masked out the ray passes through the whole body and reaches the ground.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::down, hit, 20, other));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    // The sphere sits at the lower box's centre. The two masks show that the box is now filtered
    // by its new layer and has not simply disappeared.
    EXPECT_EQ(Physics::OverlapSphere({0, 3, 0}, 0.2f, other).size(), 0u);
    EXPECT_EQ(Physics::OverlapSphere({0, 3, 0}, 0.2f, arm).size(), 1u);
}

TEST_F(PhysicsTest, QueriesInABatchSyncOnceButSeeCollidersEnabledInsideIt) {
    GameObject* a = Object("A", {0, 0, 0});
    a->AddComponent<SphereCollider>()->radius = 0.5f;
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
    {
        PhysicsWorld::QueryBatch batch(&world());
        // A second batch on the same world, to show that batches nest. Both end at the closing
        // brace, and the queries after it must sync again.
        PhysicsWorld::QueryBatch nested(&world());
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
        // Inside the batch a move is not synced (the batch's promise is that nothing moves) ...
        a->transform().SetPosition({5, 0, 0});
        // The sphere is at x = 5 by now, but the query still finds it at its old place.
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
        // ... but a collider that appears is.
        GameObject* b = Object("B", {0, 8, 0});
        b->AddComponent<SphereCollider>()->radius = 0.5f;
        EXPECT_EQ(Physics::OverlapSphere({0, 8, 0}, 0.1f).size(), 1u);
    }
    // Once the batch is gone, every query syncs again.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f).size(), 0u);
    // Finding it at its new place shows that the query above came up empty because the sphere
    // moved, not because it was lost.
    EXPECT_EQ(Physics::OverlapSphere({5, 0, 0}, 0.1f).size(), 1u);
    PhysicsWorld::QueryBatch none(nullptr);  // no world: no batch, nothing to undo
}

}  // namespace
}  // namespace wm
