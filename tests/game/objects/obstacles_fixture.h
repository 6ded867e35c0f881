#pragma once
// The effects scene with the game's Main standing in as the way to the effect manager (disabled,
// so that its level loop never starts), no gravity, and makers of bodies and volumes.

#include <memory>
#include <string>
#include <string_view>

#include "effects_fixture.h"
#include "engine/tween/tween.h"
#include "game/flow/level.h"
#include "game/flow/main.h"

namespace test {

class ObstacleScene : public EffectsScene {
protected:
    void SetUp() override {
        EffectsScene::SetUp();
        if (HasFatalFailure()) return;
        savedGravity = wm::Physics::gravity;
        wm::Physics::gravity = wm::Vector3(0);
        wm::Random::InitState(7);
        main = scene->CreateGameObject("Main")->AddComponent<Main>();
        main->SetEnabled(false);
        main->effectManager = effects;
        listener =
            wm::Log::AddListener([this](wm::LogLevel level, std::string_view, std::string_view) {
                errors += level >= wm::LogLevel::Error;
            });
    }
    void TearDown() override {
        wm::Log::RemoveListener(listener);
        wm::Physics::gravity = savedGravity;
        EffectsScene::TearDown();
    }

    /// A sphere of diameter 1 on a body that keeps its velocity (no gravity, no drag).
    wm::Rigidbody* Ball(std::string_view tag, const wm::Vector3& at, const wm::Vector3& velocity,
                        bool kinematic = false) {
        wm::GameObject* go = scene->CreateGameObject(std::string(tag) + " ball");
        go->tag = std::string(tag);
        go->transform().SetPosition(at);
        go->AddComponent<wm::SphereCollider>();
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->useGravity = false;
        body->drag = 0;
        body->angularDrag = 0;
        body->isKinematic = kinematic;
        body->SetVelocity(velocity);
        return body;
    }
    /// A trigger box of edge `size` centred on `at`.
    wm::GameObject* Volume(const wm::Vector3& at, float size) {
        wm::GameObject* go = scene->CreateGameObject("Volume");
        go->transform().SetPosition(at);
        auto* box = go->AddComponent<wm::BoxCollider>();
        box->isTrigger = true;
        box->size = wm::Vector3(size);
        return go;
    }
    /// A template from JSON text; fails the test when it does not compile.
    std::shared_ptr<wm::Template> MakeTemplate(std::string_view json) {
        std::string error;
        auto t = wm::Template::Parse(json, "test.prefab.json", error);
        EXPECT_TRUE(t) << error;
        return t;
    }
    /// Frames of one fixed step each, until `seconds` of game time have passed.
    void Run(float seconds) {
        for (int i = 0, n = int(seconds / kStep + 0.5f); i < n; ++i) Frame();
    }

    Main* main = nullptr;
    /// Errors and exceptions logged since the set-up.
    int errors = 0;
    int listener = 0;
    wm::Vector3 savedGravity{0};
};

}  // namespace test
