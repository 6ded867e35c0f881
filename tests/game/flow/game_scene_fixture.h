#pragma once
// The shipped game scene in a headless scene over a fresh data folder: every type registered, the
// shipped assets, the local SDK stand-ins, frames of a binary-exact length. `StoreGroups` sets the
// player's test groups before the first frame, as an earlier launch would have.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/setup.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "framework/services/system_service.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "tests/framework/services/service_test.h"

namespace flow_test {

class GameScene : public ::testing::Test {
protected:
    static constexpr float kDt = 0.03125f;

    void SetUp() override {
        wm::app::RegisterAllTypes();
        char pattern[] = "/tmp/wm_game_XXXXXX";
        dir = mkdtemp(pattern);
        wm::Application::persistentDataPath = dir.string();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        wm::Physics::LoadSettings(std::string(WM_ASSET_DIR) + "/ProjectSettings/Physics.json");
        wm::PlayerPrefs::Open(dir.string());
        wm::Time::Reset();
        wm::Screen::Reset();
        wm::Input::Reset();
        wm::RenderSettings::Reset();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        wm::Sdk::Configure({});
        scene = std::make_unique<wm::Scene>();
    }
    void TearDown() override {
        scene.reset();
        wm::Sdk::Shutdown();
        wm::RenderSettings::Reset();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        wm::PlayerPrefs::Open("");
        wm::Resources::SetRoot("");
        wm::Application::persistentDataPath.clear();
        std::filesystem::remove_all(dir);
    }

    /// The groups of the five tests, by value: as if drawn at an earlier start.
    void StoreGroups(int level, int skin = 0, int levelStreach = 0, int moveTutorial = 0) {
        StoreRecord("", level, skin, levelStreach, moveTutorial);
    }
    /// The same with a stored render dpi: below the display's, the 3D view renders smaller than
    /// the window (80 on the offscreen display's 96: 480 x 856 in 540 x 960).
    void StoreGroupsRenderedAt(int dpi, int level = 6) {
        StoreRecord(R"("urpDpi": )" + std::to_string(dpi) + ".0, ", level, 0, 0, 0);
    }
    void StoreRecord(const std::string& more, int level, int skin, int levelStreach,
                     int moveTutorial) {
        std::string record =
            R"({"testGroupAssigned": true, )" + more + R"("testGroupValues": ["", "MoveTutorial_)" +
            std::to_string(moveTutorial) + R"(", "Skin_)" + std::to_string(skin) +
            R"(", "AutomaticPull_0", "Level_)" + std::to_string(level) +
            R"(", "LevelStreach_)" + std::to_string(levelStreach) + R"("]})";
        wm::PlayerPrefs::SetString(Drumo::HyperCasual::SystemService::playerPrefsSaveDataKey,
                                   record);
    }
    /// The scene, not yet started: fields may still be changed before the first frame.
    Main* LoadScene() {
        auto t = wm::Resources::Load<wm::Template>("Scenes/Game");
        EXPECT_TRUE(t);
        wm::GameObject* root = t ? wm::Instantiate(t) : nullptr;
        main = root ? root->GetComponent<Main>() : nullptr;
        EXPECT_TRUE(main);
        return main;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Frame(kDt);
    }
    /// Frames until `done` holds, at most `limit`; whether it did.
    template <class F>
    bool FramesUntil(F done, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            scene->Frame(kDt);
        }
        return done();
    }
    Level* CurrentLevel() const { return main ? main->CurrentLevel() : nullptr; }

    std::filesystem::path dir;
    std::unique_ptr<wm::Scene> scene;
    Main* main = nullptr;
    test::LogCapture log;
};

}  // namespace flow_test
