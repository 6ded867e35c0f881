/*
 * Runs the game from start-up to the last level. Start builds the A/B variables, starts the
 * services, reads the stored progress and then launches the loop, in that order because each level
 * load depends on all of it. Each pass loads a level, waits for its win or loss, stores the
 * progress and offers an interstitial. HUD and debug calls never load a level themselves: they
 * change the index or raise the level's flags, and the loop acts on them. When no level can be
 * started, the loop stops and the program is asked to quit.
 */
#include "game/flow/main.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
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

/// The next level index: the index only grows, so at the largest one it stays there.
int NextLevelIndex(int index) {
    // Adding 1 to INT_MAX would be signed overflow, which is undefined.
    return index < INT_MAX ? index + 1 : index;
}

/// A stored progress value, in whatever form of an integer it was written. `unread` when the key
/// holds something else: it reads as 0 and is kept on disk until the player gets past 0.
int ReadProgress(const char* key, bool& unread) {
    // Three cases read as 0: a missing key, a value that is no integer, and a negative one. Only
    // the second sets the flag, so a stored -4 is simply overwritten by the next store.
    unread = false;
    if (!PlayerPrefs::HasKey(key)) return 0;
    std::optional<int> v = PlayerPrefs::GetIntegral(key);
    if (!v) {
        unread = true;
        Log::Warningf(
            "Main: the stored \"{}\" is no integer; it reads as 0 and is kept until "
            "there is progress to store",
            key);
        return 0;
    }
    if (*v < 0) {
        Log::Warningf("Main: the stored \"{}\" is {}; it reads as 0", key, *v);
        return 0;
    }
    return *v;
}

}  // namespace

int Main::levelsStarted = 0;

AbTests* Main::AbTests() {
    return instance ? instance->abTests.get() : nullptr;
}

EffectManager* Main::EffectManager() {
    return instance ? instance->effectManager.Get() : nullptr;
}

::AbTests* Main::ContextAbTests() const {
    return abTests.get();
}

GameEffects* Main::ContextEffects() const {
    return effectManager.Get();
}

void Main::Awake() {
    // Set before Start, so the static accessors find the instance early; AbTests still answers
    // none until Start has built the variables.
    instance = this;
    Install(this);
}

void Main::OnDestroy() {
    // Cleared only if it still points here, so that a Main which has since taken over is not lost.
    if (instance == this) instance = nullptr;
    Withdraw(this);
}

// The A/B values must be assigned before the skin variant is asked for and before the loop picks a
// level table.
void Main::Start() {
    abTests = std::make_unique<::AbTests>();
    Drumo::HyperCasual::AbTestEntries entries = abTests->CreateEntries();
    if (auto* s = systemService.Get()) {
        s->ManualStart(cpiTestKit.Get(), std::move(entries));
        s->OnNextLevelButton = [this] { DebugNextLevel(); };
        s->OnPrevLevelButton = [this] { DebugPrevLevel(); };
        abTests->FetchAssigned(s->GetAbTestValueList());
    } else {
        Log::Error("Main: no SystemService; the game runs without its services");
        // Without the service the variables still go through the same step, fed from a list that
        // has no source.
        abTests->FetchAssigned(Drumo::HyperCasual::AbTestValueList(nullptr));
    }
    if (auto* e = effectManager.Get()) e->Initialize();

    levelIndex = ReadProgress(levelIndexKey, levelIndexUnread);
    scoreIndex = ReadProgress(scoreIndexKey, scoreIndexUnread);
    // In the variant without skins the stored index is not read, and skinIndex stays 0.
    if (abTests->Skinversion() > 0) {
        skinIndex = ReadProgress(skinIndexKey, skinIndexUnread);
        // An index past the skins would wear none, and the fling would push nothing.
        int skins = skinPack.Get() ? static_cast<int>(skinPack->skinList.size()) : 0;
        // With 3 skins a stored 2 is kept and a stored 3 becomes 0. Without a skin pack the count
        // is 0, so a positive index also falls back; 0 itself passes without a warning.
        if (skinIndex >= skins && skinIndex > 0) {
            Log::Warningf(
                "Main: the stored \"{}\" {} names no skin (there are {}); the first "
                "skin is worn",
                skinIndexKey, skinIndex, skins);
            skinIndex = 0;
        }
    }

    StartRoutine(CoGameLoop());

    if (auto* s = sceneSetting.Get(); s && s->arrow.Get()) s->arrow->SetActive(false);
    if (auto* ui = mainUi.Get()) {
        ui->DeleteMeterObject();
        ui->LoadScore(scoreIndex);
    }
}

Routine Main::CoGameLoop() {
    while (!nothingToPlay) co_await CoLevel();
}

// One pass from load to interstitial. A loss leaves the level index alone, so the next pass plays
// the same level again.
Routine Main::CoLevel() {
    MainUi* ui = mainUi.Get();
    if (ui && ui->LevelComplete()) ui->LevelComplete()->Hide();
    if (!LoadLevel()) {
        // A player cannot go on from here; the program ends with a failure.
        nothingToPlay = true;
        Log::Error("Main: no level of the table can be played; the game ends");
        Application::Quit();
        co_return;
    }
    ++levelsStarted;
    auto* service = systemService.Get();
    if (service) service->OnLevelStart(true);
    // Reports count levels from 1. The index is widened before the addition, so that INT_MAX does
    // not overflow.
    Report(fmt::format("level {} start", int64_t(levelIndex) + 1));
    double startedAt = Time::timeAsDouble;

    Level* lv = level.Get();
    co_await lv->CoLevel();
    // Fetched again through the reference, because the level may have been destroyed during the
    // wait; then neither branch below runs.
    lv = level.Get();
    // The win is tested first, so a level that is both completed and dead counts as won.
    if (lv && lv->Completed()) {
        if (ui && ui->LevelComplete()) ui->LevelComplete()->Show();
        if (ui) scoreIndex = ui->score;
        // The win is on disk before it is reported: a kill during the applause keeps it.
        int next = NextLevelIndex(levelIndex);
        // Only the stored index moves ahead here. With levelIndex 4 the disk gets 5 while the
        // report still says level 5, counted from 1; levelIndex itself becomes 5 after the wait.
        StoreProgress(next);
        PlayerPrefs::Save();
        if (auto* sound = Drumo::SoundManager::Instance())
            sound->PlaySe("clap", 0, false, true, 1, 0, false);
        Report(fmt::format("level {} complete {:.2f}", int64_t(levelIndex) + 1,
                           Time::timeAsDouble - startedAt));
        co_await WaitForSeconds(1.5f);
        ++skyboxIndex;
        levelIndex = next;
        if (service) service->OnLevelEnd(true);
    } else if (lv && lv->Dead()) {
        ::Player* p = lv->player.Get();
        Report(fmt::format("level {} fail {}", int64_t(levelIndex) + 1,
                           p ? p->LifeStateName() : "Alive"));
        // A loss stores the index as it stands, with the score of the last win: the HUD's score is
        // taken over only on a win.
        StoreProgress(levelIndex);
    }
    // Awaited after wins and losses alike, so the next level does not load until the service is
    // done.
    if (service) co_await service->CoTryShowInterstitial(interstitialInterval);
}

bool Main::LoadLevel() {
    if (Level* old = level.Get()) {
        // Destruction waits for the end of the frame. Switched off, the old level is skipped by
        // the search below, which would otherwise find it and start it again.
        old->gameObject().SetActive(false);
        Destroy(&old->gameObject());
        level = nullptr;
    }
    Level* found = nullptr;
    // A level already placed under Main takes precedence over the table; the first one found is
    // used. The next pass destroys it and goes on to the table.
    for (Level* l : GetComponentsInChildren<Level>(false)) {
        found = l;
        break;
    }
    // The index only grows and is wrapped here: with 3 skyboxes, index 4 shows the one at position
    // 1.
    if (!skyboxes.empty())
        RenderSettings::skybox = skyboxes[static_cast<size_t>(skyboxIndex) % skyboxes.size()];
    if (found) {
        Log::Warning("Mainの子に置いてあるレベルを使います。");
        // There is no fallback to the table: if the placed level fails, the load fails.
        if (!InitLevel(found)) return false;
    } else {
        int version = abTests ? abTests->LevelVersion() : 0;
        const LevelTable* table = version >= 0 && version < static_cast<int>(levelTables.size())
                                      ? levelTables[static_cast<size_t>(version)].get()
                                      : nullptr;
        if (!table) {
            Log::Errorf("Main: no level table at position {}", version);
            return false;
        }
        // A damaged level is passed over: the player goes on with the next one that plays.
        for (int tried = 0; tried < std::max(1, table->Count()) && !found; ++tried) {
            // The loop makes at most one round through the table, so a table of damaged levels
            // ends instead of spinning. An empty table still gets one try, which logs that it
            // holds no level.
            if (tried > 0) {
                Log::Errorf("Main: level {} cannot be played; going on with level {}",
                            int64_t(levelIndex) + 1, int64_t(NextLevelIndex(levelIndex)) + 1);
                // There is no next index to go to, and another try would load the same entry.
                if (levelIndex == INT_MAX) break;
                // The skip is lasting: the progress stored at the end of the pass starts from the
                // new index.
                levelIndex = NextLevelIndex(levelIndex);
            }
            found = table->Instantiate(levelIndex, &transform());
            // InitLevel has already discarded the failed level; clearing the pointer keeps the
            // loop going to the next one.
            if (found && !InitLevel(found)) found = nullptr;
        }
        if (!found) {
            Log::Error("レベルがないよ!");
            return false;
        }
    }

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
        // The character is new with each load, so the remembered skin has to be put on again.
        ChangeSkin(skinIndex, true);
    }
    if (SceneSetting* s = found->sceneSetting.Get()) s->DestroyAllMoney();
    if (ui) ui->HideCoinUi();
    // Whatever time scale the last pass ended with, the new one starts at normal speed.
    Time::timeScale = 1;
    return true;
}

bool Main::InitLevel(Level* candidate) {
    // Set before Init, so that code running inside it already finds this level through
    // CurrentLevel; cleared again below on failure.
    level = candidate;
    try {
        candidate->Init(inputHandler.Get(), mainUi.Get(), sceneSetting.Get(), playerPrefab);
        return true;
    } catch (const std::exception& e) {
        Log::Errorf("Main: the level {} does not start: {}", candidate->gameObject().name,
                    e.what());
    }
    candidate->gameObject().SetActive(false);
    Destroy(&candidate->gameObject());
    level = nullptr;
    return false;
}

void Main::StoreProgress(int index) {
    // A stored value that did not read stays until there is something better to put there.
    auto store = [](const char* key, int value, bool& unread) {
        // Example: a score stored as text reads as 0, and while the score is 0 the text stays on
        // disk. A score of 12 replaces it and clears the flag, after which a 0 would be written
        // too.
        if (unread && value == 0) return;
        unread = false;
        PlayerPrefs::SetInt(key, value);
    };
    store(levelIndexKey, index, levelIndexUnread);
    store(scoreIndexKey, scoreIndex, scoreIndexUnread);
    // In the variant without skins the stored skin is left untouched.
    if (abTests && abTests->Skinversion() > 0) store(skinIndexKey, skinIndex, skinIndexUnread);
}

void Main::LevelComplete() {
    // Only marks the level as won; the loop notices when CoLevel next resumes.
    if (Level* lv = level.Get()) lv->Complete();
}

void Main::LevelReset() {
    // The loop then treats the pass as lost and loads whatever levelIndex names at that point.
    if (Level* lv = level.Get()) lv->SetDead(true);
    if (MainUi* ui = mainUi.Get()) ui->HideTutorial(0);
    if (SceneSetting* s = sceneSetting.Get()) s->HideTutorialHand(0);
}

void Main::DebugNextLevel() {
    levelIndex = NextLevelIndex(levelIndex);
    // The index is written right here, so there is no unreadable value left to protect.
    levelIndexUnread = false;
    PlayerPrefs::SetInt(levelIndexKey, levelIndex);
    LevelReset();
}

void Main::DebugPrevLevel() {
    // Keeps the index from going below 0.
    if (levelIndex == 0) return;
    --levelIndex;
    PlayerPrefs::SetInt(levelIndexKey, levelIndex);
    LevelReset();
}

void Main::ChangeSkin(int index, bool isLoadSkin) {
    Level* lv = level.Get();
    // Must come before skinIndex is overwritten, since it hides the skin worn until now; otherwise
    // the old one would stay visible beside the new. Without a level the choice is just remembered
    // for the next load.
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
