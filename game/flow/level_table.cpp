/*
 * Turns an unbounded level index into a live level: the index is wrapped onto an entry, the
 * entry's template is loaded by path, and an instance is made and checked for a Level on its root.
 * Failures are logged with the table's path and the entry, and come back as none, so the caller
 * can try another index.
 */
#include "game/flow/level_table.h"

#include <string>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/flow/level.h"

using namespace wm;

void LevelTable::LevelMetaData::VisitFields(FieldVisitor& v) {
    v("loadPath", loadPath);
    v("guid", guid);
}

void LevelTable::VisitFields(FieldVisitor& v) {
    v("_levelMetaDataList", _levelMetaDataList);
}

int LevelTable::GetLoopCount(int levelIndex) const {
    // With 10 entries, index 23 gives 2 full rounds; an empty table gives 0 instead of dividing by
    // zero.
    return Count() > 0 ? levelIndex / Count() : 0;
}

int LevelTable::GetActualLevelIndex(int levelIndex) const {
    // A negative index cannot come from the game, but must not index before the first entry.
    if (Count() == 0) return 0;
    // The remainder keeps the sign of the index: with 10 entries 23 gives 3, while -3 gives -3 and
    // is lifted to 7.
    int i = levelIndex % Count();
    return i < 0 ? i + Count() : i;
}

std::shared_ptr<Template> LevelTable::LoadPrefab(int levelIndex) const {
    if (Count() == 0) {
        Log::Errorf("{}: the table holds no level", resourcePath);
        return nullptr;
    }
    int entry = GetActualLevelIndex(levelIndex);
    const std::string& path = _levelMetaDataList[size_t(entry)].loadPath;
    std::string error;
    // A resource of another type fails the cast and counts as not loaded; the error text may then
    // be empty, which the message below allows for.
    auto t = std::dynamic_pointer_cast<Template>(
        Resources::TryLoad(std::type_index(typeid(Template)), path, error));
    if (!t) {
        Log::Warning(path + "が存在しません");
        // The entry, and where what it names is damaged: the player meets a level that won't play.
        Log::Errorf("{}: /_levelMetaDataList/{}/loadPath: {}", resourcePath, entry,
                    error.empty() ? path + " does not load" : error);
    }
    return t;
}

Level* LevelTable::Instantiate(int levelIndex, Transform* parent) const {
    std::shared_ptr<Template> t = LoadPrefab(levelIndex);
    if (!t) return nullptr;
    GameObject* go = wm::Instantiate(*t, parent);
    if (!go) return nullptr;
    // Only the root is searched, so a Level on a child does not count.
    Level* level = go->GetComponent<Level>();
    if (!level) {
        Log::Errorf("{}: /_levelMetaDataList/{}/loadPath: {}: the template's root has no Level",
                    resourcePath, GetActualLevelIndex(levelIndex), t->resourcePath);
        // Out of play at once: destruction waits for the end of the frame.
        go->SetActive(false);
        // The level is none on this path, so the caller gets none while the object waits to be
        // destroyed.
        Destroy(go);
    }
    return level;
}

std::shared_ptr<LevelTable> LevelTable::Load(std::string_view tableName) {
    std::string path = "LevelTables/" + std::string(tableName);
    std::string error;
    auto table = std::dynamic_pointer_cast<LevelTable>(
        Resources::TryLoad(std::type_index(typeid(LevelTable)), path, error));
    if (!table) Log::Warning(path + "が存在しません");
    return table;
}
