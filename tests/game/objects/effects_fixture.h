#pragma once
// A headless scene over the shipped assets with a started sound manager (in-memory clips for
// "pull" and "wind") and the effect manager of the shipped template, initialised.

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/vcam/vcam.h"
#include "game/objects/effect_manager.h"
#include "app/setup.h"
#include "game/objects/register.h"
#include "tests/framework/sound/fake_clip_source.h"

namespace test {

class EffectsScene : public ::testing::Test {
protected:
    static constexpr float kStep = 0.0625f;  // exact in binary: hand-computed levels stay exact

    void SetUp() override {
        wm::app::RegisterAllTypes();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        scene = std::make_unique<wm::Scene>();  // resets the clocks
        wm::Time::fixedDeltaTime = kStep;
        clips->Add("Sounds/pull", 1);
        clips->Add("Sounds/wind", 1);
        sound = scene->CreateGameObject("Sound")->AddComponent<Drumo::SoundManager>();
        sound->assetRootPath = "Sounds";
        sound->SetClipSource(clips);
        sound->ManualStart();
        auto prefab = wm::Resources::Load<wm::Template>("Prefabs/EffectManager");
        ASSERT_TRUE(prefab);
        wm::GameObject* go = wm::Instantiate(*prefab);
        ASSERT_TRUE(go);
        effects = go->GetComponent<EffectManager>();
        ASSERT_TRUE(effects);
        effects->Initialize();
    }
    void TearDown() override {
        scene.reset();
        wm::Time::Reset();
        wm::Resources::SetRoot("");
    }
    /// One frame of one fixed step, then the sound manager's update.
    void Frame(float dt = kStep) {
        scene->Frame(dt);
        sound->ManualUpdate(dt);
    }
    const Drumo::SoundManager::Channel& Se(int i) const { return sound->seChannels()[size_t(i)]; }

    std::unique_ptr<wm::Scene> scene;
    std::shared_ptr<FakeClipSource> clips = std::make_shared<FakeClipSource>();
    Drumo::SoundManager* sound = nullptr;
    EffectManager* effects = nullptr;
};

}  // namespace test
