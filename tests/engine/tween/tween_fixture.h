/*
 * Gives each tween test its own scene, a clock advanced by hand and a list of logged errors, so
 * that tests can compare positions after a known number of frames.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/tween/tween.h"

namespace wm {

/// A headless scene stepped in frames of a binary-exact length, with the errors logged.
class TweenTest : public ::testing::Test {
protected:
    // 1/8 has an exact float form, so eight frames add up to exactly 1 s.
    static constexpr float kDt = 0.125f;

    void SetUp() override {
        scene = std::make_unique<Scene>();
        // With equal lengths, a default frame at normal time scale holds one fixed step.
        Time::fixedDeltaTime = kDt;
        listener = Log::AddListener([this](LogLevel level, std::string_view m, std::string_view) {
            if (level >= LogLevel::Error) errors.emplace_back(m);
        });
    }
    void TearDown() override {
        // The scene goes while the listener is still attached, so errors logged during its
        // destruction are still collected. The listener captures this and must not outlive the
        // fixture.
        scene.reset();
        Log::RemoveListener(listener);
        Time::Reset();
    }

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) scene->Frame(dt);
    }
    Transform& Object(const std::string& name = "o", Vector3 localPosition = Vector3(0),
                      Transform* parent = nullptr) {
        GameObject* g = scene->CreateGameObject(name, parent);
        g->transform().SetLocalPosition(localPosition);
        return g->transform();
    }

    std::unique_ptr<Scene> scene;
    std::vector<std::string> errors;
    int listener = 0;
};

}  // namespace wm
