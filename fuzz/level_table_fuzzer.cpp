// Feeds arbitrary bytes to the level-table loader, then asks a table that loads for the levels of
// indices the game can reach and some it cannot.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "game/flow/level_table.h"
#include "game/flow/register.h"
#include "scratch_folder.h"

// Setup registers the asset types and writes one level prefab under a scratch asset root, which
// inputs can name. Each input is then parsed as a level table, and a table that loads is queried
// with ordinary, huge and negative indices; an entry outside the table aborts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    wm::RegisterAssetTypes();
    RegisterGameFlowTypes();
    std::filesystem::path root = wm::fuzz::ScratchFolder() / "assets";
    std::filesystem::create_directories(root / "Levels");
    std::ofstream(root / "Levels/A.prefab.json") << R"({"name": "A"})";
    wm::Resources::SetRoot(root.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    // Null both when loading fails and when the asset is of another type, so either way the
    // queries are skipped.
    auto table = std::dynamic_pointer_cast<LevelTable>(
        wm::LoadDataAsset(std::string_view(reinterpret_cast<const char*>(data), size),
                          "LevelTables/Fuzz.asset.json", typeid(LevelTable), error));
    if (table) {
        for (int index : {0, 1, 2, 7, 1000, INT_MAX, -1, INT_MIN}) {
            int actual = table->GetActualLevelIndex(index);
            // An empty table has no entry that could be in range, so its answer is not checked.
            if (table->Count() > 0 && (actual < 0 || actual >= table->Count())) {
                std::fprintf(stderr, "index %d plays entry %d of %d\n", index, actual,
                             table->Count());
                std::abort();
            }
            (void)table->GetLoopCount(index);
            // Also true for -1 and INT_MIN, so five of the eight indices load a prefab.
            if (index < 3) (void)table->LoadPrefab(index);
        }
    }
    wm::Resources::UnloadUnusedAssets();
    return 0;
}
