#pragma once
// A headless scene as the game has it around one level: the pointer through the event system and
// the full-screen handler, a rendering camera with its brain, a started sound manager with
// in-memory clips, the effect manager of the shipped template reached through a Main that never
// starts, and a level template of the test courses built by Level::Init with the shipped
// character and camera rig.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/vcam/vcam.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/input/multi_pointer_input_module.h"
#include "framework/sound/sound_manager.h"
#include "game/character/register.h"
#include "game/character/wobbel_man.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "game/flow/register.h"
#include "game/objects/effect_manager.h"
#include "game/objects/register.h"
#include "game/player/player.h"
#include "game/player/register.h"
#include "game/ui/register.h"
#include "tests/framework/sound/fake_clip_source.h"

namespace player_test {

class PlayerScene : public ::testing::Test {
protected:
    /// Pixels per normalised unit: the shorter side of the 540 x 960 test screen.
    static constexpr float kUnit = 540;

    void SetUp() override {
        wm::app::RegisterAllTypes();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        wm::Physics::LoadSettings(std::string(WM_ASSET_DIR) + "/ProjectSettings/Physics.json");
        wm::Time::Reset();
        wm::Screen::Reset();  // 540 x 960
        wm::Input::Reset();
        wm::Input::SetPointerSpaceHeight(960);
        wm::Input::mousePresent = true;
        wm::Random::InitState(7);
        Drumo::HyperCasual::MultiPointerInputModule::platformOverride =
            wm::RuntimePlatform::LinuxPlayer;
        scene = std::make_unique<wm::Scene>();
        scene->GetSubsystem<wm::InputSystem>();

        wm::GameObject* es = scene->CreateGameObject("EventSystem");
        es->AddComponent<wm::EventSystem>();
        es->AddComponent<Drumo::HyperCasual::MultiPointerInputModule>();
        handler = es->AddComponent<Drumo::FullScreenInputHandler>();
        handler->receiver = scene->CreateGameObject("Receiver");
        handler->distanceFromCamera = 10;

        wm::GameObject* cameraObject = scene->CreateGameObject("Main Camera");
        cameraObject->tag = "MainCamera";
        cameraObject->AddComponent<wm::Camera>();
        brain = cameraObject->AddComponent<wm::CameraBrain>();
        handler->attachedCamera = cameraObject->GetComponent<wm::Camera>();

        for (const char* name : {"jump", "pull", "ground_0", "ground_1", "ground_2", "ground_3",
                                 "ground_4", "water", "break"})
            clips->Add(std::string("Sounds/") + name, 1);
        sound = scene->CreateGameObject("Sound")->AddComponent<Drumo::SoundManager>();
        sound->assetRootPath = "Sounds";
        sound->seChannelCount = 16;
        sound->SetClipSource(clips);
        sound->ManualStart();

        auto effectsPrefab = wm::Resources::Load<wm::Template>("Prefabs/EffectManager");
        ASSERT_TRUE(effectsPrefab);
        effects = wm::Instantiate(*effectsPrefab)->GetComponent<EffectManager>();
        ASSERT_TRUE(effects);
        effects->Initialize();
        main = scene->CreateGameObject("Main")->AddComponent<Main>();
        main->SetEnabled(false);  // Awake made it the instance; it never starts the game loop
        main->effectManager = effects;
    }

    void TearDown() override {
        scene.reset();
        Drumo::HyperCasual::MultiPointerInputModule::platformOverride.reset();
        wm::Input::Reset();
        wm::Time::Reset();
        wm::Resources::SetRoot("");
    }

    /// Builds the level template at `path` as the game loop does and takes its player.
    void LoadLevel(const char* path) {
        auto levelPrefab = wm::Resources::Load<wm::Template>(path);
        ASSERT_TRUE(levelPrefab) << path;
        auto playerPrefab = wm::Resources::Load<wm::Template>("Prefabs/Player");
        ASSERT_TRUE(playerPrefab);
        wm::GameObject* go = wm::Instantiate(*levelPrefab);
        ASSERT_TRUE(go);
        level = go->GetComponent<Level>();
        ASSERT_TRUE(level);
        level->Init(handler, nullptr, nullptr, playerPrefab);
        player = level->player.Get();
        ASSERT_TRUE(player);
        man = player->wobbelMan.Get();
        ASSERT_TRUE(man);
    }

    void Frame(float dt) {
        scene->Frame(dt);
        sound->ManualUpdate(dt);
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    /// Frames of `dt` until `seconds` of real time have passed.
    void Run(float seconds, float dt) { Frames(int(seconds / dt + 0.5f), dt); }

    // The mouse, at pixels from the bottom-left of the screen.
    static void Mouse(wm::InputEvent::Kind kind, wm::Vector2 at) {
        wm::InputEvent e;
        e.kind = kind;
        e.id = 0;
        e.position = {at.x, 959 - at.y};
        wm::Input::QueueEvent(e);
    }
    static void Press(wm::Vector2 at) { Mouse(wm::InputEvent::Kind::MouseDown, at); }
    static void MoveTo(wm::Vector2 at) { Mouse(wm::InputEvent::Kind::MouseMove, at); }
    static void Lift(wm::Vector2 at) { Mouse(wm::InputEvent::Kind::MouseUp, at); }

    /// Effect channels playing (or about to) a clip whose name starts with `prefix`.
    int Sounding(std::string_view prefix) const {
        int n = 0;
        for (const auto& c : sound->seChannels())
            if (c.Busy() && c.ClipName().substr(0, prefix.size()) == prefix) ++n;
        return n;
    }

    std::unique_ptr<wm::Scene> scene;
    std::shared_ptr<test::FakeClipSource> clips = std::make_shared<test::FakeClipSource>();
    Drumo::FullScreenInputHandler* handler = nullptr;
    wm::CameraBrain* brain = nullptr;
    Drumo::SoundManager* sound = nullptr;
    EffectManager* effects = nullptr;
    Main* main = nullptr;
    Level* level = nullptr;
    Player* player = nullptr;
    WobbelMan* man = nullptr;
};

}  // namespace player_test
