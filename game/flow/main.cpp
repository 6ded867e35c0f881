#include "game/flow/main.h"

#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/assets/player_prefs.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/system_service.h"
#include "framework/sound/sound_manager.h"
#include "game/flow/level.h"
#include "game/objects/effect_manager.h"
#include "game/player/player.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"
#include "game/ui/skin_pack.h"

using namespace wm;

namespace {

/// Runs are compared by these lines, so they go to standard output as well as to the log.
void Report(const std::string& line) {
    Log::Print(line);
}

}  // namespace

AbTests* Main::AbTests() {
    return instance ? instance->abTests.get() : nullptr;
}

EffectManager* Main::EffectManager() {
    return instance ? instance->effectManager.Get() : nullptr;
}

void Main::Awake() {
    instance = this;
}

void Main::OnDestroy() {
    if (instance == this) instance = nullptr;
    if (SceneSetting::moveTutorialVersion) SceneSetting::moveTutorialVersion = nullptr;
}

void Main::Start() {
    abTests = std::make_unique<::AbTests>();
    SceneSetting::moveTutorialVersion = [] {
        return Main::AbTests() ? Main::AbTests()->MoveTutorialVersion() : 0;
    };
    Drumo::HyperCasual::AbTestEntries entries = abTests->CreateEntries();
    if (auto* s = systemService.Get()) {
        s->ManualStart(cpiTestKit.Get(), std::move(entries));
        s->OnNextLevelButton = [this] { DebugNextLevel(); };
        s->OnPrevLevelButton = [this] { DebugPrevLevel(); };
        abTests->FetchAssigned(s->GetAbTestValueList());
    } else {
        Log::Error("Main: no SystemService; the game runs without its services");
        abTests->FetchAssigned(Drumo::HyperCasual::AbTestValueList(nullptr));
    }
    if (auto* e = effectManager.Get()) e->Initialize();

    levelIndex = PlayerPrefs::GetInt(levelIndexKey, 0);
    scoreIndex = PlayerPrefs::GetInt(scoreIndexKey, 0);
    if (abTests->Skinversion() > 0) skinIndex = PlayerPrefs::GetInt(skinIndexKey, 0);

    StartRoutine(CoGameLoop());

    if (auto* s = sceneSetting.Get(); s && s->arrow.Get()) s->arrow->SetActive(false);
    if (auto* ui = mainUi.Get()) {
        ui->DeleteMeterObject();
        ui->LoadScore(scoreIndex);
    }
}

Routine Main::CoGameLoop() {
    for (;;) co_await CoLevel();
}

Routine Main::CoLevel() {
    MainUi* ui = mainUi.Get();
    if (ui && ui->LevelComplete()) ui->LevelComplete()->Hide();
    LoadLevel();
    auto* service = systemService.Get();
    if (service) service->OnLevelStart(true);
    Report(fmt::format("level {} start", levelIndex + 1));
    double startedAt = Time::timeAsDouble;

    Level* lv = level.Get();
    co_await lv->CoLevel();
    lv = level.Get();
    if (lv && lv->Completed()) {
        if (ui && ui->LevelComplete()) ui->LevelComplete()->Show();
        if (ui) scoreIndex = ui->score;
        if (auto* sound = Drumo::SoundManager::Instance())
            sound->PlaySe("clap", 0, false, true, 1, 0, false);
        Report(fmt::format("level {} complete {:.2f}", levelIndex + 1,
                           Time::timeAsDouble - startedAt));
        co_await WaitForSeconds(1.5f);
        ++skyboxIndex;
        ++levelIndex;
        StoreProgress();
        if (service) service->OnLevelEnd(true);
    } else if (lv && lv->Dead()) {
        ::Player* p = lv->player.Get();
        Report(fmt::format("level {} fail {}", levelIndex + 1, p ? p->LifeStateName() : "Alive"));
        StoreProgress();
    }
    if (service) co_await service->CoTryShowInterstitial(interstitialInterval);
}

void Main::LoadLevel() {
    if (Level* old = level.Get()) {
        old->gameObject().SetActive(false);
        Destroy(&old->gameObject());
        level = nullptr;
    }
    Level* found = nullptr;
    for (Level* l : GetComponentsInChildren<Level>(false)) {
        found = l;
        break;
    }
    if (!skyboxes.empty())
        RenderSettings::skybox = skyboxes[static_cast<size_t>(skyboxIndex) % skyboxes.size()];
    if (found) {
        Log::Warning("Mainの子に置いてあるレベルを使います。");
    } else {
        int version = abTests ? abTests->LevelVersion() : 0;
        const LevelTable* table = version >= 0 && version < static_cast<int>(levelTables.size())
                                      ? levelTables[static_cast<size_t>(version)].get()
                                      : nullptr;
        if (!table) Log::Errorf("Main: no level table at position {}", version);
        found = table ? table->Instantiate(levelIndex, &transform()) : nullptr;
        if (!found) throw std::runtime_error("レベルがないよ!");
    }
    level = found;
    found->Init(inputHandler.Get(), mainUi.Get(), sceneSetting.Get(), playerPrefab);

    MainUi* ui = mainUi.Get();
    if (ui && ui->levelResetButton.Get()) ui->levelResetButton->SetActive(true);
    if (ui) {
        ui->SetLevelText(levelIndex);
        ui->SetScore(-1);
    }
    if (abTests && abTests->Skinversion() == 0) {
        if (MainUi* lui = found->mainUi.Get()) lui->HideSkinButton();
    } else if (abTests) {
        if (MainUi* lui = found->mainUi.Get()) lui->ShowSkinButton();
        if (SkinPack* pack = skinPack.Get()) pack->ManualStart(this, levelIndex);
        ChangeSkin(skinIndex, true);
    }
    if (SceneSetting* s = found->sceneSetting.Get()) s->DestroyAllMoney();
    if (ui) ui->HideCoinUi();
    Time::timeScale = 1;
}

void Main::StoreProgress() {
    PlayerPrefs::SetInt(levelIndexKey, levelIndex);
    PlayerPrefs::SetInt(scoreIndexKey, scoreIndex);
    if (abTests && abTests->Skinversion() > 0) PlayerPrefs::SetInt(skinIndexKey, skinIndex);
}

void Main::LevelComplete() {
    if (Level* lv = level.Get()) lv->Complete();
}

void Main::LevelReset() {
    if (Level* lv = level.Get()) lv->SetDead(true);
    if (MainUi* ui = mainUi.Get()) ui->HideTutorial(0);
    if (SceneSetting* s = sceneSetting.Get()) s->HideTutorialHand(0);
}

void Main::DebugNextLevel() {
    ++levelIndex;
    PlayerPrefs::SetInt(levelIndexKey, levelIndex);
    LevelReset();
}

void Main::DebugPrevLevel() {
    if (levelIndex == 0) return;
    --levelIndex;
    PlayerPrefs::SetInt(levelIndexKey, levelIndex);
    LevelReset();
}

void Main::ChangeSkin(int index, bool isLoadSkin) {
    Level* lv = level.Get();
    if (lv) lv->HideSkin(skinIndex);
    skinIndex = index;
    if (lv) lv->SetSkin(index, isLoadSkin);
}

void Main::VisitFields(FieldVisitor& v) {
    v("mainUi", mainUi);
    v("sceneSetting", sceneSetting);
    v("inputHandler", inputHandler);
    v("cpiTestKit", cpiTestKit);
    v("effectManager", effectManager);
    v("skinPack", skinPack);
    v("systemService", systemService);
    v("levelTables", levelTables);
    v("skyboxes", skyboxes);
    v("playerPrefab", playerPrefab);
}

const InvokeTable* Main::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<Main>({{"LevelComplete", &Main::LevelComplete},
                               {"LevelReset", &Main::LevelReset},
                               {"DebugNextLevel", &Main::DebugNextLevel},
                               {"DebugPrevLevel", &Main::DebugPrevLevel}});
    return &table;
}
