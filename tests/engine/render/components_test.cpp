// Render components whose behaviour needs no GL: projections, material sharing, particle and trail
// simulation, the animator, primitive meshes and the asset parsers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "tests/support/expect_near.h"

namespace wm {
namespace {

using test::ExpectNear;

// Puts the process-wide time, screen, render settings and random state back before each test, so
// results do not depend on which tests ran earlier. After the reset the screen is 540 x 960, a
// size that several expected values rest on.
class RenderComponents : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        RenderSettings::Reset();
        Random::InitState(7);
    }
    Scene scene;
};

TEST_F(RenderComponents, CameraProjectsThroughTheLeftHandedFrame) {
    // 540 x 960, vertical field of view 90: at distance 10 the view is 10 * 540 / 960 wide
    // each side of the centre and 10 high.
    Camera* cam = scene.CreateGameObject("cam")->AddComponent<Camera>();
    cam->fieldOfView = 90;
    // Screen points grow upwards from the bottom left and carry the distance along the view in z.
    // The third case lies halfway to the left and bottom edges: 270 - 270 / 2 = 135 and 480 - 480
    // / 2 = 240.
    struct Case {
        Vector3 cameraEuler, world, screen;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 10}, {270, 480, 10}},
        {{0, 0, 0}, {5.625f, 10, 10}, {540, 960, 10}},
        {{0, 0, 0}, {-2.8125f, -5, 10}, {135, 240, 10}},
        // Turned 90 degrees about y the camera looks along +x, and +z lies to its left.
        {{0, 90, 0}, {10, 0, 0}, {270, 480, 10}},
        {{0, 90, 0}, {10, 0, 5.625f}, {0, 480, 10}},
        // Pitched down 90 degrees it looks along -y with +z at the top of the screen.
        {{90, 0, 0}, {0, -10, 10}, {270, 960, 10}},
    };
    for (const Case& c : cases) {
        cam->transform().SetEulerAngles(c.cameraEuler);
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-3f);
        // The way back needs the depth in z: without it a screen point stands for a whole ray and
        // not for one world point.
        ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f);
    }
}

TEST_F(RenderComponents, CameraPointsFollowTheScreenSize) {
    Camera* cam = scene.CreateGameObject("cam")->AddComponent<Camera>();
    cam->fieldOfView = 90;
    // The size changes after the camera was made. Half the size keeps the aspect, so the point
    // that was the top right corner at 540 x 960 must land on the new corner at once.
    Screen::SetResolution(270, 480, false);
    ExpectNear(cam->WorldToScreenPoint({5.625f, 10, 10}), {270, 480, 10}, 1e-3f);
}

TEST_F(RenderComponents, MainCameraPrefersTheTaggedOne) {
    // The untagged camera is made first, so picking simply the first camera would fail the test.
    scene.CreateGameObject("other")->AddComponent<Camera>();
    GameObject* tagged = scene.CreateGameObject("main");
    tagged->tag = "MainCamera";
    Camera* main = tagged->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), main);
    // With the tagged camera inactive, the lookup falls back to another active camera instead of
    // returning null.
    tagged->SetActive(false);
    ASSERT_NE(Camera::main(), nullptr);
    EXPECT_EQ(Camera::main()->gameObject().name, "other");
}

TEST_F(RenderComponents, MaterialInstanceLeavesTheSharedOneAlone) {
    auto shared = std::make_shared<Material>();
    shared->name = "Block";
    auto* a = CreatePrimitive(scene, PrimitiveType::Cube)->GetComponent<MeshRenderer>();
    auto* b = CreatePrimitive(scene, PrimitiveType::Cube)->GetComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);

    // The first call to material() copies the shared material and puts the copy in its place on
    // this renderer. Edits through it therefore reach this renderer and leave the other cube
    // alone.
    std::shared_ptr<Material> own = a->material();
    own->color.a = 0.25f;
    EXPECT_NE(own, shared);
    EXPECT_EQ(a->material(), own) << "the instance is made once";
    EXPECT_EQ(a->sharedMaterial(), own) << "the instance becomes the renderer's shared material";
    EXPECT_EQ(own->name, "Block (Instance)");
    EXPECT_EQ(shared->color.a, 1.0f);
    EXPECT_EQ(b->sharedMaterial(), shared);

    shared->color.r = 0.5f;  // editing the shared one reaches every renderer still naming it
    EXPECT_EQ(b->sharedMaterial()->color.r, 0.5f);
    // The instance was copied before this edit, so it keeps its own red of 1.
    EXPECT_EQ(a->sharedMaterial()->color.r, 1.0f);

    a->SetSharedMaterial(shared);  // giving a shared material back ends the instance
    // The earlier instance is not picked up again: asking once more makes a new copy of the shared
    // material.
    EXPECT_NE(a->material(), shared);
}

TEST_F(RenderComponents, ParticlesEmitByRateAndBurstAndFall) {
    // Steps of 1/8 s at 8 per second give exactly one particle per step.
    auto* ps = scene.CreateGameObject("ps")->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->duration = 1;
    ps->rateOverTime = 8;
    // A burst of 7 particles at 0.5 s, on top of the steady rate.
    ps->bursts = {{0.5f, 7, 1, 0}};
    // A lifetime of 10 s outlasts the 1.5 s simulated here, so the counts below show emission
    // alone, with no particle dying in between.
    ps->startLifetime = {10, 10};
    ps->startSpeed = {2, 2};
    ps->shape = ParticleShape::Point;
    ps->gravityModifier = 1;
    // In world space the particles' positions include the place of the system, which is why the
    // expected position starts from (1, 2, 3).
    ps->simulationSpace = ParticleSimulationSpace::World;
    ps->transform().SetPosition({1, 2, 3});
    const float dt = 0.125f;
    for (int i = 0; i < 3; ++i) ps->Simulate(dt);
    EXPECT_EQ(ps->particleCount(), 3);
    // Three particles so far, one more by rate and 7 from the burst make 11.
    ps->Simulate(dt);  // reaches 0.5: one by rate and the burst
    EXPECT_EQ(ps->particleCount(), 11);
    // Twelve steps in all, 1.5 s. Emission ends at 1 s, so four of these eight steps add a
    // particle: 11 + 4 = 15.
    for (int i = 0; i < 8; ++i) ps->Simulate(dt);
    EXPECT_EQ(ps->particleCount(), 15) << "emission ends with the duration";
    EXPECT_FALSE(ps->isEmitting());

    // The first particle was born at the end of the first step and has lived 11 steps since,
    // leaving along +z at 2 units/s. Velocity is updated before position each step.
    Vector3 g = ParticleSystem::gravity;
    const auto& p = ps->GetParticles().front();
    float t = 11 * dt;
    EXPECT_FLOAT_EQ(p.age, t);
    ExpectNear(p.velocity, Vector3(0, 0, 2) + g * t, 1e-3f);
    // Because velocity changes first, n steps of fall add up to g * dt * dt * n * (n + 1) / 2,
    // which equals g * (t * t / 2 + t * dt / 2). For n = 11 both give 1.03125 * g. The plain t * t
    // / 2 would be off by 0.086 * g, far beyond the tolerance.
    ExpectNear(p.position, Vector3(1, 2, 3) + Vector3(0, 0, 2) * t + g * (t * t / 2 + t * dt / 2),
               1e-3f);
}

TEST_F(RenderComponents, ColourOverLifetimeGoesFromTheStartColourToItsEnd) {
    auto* ps = scene.CreateGameObject("ps")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->startLifetime = {2, 2};
    ps->startColor = {0.2f, 0.4f, 0.6f, 1};
    ps->colorOverLifetime = true;
    ps->colorOverLifetimeEnd = {1, 1, 1, 1};
    ps->Emit(1);
    const auto& p = ps->GetParticles().front();
    Color c = ps->CurrentColor(p);
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.4f);
    // One second of a two second life is halfway, so each channel is the mean of start and end:
    // (0.2 + 1) / 2 = 0.6, then 0.7 and 0.8.
    ps->Simulate(1);
    // The particle is fetched again because simulating may change the list that p refers into.
    c = ps->CurrentColor(ps->GetParticles().front());
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.7f);
    EXPECT_FLOAT_EQ(c.b, 0.8f);
    EXPECT_FLOAT_EQ(c.a, 1);
}

TEST_F(RenderComponents, WorldBoundsOfMeshesAndParticles) {
    // A unit cube scaled (2, 1, 1) and turned 45 degrees about y.
    GameObject* cube = CreatePrimitive(scene, PrimitiveType::Cube);
    cube->transform().SetPosition({1, 2, 3});
    cube->transform().SetRotation(Quat::Euler(0, 45, 0));
    cube->transform().SetLocalScale({2, 1, 1});
    Bounds b = cube->GetComponent<MeshRenderer>()->bounds();
    ExpectNear(b.center, {1, 2, 3}, 1e-3f);
    // After scaling, the half sizes are 1 along x and 0.5 along z. Turned by 45 degrees, each
    // world axis receives both of them times sqrt(0.5), about 1.06 in total. The height is not
    // affected by a turn about y.
    float e = (1 + 0.5f) * std::sqrt(0.5f);
    ExpectNear(b.extents, {e, 0.5f, e}, 1e-3f);

    auto* ps = scene.CreateGameObject("ps")->AddComponent<ParticleSystem>();
    ps->transform().SetPosition({5, 0, 0});
    // Without particles the bounds shrink to a point at the system's own position rather than at
    // the world's origin.
    ExpectNear(ps->bounds().center, {5, 0, 0}, 1e-3f);
    ExpectNear(ps->bounds().extents, {0, 0, 0}, 1e-3f);
    ps->rateOverTime = 0;
    ps->startSize = {0.5f, 0.5f};
    ps->startSpeed = {1, 1};
    ps->shape = ParticleShape::Point;  // along +z
    ps->Emit(1);
    ps->Simulate(1);
    b = ps->bounds();
    // One second at speed 1 takes the particle to z = 1 from the system. The extents are half its
    // size of 0.5, so the bounds cover the drawn particle and not just its centre.
    ExpectNear(b.center, {5, 0, 1}, 1e-3f);
    ExpectNear(b.extents, {0.25f, 0.25f, 0.25f}, 1e-3f);
}

TEST_F(RenderComponents, FinishedSystemTakesItsStopAction) {
    // The stop action must wait for the last particle and not just for the end of emission. The
    // duration is 0.2 s and the lifetime 0.3 s, so the first check falls between the two and the
    // second, at 0.4 s, comes after both.
    struct Case {
        ParticleStopAction action;
        bool activeAfter;
        bool existsAfter;
    } cases[] = {{ParticleStopAction::None, true, true},
                 {ParticleStopAction::Disable, false, true},
                 {ParticleStopAction::Destroy, false, false}};
    for (const Case& c : cases) {
        GameObject* go = scene.CreateGameObject("effect");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->looping = false;
        ps->duration = 0.2f;
        ps->rateOverTime = 0;
        ps->bursts = {{0, 5, 1, 0}};
        ps->startLifetime = {0.3f, 0.3f};
        ps->stopAction = c.action;
        // The reference turns false once the object is destroyed. The checks after the second run
        // go through it, since go may no longer point to anything.
        Ref<GameObject> ref(go);
        for (int i = 0; i < 10; ++i) scene.Frame(0.02f);  // 0.2 s: particles still alive
        ASSERT_TRUE(ref);
        EXPECT_TRUE(go->activeSelf());
        EXPECT_EQ(ps->particleCount(), 5);
        for (int i = 0; i < 10; ++i) scene.Frame(0.02f);
        EXPECT_EQ(bool(ref), c.existsAfter);
        if (ref) {
            EXPECT_EQ(ref->activeSelf(), c.activeAfter);
            if (ref->activeSelf()) {
                // With no stop action the object stays active, but the system itself is finished.
                EXPECT_FALSE(ps->IsAlive());
            }
        }
    }
}

TEST_F(RenderComponents, ReactivatedEffectPlaysAgain) {
    GameObject* go = scene.CreateGameObject("pooled");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->duration = 0.1f;
    ps->rateOverTime = 0;
    ps->bursts = {{0, 3, 1, 0}};
    ps->startLifetime = {0.1f, 0.1f};
    ps->stopAction = ParticleStopAction::Disable;
    // 0.4 s, twice the 0.2 s that duration and lifetime make together, so the system has finished
    // and switched its object off.
    for (int i = 0; i < 20; ++i) scene.Frame(0.02f);
    ASSERT_FALSE(go->activeSelf());
    // Activating the object is enough to start the effect again, as a pool of effects needs: no
    // call to Play, and the burst at time 0 fires again in the next frame.
    go->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    scene.Frame(0.02f);
    EXPECT_EQ(ps->particleCount(), 3);
}

TEST_F(RenderComponents, SameSeedGivesTheSameParticles) {
    // Makes a new system with the given seed and returns the velocities of 20 particles. The
    // sphere shape and the speed range make both direction and speed depend on random numbers.
    auto run = [&](uint32_t seed) {
        auto* ps = scene.CreateGameObject("ps")->AddComponent<ParticleSystem>();
        ps->randomSeed = seed;
        ps->shape = ParticleShape::Sphere;
        ps->startSpeed = {1, 5};
        // The component exists before its seed is set, so it is cleared, stopped and played again
        // to make the run start from that seed.
        ps->Clear();
        ps->Stop();
        ps->Play();
        ps->Emit(20);
        std::vector<Vector3> v;
        for (auto& p : ps->GetParticles()) v.push_back(p.velocity);
        return v;
    };
    // Compared exactly and not within a tolerance: the same seed must give the same numbers, even
    // in two separate systems of one scene.
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
}

TEST_F(RenderComponents, TrailKeepsPointsForItsTime) {
    GameObject* go = scene.CreateGameObject("trail");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->minVertexDistance = 0.5f;
    // Each move is 1 unit, more than minVertexDistance, so each of the five frames adds a point.
    // They take 0.1 s together, too short for the first to expire at 0.5 s.
    for (int i = 0; i < 5; ++i) {
        go->transform().SetPosition({float(i), 0, 0});
        scene.Frame(0.02f);
    }
    EXPECT_EQ(trail->positionCount(), 5);
    go->transform().SetPosition({4.2f, 0, 0});  // closer than minVertexDistance: no new point
    scene.Frame(0.02f);
    EXPECT_EQ(trail->positionCount(), 5);
    // 0.6 s of standing still, longer than the trail's time, so the points left behind on the way
    // expire.
    for (int i = 0; i < 30; ++i) scene.Frame(0.02f);
    EXPECT_EQ(trail->positionCount(), 1)
        << "only the head, refreshed every frame, is younger than time";
    // Once emission is off, the head is no longer refreshed and ages like the other points, so
    // another 0.6 s removes it too.
    trail->emitting = false;
    for (int i = 0; i < 30; ++i) scene.Frame(0.02f);
    EXPECT_EQ(trail->positionCount(), 0);
}

TEST_F(RenderComponents, AnimatorSamplesItsStates) {
    GameObject* go = scene.CreateGameObject("hand");
    GameObject* child = scene.CreateGameObject("finger", &go->transform());
    auto* anim = go->AddComponent<Animator>();
    // Speed 1 and looping. The empty path means the animator's own object; the other state names
    // its child "finger". Values between two keys are interpolated, so 0.25 s on the way from 0 to
    // 2 gives 0.5.
    AnimatorState idle{
        "Idle", 1, true, {{"", AnimatedProperty::LocalPosition, {{0, {0, 0, 0}}, {1, {2, 0, 0}}}}}};
    AnimatorState air{"InTheAir",
                      2,
                      false,
                      {{"finger", AnimatedProperty::LocalScale, {{0, {1, 1, 1}}, {1, {3, 3, 3}}}}}};
    anim->states = {idle, air};
    scene.Frame(0.25f);  // Start enters the first state; Update advances it
    EXPECT_EQ(anim->currentStateName(), "Idle");
    ExpectNear(go->transform().localPosition(), {0.5f, 0, 0}, 1e-3f);
    // Four more frames bring the time to 1.25 s. The state is 1 s long and loops, so it is sampled
    // at 0.25 again; without the loop x would stay at 2.
    scene.Frame(0.25f);
    scene.Frame(0.25f);
    scene.Frame(0.25f);
    scene.Frame(0.25f);
    ExpectNear(go->transform().localPosition(), {0.5f, 0, 0}, 1e-3f);  // looped

    anim->Play("InTheAir");
    anim->speed = 0.5f;
    // This advances the state by 0.25 * 0.5 * 2 = 0.25, so the scale is 1 + 0.25 * 2 = 1.5. The
    // animator's speed and the state's speed multiply.
    scene.Frame(0.25f);  // 0.25 * 0.5 * state speed 2
    ExpectNear(child->transform().localScale(), {1.5f, 1.5f, 1.5f}, 1e-3f);
    // Runs well past the last key at 1. This state does not loop, so it stays at its end.
    for (int i = 0; i < 10; ++i) scene.Frame(0.25f);
    ExpectNear(child->transform().localScale(), {3, 3, 3}, 1e-3f);  // holds its last key

    anim->SetEnabled(false);
    anim->Play("Nope");  // logged, state unchanged
    EXPECT_EQ(anim->currentStateName(), "InTheAir");
}

TEST(Primitives, FacesWindClockwiseFromOutside) {
    for (PrimitiveType type :
         {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule,
          PrimitiveType::Cylinder, PrimitiveType::Plane, PrimitiveType::Quad}) {
        auto mesh = Mesh::Primitive(type);
        SCOPED_TRACE(mesh->name);
        // One normal for each vertex, since both lists are read with the same index.
        ASSERT_EQ(mesh->normals.size(), mesh->vertices.size());
        int wrong = 0;
        for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
            Vector3 a = mesh->vertices[mesh->triangles[i]],
                    b = mesh->vertices[mesh->triangles[i + 1]],
                    c = mesh->vertices[mesh->triangles[i + 2]];
            // In the left-handed frame the cross product of the edges points to the side from
            // which the corners run clockwise, so it must agree with the outward direction.
            Vector3 face = glm::cross(b - a, c - a);
            // A triangle without area has no direction to test.
            if (glm::length(face) < 1e-9f) continue;
            // Outward from the centre for closed shapes; up for the plane, -z for the quad.
            Vector3 out = type == PrimitiveType::Plane  ? Vector3(0, 1, 0)
                          : type == PrimitiveType::Quad ? Vector3(0, 0, -1)
                                                        : (a + b + c) / 3.0f;
            if (glm::dot(face, out) <= 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Extents are half sizes: the cube is 1 wide, capsule and cylinder are 2 high, the plane is 10 x
// 10 without height and the quad is 1 x 1 without depth.
TEST(Primitives, HaveTheUsualSizes) {
    struct Case {
        PrimitiveType type;
        Vector3 extents;
    } cases[] = {
        {PrimitiveType::Cube, {0.5f, 0.5f, 0.5f}}, {PrimitiveType::Sphere, {0.5f, 0.5f, 0.5f}},
        {PrimitiveType::Capsule, {0.5f, 1, 0.5f}}, {PrimitiveType::Cylinder, {0.5f, 1, 0.5f}},
        {PrimitiveType::Plane, {5, 0, 5}},         {PrimitiveType::Quad, {0.5f, 0.5f, 0}}};
    for (const Case& c : cases) {
        auto m = Mesh::Primitive(c.type);
        SCOPED_TRACE(m->name);
        ExpectNear(m->bounds.extents, c.extents, 1e-3f);
        ExpectNear(m->bounds.center, Vector3(0), 1e-3f);
    }
}

// The coarse copies that cast round primitives' shadows: corners on the primitive's surface (so
// the copy lies within it and shades nothing of it), outward winding, half the triangles or fewer.
TEST(Primitives, ShadowStandInsLieOnTheSurfaceWithFewerTriangles) {
    struct Case {
        PrimitiveType type;
        // For the capsule, the nearest point on the segment from y = -0.5 to 0.5 is found by
        // clamping y: the tip (0, 1, 0) is 0.5 from its end, minus the radius gives 0. For the
        // cylinder, the larger of the sideways and the vertical excess is taken, so a point on the
        // side, on a lid or on the rim gives 0.
        float (*distance)(Vector3);  // signed, from the primitive's surface
    } cases[] = {
        {PrimitiveType::Sphere, [](Vector3 p) { return glm::length(p) - 0.5f; }},
        {PrimitiveType::Capsule,
         [](Vector3 p) {
             return glm::length(p - Vector3(0, std::clamp(p.y, -0.5f, 0.5f), 0)) - 0.5f;
         }},
        {PrimitiveType::Cylinder,
         [](Vector3 p) {
             return std::max(glm::length(Vector2(p.x, p.z)) - 0.5f, std::abs(p.y) - 1);
         }},
    };
    for (const Case& c : cases) {
        auto full = Mesh::Primitive(c.type);
        auto coarse = Mesh::ShadowPrimitive(c.type);
        SCOPED_TRACE(full->name);
        EXPECT_LE(coarse->triangles.size() * 2, full->triangles.size());
        // With equal bounds the shadow reaches as far as the full shape along each axis, although
        // its outline is coarser.
        ExpectNear(coarse->bounds.extents, full->bounds.extents, 1e-3f);
        for (Vector3 v : coarse->vertices) EXPECT_NEAR(c.distance(v), 0, 1e-4f);
        int inward = 0;
        for (size_t i = 0; i < coarse->triangles.size(); i += 3) {
            Vector3 a = coarse->vertices[coarse->triangles[i]],
                    b = coarse->vertices[coarse->triangles[i + 1]],
                    d = coarse->vertices[coarse->triangles[i + 2]];
            Vector3 face = glm::cross(b - a, d - a);
            // The shapes are centred on the origin and convex, so the middle of a triangle gives
            // the outward direction. Triangles without area are left out, as above.
            if (glm::length(face) > 1e-9f && glm::dot(face, (a + b + d) / 3.0f) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0);
    }
    // The pointers are compared: both calls must return the same mesh, not two equal ones.
    EXPECT_EQ(Mesh::ShadowPrimitive(PrimitiveType::Cube), Mesh::Primitive(PrimitiveType::Cube))
        << "a flat-faced primitive casts as itself";
}

// Only an unedited primitive may cast through a stand-in: an edit, or a copy, makes it a mesh of
// its own.
TEST(Primitives, KnowWhatTheyWereMadeAsUntilEdited) {
    auto mesh = Mesh::CreatePrimitive(PrimitiveType::Sphere);
    EXPECT_EQ(mesh->primitive(), PrimitiveType::Sphere);
    EXPECT_FALSE(mesh->Clone()->primitive().has_value());
    mesh->vertices[0] *= 2.0f;
    // The corners are changed directly through the vertex list, and this call tells the mesh about
    // it. From then on it no longer counts as a sphere.
    mesh->MarkChanged();
    EXPECT_FALSE(mesh->primitive().has_value());
    EXPECT_FALSE(std::make_shared<Mesh>()->primitive().has_value());
}

TEST(GltfMesh, LoadsIntoTheLeftHandedFrame) {
    // One triangle at z = 2 facing +z, counter-clockwise from there, as glTF has it.
    const char* text =
        R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 80, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAABAAACAPwAAAAAAAABAAAAAAAAAgD8AAABAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/AAABAAIAAAA="}], "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36}, {"buffer": 0, "byteOffset": 72, "byteLength": 6}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 2], "max": [1, 1, 2]}, {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"}, {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}], "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}]})";
    auto dir = std::filesystem::temp_directory_path();
    auto good = dir / "wm_render_test_tri.gltf", bad = dir / "wm_render_test_bad.gltf";
    std::ofstream(good) << text;
    // A valid glTF header without any mesh, so loading fails on the content and not on the JSON.
    std::ofstream(bad) << "{\"asset\": {\"version\": \"2.0\"}}";
    std::string error;
    auto mesh = Mesh::LoadGltf(good.string(), error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->vertices.size(), 3u);
    // Loading negates z to get from glTF's right-handed frame to the left-handed one: z = 2
    // becomes -2, and the normal turns from +z to -z.
    ExpectNear(mesh->vertices[1], {1, 0, -2}, 1e-3f);
    ExpectNear(mesh->normals[0], {0, 0, -1}, 1e-3f);
    const auto& t = mesh->triangles;
    // The corners share one z, so negating it does not change this cross product. It points to -z
    // just because the loader also reverses the order of the corners; without that the face would
    // be seen from the wrong side.
    Vector3 face = glm::cross(mesh->vertices[t[1]] - mesh->vertices[t[0]],
                              mesh->vertices[t[2]] - mesh->vertices[t[0]]);
    EXPECT_LT(face.z, 0) << "clockwise seen from -z, where the normal points";
    EXPECT_FALSE(Mesh::LoadGltf(bad.string(), error));
    EXPECT_NE(error.find("no mesh"), std::string::npos) << error;
    // A file that does not exist gives a null mesh as well, with no exception to catch.
    EXPECT_FALSE(Mesh::LoadGltf((dir / "wm_missing.gltf").string(), error));
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

TEST(ShippedAssets, EveryMaterialAndQualityAssetLoads) {
    // The render types must be registered and the root set before assets are looked up by path.
    RegisterRenderTypes();
    Resources::SetRoot(WM_TEST_ASSET_DIR);
    int loaded = 0;
    for (const char* folder : {"Materials", "Quality"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 std::filesystem::path(WM_TEST_ASSET_DIR) / folder)) {
            if (!entry.is_regular_file()) continue;
            // Subfolders too ("Materials/Obstacles/Rock").
            std::string relative =
                std::filesystem::relative(entry.path(), WM_TEST_ASSET_DIR).generic_string();
            // Cuts at the first dot because asset names can carry a double ending:
            // "Materials/Glass.mat.json" becomes "Materials/Glass", the form in which Resources
            // takes a path.
            std::string path = relative.substr(0, relative.find('.'));
            bool ok = folder == std::string("Materials")
                          ? bool(Resources::Load<Material>(path))
                          : bool(Resources::Load<RenderPipelineAsset>(path));
            EXPECT_TRUE(ok) << path;
            loaded += ok;
        }
    // Without a lower bound the loop would also pass on empty folders, having checked nothing.
    EXPECT_GE(loaded, 8);
    auto sky = Resources::Load<Material>("Materials/SkyDay");
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->shader, MaterialShader::Skybox);
    EXPECT_EQ(sky->resourcePath, "Materials/SkyDay");
    // An unknown path gives null.
    EXPECT_FALSE(Resources::Load<Material>("Materials/Nothing"));
}

TEST(RenderTemplates, ComponentsLoadTheirSceneSetFields) {
    RegisterRenderTypes();
    Resources::SetRoot(WM_TEST_ASSET_DIR);
    std::string error;
    // Enumerations are written as numbers in a template. The checks below tie them to their names:
    // shadowCastingMode 0 is Off, stopAction 1 is Disable and track property 1 is
    // LocalEulerAngles.
    auto t = Template::Parse(R"({"name": "Block", "components": [
        {"type": "MeshFilter", "fields": {"sharedMesh": {"asset": "Meshes/Cube"}}},
        {"type": "MeshRenderer", "fields": {"sharedMaterials": [{"asset": "Materials/Glass"}], "shadowCastingMode": 0}},
        {"type": "ParticleSystem", "fields": {"startLifetime": {"min": 1, "max": 2}, "looping": false,
            "bursts": [{"time": 0.5, "count": 12}], "startColor": [1, 0, 0, 0.5], "stopAction": 1}},
        {"type": "Animator", "fields": {"states": [{"name": "InTheAir", "tracks": [
            {"property": 1, "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]}]}]}}]})",
                             "Prefabs/Block.prefab.json", error);
    ASSERT_TRUE(t) << error;
    // Instantiate is given no scene, so one has to exist before the call.
    Scene scene;
    GameObject* go = Instantiate(*t);
    ASSERT_TRUE(go);
    auto* filter = go->GetComponent<MeshFilter>();
    ASSERT_TRUE(filter && filter->sharedMesh);
    // 24 and not 8: each of the six faces has four corners of its own, so that each face can have
    // its own flat normal.
    EXPECT_EQ(filter->sharedMesh->vertices.size(), 24u);
    auto* renderer = go->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->sharedMaterial());
    EXPECT_EQ(renderer->sharedMaterial()->resourcePath, "Materials/Glass");
    EXPECT_EQ(renderer->shadowCastingMode, ShadowCastingMode::Off);
    auto* ps = go->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->startLifetime.max, 2);
    ASSERT_EQ(ps->bursts.size(), 1u);
    EXPECT_EQ(ps->bursts[0].count, 12);
    EXPECT_EQ(ps->startColor, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(ps->stopAction, ParticleStopAction::Disable);
    auto* anim = go->GetComponent<Animator>();
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->states.size(), 1u);
    EXPECT_EQ(anim->states[0].tracks[0].property, AnimatedProperty::LocalEulerAngles);
    // The length comes from the last key of the tracks, here at time 1; the template does not
    // state it.
    EXPECT_EQ(anim->states[0].length(), 1);

    std::string bad;
    EXPECT_FALSE(Mesh::LoadPrimitive("/nonexistent.primitive", bad));
}

TEST(MaterialAsset, ParsesPropertiesAndRejectsMistakes) {
    std::string error;
    auto m =
        Material::Parse(R"({"shader": "Transparent", "color": [1, 0.5, 0, 0.25], "renderQueue": 3,
                                 "doubleSided": true})",
                        "Materials/Glass.mat.json", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->shader, MaterialShader::Transparent);
    EXPECT_EQ(m->color, Color(1, 0.5f, 0, 0.25f));
    EXPECT_EQ(m->renderQueue, 3);
    EXPECT_TRUE(m->doubleSided);
    EXPECT_TRUE(m->isTransparent());

    // Each text has one mistake, and the message must name both the file and the property at
    // fault. Note that "colour" is refused and not ignored, so a misspelt property cannot pass
    // unnoticed.
    struct Bad {
        const char* text;
        const char* mentions;
    } bad[] = {{"[1, 2]", "not a JSON object"},
               {"{\"shader\": \"Glow\"}", "\"shader\" names no shader"},
               {"{\"color\": [1, 2]}", "\"color\" must be"},
               {"{\"colour\": [1, 1, 1]}", "\"colour\" is not a material property"},
               {"{\"renderQueue\": 1.5}", "\"renderQueue\" must be an integer"},
               {"{\"shader\": ", "not a JSON object"}};
    for (const Bad& b : bad) {
        // Cleared for each case, so that a message left from the previous one cannot satisfy the
        // searches below.
        error.clear();
        EXPECT_FALSE(Material::Parse(b.text, "Materials/Bad.mat.json", error)) << b.text;
        EXPECT_NE(error.find("Materials/Bad.mat.json"), std::string::npos) << error;
        EXPECT_NE(error.find(b.mentions), std::string::npos) << error;
    }
}

TEST(QualityAsset, ParsesSettingsAndRejectsMistakes) {
    std::string error;
    auto q = RenderPipelineAsset::Parse(
        R"({"msaaSampleCount": 4, "shadowCascadeCount": 2, "shadowDistance": 64,
                                            "renderScale": 0.5, "mainLightShadowmapResolution": 1024})",
        "Quality/High", error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ(q->msaaSampleCount, 4);
    EXPECT_EQ(q->shadowCascadeCount, 2);
    EXPECT_EQ(q->shadowDistance, 64);
    EXPECT_EQ(q->renderScale, 0.5f);
    EXPECT_EQ(q->mainLightShadowmapResolution, 1024);
    EXPECT_FALSE(RenderPipelineAsset::Parse(R"({"msaa": 4})", "Quality/Bad", error));
    EXPECT_NE(error.find("\"msaa\" is not a quality setting"), std::string::npos) << error;
    // A number written as a string is refused, not converted.
    EXPECT_FALSE(RenderPipelineAsset::Parse(R"({"msaaSampleCount": "4"})", "Quality/Bad", error));
    EXPECT_NE(error.find("must be an integer"), std::string::npos) << error;

    QualitySettings::SetRenderPipeline(q);
    EXPECT_EQ(QualitySettings::renderPipeline(), q);
    // Setting null selects the built-in default, with one sample per pixel, so callers may use the
    // result without a null check. It also ends the effect of this test's asset, which would
    // otherwise stay in force for the tests that follow.
    QualitySettings::SetRenderPipeline(nullptr);
    ASSERT_TRUE(QualitySettings::renderPipeline()) << "never null";
    EXPECT_EQ(QualitySettings::renderPipeline()->msaaSampleCount, 1);
}

TEST(WindowPoints, MapToScreenPixelsThroughDensityAndBars) {
    // The image is scaled to fit the window and centred. In a window 1000 wide an image of 540
    // leaves bars of (1000 - 540) / 2 = 230, so x = 230 gives 0 and x = 100 gives -130. In the
    // last case the scale is 540 / 960 = 0.5625, the image is 303.75 wide and starts at 328.125,
    // so (480 - 328.125) / 0.5625 = 270.
    struct Case {
        int windowW, windowH, drawableW, drawableH, screenW, screenH;
        Vector2 point, expected;
    } cases[] = {
        {540, 960, 540, 960, 540, 960, {100, 200}, {100, 200}},
        {540, 960, 1080, 1920, 1080, 1920, {100, 200}, {200, 400}},  // two pixels per point
        {540, 960, 540, 960, 270, 480, {100, 200}, {50, 100}},       // smaller internal size
        {1000, 960, 1000, 960, 540, 960, {230, 0}, {0, 0}},          // bars left and right
        {1000, 960, 1000, 960, 540, 960, {100, 480}, {-130, 480}},   // on a bar: off screen
        {960, 540, 960, 540, 540, 960, {480, 270}, {270, 480}},  // portrait image, landscape window
    };
    for (const Case& c : cases) {
        Vector2 p = WindowPointToScreen(c.point, c.windowW, c.windowH, c.drawableW, c.drawableH,
                                        c.screenW, c.screenH);
        // Half a pixel of tolerance, since a scale need not come out in whole pixels.
        EXPECT_NEAR(p.x, c.expected.x, 0.5f) << c.windowW << "x" << c.windowH;
        EXPECT_NEAR(p.y, c.expected.y, 0.5f) << c.windowW << "x" << c.windowH;
    }
}

TEST(ScreenFacts, ResolutionIsClampedAndReported) {
    Screen::Reset();
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::height(), 960);
    EXPECT_EQ(Screen::currentResolution().refreshRateRatio.value(), 60.0);
    Screen::SetResolution(676, 1464, true);
    EXPECT_EQ(Screen::width(), 676);
    EXPECT_EQ(Screen::height(), 1464);
    EXPECT_TRUE(Screen::fullScreen());
    // Width and height are clamped separately to the range 1 to 8192, so a bad value on one side
    // does not affect the other, and neither can become zero or negative.
    Screen::SetResolution(-5, 100000, false);
    EXPECT_EQ(Screen::width(), 1);
    EXPECT_EQ(Screen::height(), 8192);
    // The resolution holds for the whole process, so it is put back for the tests that follow.
    Screen::Reset();
}

}  // namespace
}  // namespace wm
