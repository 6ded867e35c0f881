#pragma once
// The scene root of the game: starts the services, reads the player's progress and runs the
// endless level loop. There is one; it provides the A/B variables and the effect manager to the
// game's other libraries through GameContext, below them all.

#include <memory>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "game/context/ab_tests.h"
#include "game/context/game_context.h"
#include "game/flow/level_table.h"
#include "game/ui/skin_wearer.h"

namespace Drumo {
class FullScreenInputHandler;
}
namespace Drumo::HyperCasual {
class CpiTestKit;
class SystemService;
}  // namespace Drumo::HyperCasual
class EffectManager;
class Level;
class MainUi;
class SceneSetting;
class SkinPack;

class Main final : public SkinWearer, public GameContext {
public:
    static constexpr const char* levelIndexKey = "levelIndex";
    static constexpr const char* scoreIndexKey = "scoreIndex";
    static constexpr const char* skinIndexKey = "skinIndex";
    /// Seconds handed to the services as the least spacing of interstitials.
    static constexpr float interstitialInterval = 30.0f;

    // Scene-set fields.
    wm::Ref<MainUi> mainUi;
    wm::Ref<SceneSetting> sceneSetting;
    wm::Ref<Drumo::FullScreenInputHandler> inputHandler;
    wm::Ref<Drumo::HyperCasual::CpiTestKit> cpiTestKit;
    wm::Ref<::EffectManager> effectManager;
    wm::Ref<SkinPack> skinPack;
    wm::Ref<Drumo::HyperCasual::SystemService> systemService;
    /// The sequence at position LevelVersion is played.
    std::vector<std::shared_ptr<LevelTable>> levelTables;
    std::vector<std::shared_ptr<wm::Material>> skyboxes;
    std::shared_ptr<wm::Template> playerPrefab;

    /// The instance, from its creation on; none when there is no game scene.
    static Main* Instance() { return instance; }
    /// The game's A/B variables; none before start-up builds them.
    static ::AbTests* AbTests();
    static ::EffectManager* EffectManager();

    void LevelComplete();
    /// Ends the pass through the death path; the HUD's level reset button calls it.
    void LevelReset();
    void DebugNextLevel();
    /// Nothing at level index 0.
    void DebugPrevLevel();
    void ChangeSkin(int index, bool isLoadSkin) override;

    /// The level being played, or none between passes' loads.
    ::Level* CurrentLevel() const { return level.Get(); }
    int LevelIndex() const { return levelIndex; }
    int ScoreIndex() const { return scoreIndex; }
    int SkinIndex() const override { return skinIndex; }
    int SkyboxIndex() const { return skyboxIndex; }
    /// Levels started in this process; a run that started none has played nothing.
    static int LevelsStarted() { return levelsStarted; }
    /// No level of the table could be loaded: the game loop stopped and asked the program to end.
    bool NothingToPlay() const { return nothingToPlay; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    ::AbTests* ContextAbTests() const override;
    GameEffects* ContextEffects() const override;
    wm::Routine CoGameLoop();
    wm::Routine CoLevel();
    /// False when no level could be made and started.
    bool LoadLevel();
    /// Starts a level just made; one that throws is destroyed and false returned.
    bool InitLevel(::Level* candidate);
    /// Writes the progress with level index `index`.
    void StoreProgress(int index);

    static inline Main* instance = nullptr;
    int skyboxIndex = 0;
    wm::Ref<::Level> level;
    std::unique_ptr<::AbTests> abTests;
    int levelIndex = 0;
    int scoreIndex = 0;
    int skinIndex = 0;
    // The stored value is not an integer: kept on disk until the game has a better one.
    bool levelIndexUnread = false;
    bool scoreIndexUnread = false;
    bool skinIndexUnread = false;
    bool nothingToPlay = false;
    static int levelsStarted;
};
