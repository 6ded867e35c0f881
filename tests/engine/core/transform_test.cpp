/*
 * Checks how a child's world placement and version follow its parent, what reparenting keeps, and
 * the rotation and angle helpers. The scene tests change the parent and read the result through
 * the child, so they fail if a change isn't passed down. The math test needs no scene.
 */
#include <gtest/gtest.h>

#include "recorder.h"
#include "tests/support/expect_near.h"

namespace wm::test {
namespace {

TEST_F(SceneTest, WorldPlacementFromParents) {
    Transform& p = scene.CreateGameObject("p")->transform();
    Transform& c = scene.CreateGameObject("c", &p)->transform();
    p.SetPosition({1, 2, 3});
    p.SetRotation(Quat::Euler(0, 90, 0));
    p.SetLocalScale({2, 2, 2});
    c.SetLocalPosition({0, 0, 1});
    // +90 about y turns +z into +x; scale 2 doubles the offset.
    ExpectNear(c.position(), {3, 2, 3});
    ExpectNear(c.forward(), {1, 0, 0});
    ExpectNear(p.InverseTransformPoint(c.position()), {0, 0, 1});
}

TEST_F(SceneTest, SetParentKeepsWorldOrLocalPlacement) {
    Transform& p = scene.CreateGameObject("p")->transform();
    p.SetPosition({10, 0, 0});
    p.SetRotation(Quat::Euler(0, 0, 90));
    Transform& a = scene.CreateGameObject("a")->transform();
    a.SetPosition({1, 1, 1});
    a.SetParent(&p, true);
    ExpectNear(a.position(), {1, 1, 1});
    Transform& b = scene.CreateGameObject("b")->transform();
    b.SetPosition({1, 0, 0});
    // With false the local position stays and the world one changes: +90 about z turns the local
    // +x into +y, so (1, 0, 0) lands at (10, 1, 0).
    b.SetParent(&p, false);
    ExpectNear(b.localPosition(), {1, 0, 0});
    ExpectNear(b.position(), {10, 1, 0});
}

TEST_F(SceneTest, VersionMovesWithEveryWorldChange) {
    Transform& p = scene.CreateGameObject("p")->transform();
    Transform& c = scene.CreateGameObject("c", &p)->transform();
    uint64_t v = c.version();
    (void)c.position();
    p.SetPosition({0, 1, 0});
    EXPECT_GT(c.version(), v);
    v = c.version();
    p.SetPosition({0, 2, 0});  // twice without a read in between: still moves
    EXPECT_GT(c.version(), v);
}

TEST(Math, EulerRoundTripAndConventions) {
    struct Case {
        Vector3 euler;
    };
    for (Case k : {Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{45, 0, 300}}, Case{{80, 190, 5}}}) {
        // Different Euler angles can describe one rotation, so the round trip compares the
        // rotations and not the three numbers.
        Quaternion q = Quat::Euler(k.euler);
        Quaternion back = Quat::Euler(Quat::ToEuler(q));
        EXPECT_LT(Quat::Angle(q, back), 0.01f) << k.euler.x << "," << k.euler.y << "," << k.euler.z;
    }
    ExpectNear(Quat::Euler(0, 90, 0) * Vec3::forward, Vec3::right);
    ExpectNear(Quat::LookRotation({1, 0, 0}) * Vec3::forward, {1, 0, 0});
    EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
    // The short way round crosses zero: 350 to 10 is +20, not -340.
    EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20.0f, 1e-4f);
    // A zero vector has no direction; it must come back as zero and not as NaN from a division by
    // its length.
    ExpectNear(Vec3::Normalized({0, 0, 0}), {0, 0, 0});
}

}  // namespace
}  // namespace wm::test
