/*
 * Runs UI tests in a headless scene, with clock, screen and input reset before each one. Tests
 * derive from the fixture, create objects from templates with Load and advance the scene with
 * Frames. Meanwhile a log listener gathers messages of warning level and above in problems, which
 * a test can inspect.
 */
#pragma once
// A headless scene with the game's UI types registered, the shipped assets as the resource root
// and a portrait screen; frames of a binary-exact length.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ui/register.h"

namespace hud_test {

class HudScene : public ::testing::Test {
protected:
    static constexpr float kDt = 0.05f;

    static void RegisterOnce() {
        static bool registered = false;
        if (registered) return;
        wm::RegisterAssetTypes();
        wm::RegisterRenderTypes();
        wm::RegisterUiTypes();
        RegisterGameUiTypes();
        registered = true;
    }
    void SetUp() override {
        RegisterOnce();
        wm::Resources::SetRoot(WM_TEST_ASSET_DIR);
        wm::Time::Reset();
        wm::Screen::Reset();  // 540 x 960
        wm::Input::Reset();
        // The lambda captures this, so TearDown has to remove it before the fixture is destroyed.
        listener =
            wm::Log::AddListener([this](wm::LogLevel level, std::string_view m, std::string_view) {
                if (level >= wm::LogLevel::Warning) problems.emplace_back(m);
            });
    }
    void TearDown() override {
        wm::Log::RemoveListener(listener);
        wm::Resources::SetRoot("");
        wm::Input::Reset();
    }
    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
    // A template that fails to load marks the test as failed but does not stop it; the caller then
    // gets null.
    wm::GameObject* Load(const char* path) {
        auto t = wm::Resources::Load<wm::Template>(path);
        EXPECT_TRUE(t) << path;
        return t ? wm::Instantiate(t) : nullptr;
    }

    wm::Scene scene;
    std::vector<std::string> problems;
    int listener = 0;
};

}  // namespace hud_test
