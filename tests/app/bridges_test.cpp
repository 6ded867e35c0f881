// The program's connections between physics and rendering.

#include "app/bridges.h"
#include "app/setup.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace wm::app {
namespace {

class Bridges : public ::testing::Test {
protected:
    // The program's own registration; the connections stay for the other tests of the program,
    // as they do in the program.
    void SetUp() override {
        RegisterAllTypes();
        Physics::gravity = {0, 0, 0};
    }
    void TearDown() override { Physics::gravity = {0, -9.81f, 0}; }
    Scene scene;
};

TEST_F(Bridges, InterpolatedBodyAndItsChildrenAreDrawnBetweenSteps) {
    GameObject* ball = scene.CreateGameObject("ball");
    ball->AddComponent<SphereCollider>();
    auto* body = ball->AddComponent<Rigidbody>();
    body->interpolation = RigidbodyInterpolation::Interpolate;
    GameObject* skin = scene.CreateGameObject("skin", &ball->transform());
    skin->transform().SetLocalPosition({0, 1, 0});

    scene.Frame(0.02f);  // one step, still at rest
    body->SetVelocity({10, 0, 0});
    scene.Frame(0.02f);  // a step to x = 0.2
    scene.Frame(0.01f);  // half a step later: drawn half-way between the last two steps
    float stepped = ball->transform().position().x;
    float drawn = Vector3(RenderSystem::DrawnMatrix(ball->transform())[3]).x;
    EXPECT_NEAR(stepped, 0.2f, 1e-3f);
    EXPECT_NEAR(drawn, body->renderPosition().x, 1e-5f);
    EXPECT_LT(drawn, stepped - 0.05f);
    Vector3 child = Vector3(RenderSystem::DrawnMatrix(skin->transform())[3]);
    EXPECT_NEAR(child.x, drawn, 1e-4f);
    EXPECT_NEAR(child.y, 1.0f, 1e-4f);

    // A body without interpolation is drawn where it stands.
    body->interpolation = RigidbodyInterpolation::None;
    scene.Frame(0.01f);
    EXPECT_NEAR(Vector3(RenderSystem::DrawnMatrix(ball->transform())[3]).x,
                ball->transform().position().x, 1e-6f);
}

TEST_F(Bridges, MeshColliderTakesTheRenderersMesh) {
    Physics::gravity = {0, -10, 0};
    GameObject* ground = scene.CreateGameObject("ground");
    ground->transform().SetLocalScale({10, 1, 10});
    ground->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    ground->AddComponent<MeshCollider>();  // names no mesh: the cube's is used
    GameObject* ball = scene.CreateGameObject("ball");
    ball->transform().SetPosition({0, 2, 0});
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    ball->AddComponent<Rigidbody>();
    for (int i = 0; i < 150; ++i) scene.Frame(0.02f);
    // Resting on the cube's top face at y = 0.5.
    EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.05f);
}

}  // namespace
}  // namespace wm::app
