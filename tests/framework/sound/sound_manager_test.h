#pragma once
// A started sound manager in a scene, fed by in-memory clips under "Sounds/", stepped by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "fake_clip_source.h"
#include "framework/sound/sound_manager.h"

namespace test {

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        wm::Time::Reset();
        manager = scene.CreateGameObject("Sound")->AddComponent<Drumo::SoundManager>();
        manager->assetRootPath = "Sounds";
        manager->SetClipSource(clips);
    }
    void Start() { manager->ManualStart(); }
    void AddClip(const std::string& name, float seconds) { clips->Add("Sounds/" + name, seconds); }
    /// One frame: voices keep time on the unscaled clock, the manager on its update time.
    void Step(float dt) {
        wm::Time::unscaledTime += dt;
        manager->ManualUpdate(dt);
    }
    const Drumo::SoundManager::Channel& Se(int i) const { return manager->seChannels()[size_t(i)]; }
    const Drumo::SoundManager::Channel& Bgm(int i) const {
        return manager->bgmChannels()[size_t(i)];
    }
    static float Linear(float decibel) { return std::pow(10.0f, decibel / 20.0f); }

    wm::Scene scene;
    std::shared_ptr<FakeClipSource> clips = std::make_shared<FakeClipSource>();
    Drumo::SoundManager* manager = nullptr;
};

}  // namespace test
