#pragma once
// The physics tests' headless scene and the component that records the callbacks it receives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace wm::physics_test {

inline constexpr float kDt = 0.02f;

/// A headless scene with its physics world, no gravity unless a test sets it, and a count of the
/// errors logged.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Physics::gravity = Vector3(0);
        Physics::ResetLayerCollisions();
        scene = std::make_unique<Scene>();
        listener =
            Log::AddListener([this](LogLevel level, std::string_view message, std::string_view) {
                if (level == LogLevel::Error) errors.emplace_back(message);
            });
    }
    void TearDown() override {
        scene.reset();
        Log::RemoveListener(listener);
        Physics::gravity = {0, -9.81f, 0};
        Physics::ResetLayerCollisions();
    }

    PhysicsWorld& world() { return scene->GetSubsystem<PhysicsWorld>(); }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) scene->FixedStep();
    }

    GameObject* Object(const std::string& name, Vector3 position = Vector3(0),
                       Transform* parent = nullptr) {
        GameObject* g = scene->CreateGameObject(name, parent);
        g->transform().SetPosition(position);
        return g;
    }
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
        GameObject* g = Object("Ground", {0, top - thickness / 2, 0});
        g->tag = "Ground";
        auto* box = g->AddComponent<BoxCollider>();
        box->size = {size.x, thickness, size.z};
        return box;
    }

    std::unique_ptr<Scene> scene;
    std::vector<std::string> errors;
    int listener = 0;
};

/// Counts the callbacks an object receives and keeps the last collision record.
class Recorder : public Component {
public:
    int enter = 0, stay = 0, exit = 0, triggerEnter = 0, triggerStay = 0, triggerExit = 0;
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

}  // namespace wm::physics_test
