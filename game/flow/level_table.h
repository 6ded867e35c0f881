#pragma once
// One level sequence: the level templates in play order. The level index grows without bound and
// wraps onto the entries.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/data_asset.h"
#include "engine/assets/template.h"

namespace wm {
class Transform;
}
class Level;

class LevelTable final : public wm::DataAsset {
public:
    struct LevelMetaData {
        /// Resource path of a template whose root carries a Level.
        std::string loadPath;
        /// Kept with the table; not read at run time.
        std::string guid;
        void VisitFields(wm::FieldVisitor& v);
    };

    std::vector<LevelMetaData> _levelMetaDataList;

    int Count() const { return static_cast<int>(_levelMetaDataList.size()); }
    /// How many times the whole sequence has been played before `levelIndex`.
    int GetLoopCount(int levelIndex) const;
    /// The entry that `levelIndex` plays.
    int GetActualLevelIndex(int levelIndex) const;
    /// None, with a warning, when the entry's template does not load.
    std::shared_ptr<wm::Template> LoadPrefab(int levelIndex) const;
    /// A new instance under `parent`, keeping the template's local placement; none when the
    /// template does not load or its root has no Level.
    Level* Instantiate(int levelIndex, wm::Transform* parent) const;

    /// The table at "LevelTables/" + tableName, or none with a warning.
    static std::shared_ptr<LevelTable> Load(std::string_view tableName);

    void VisitFields(wm::FieldVisitor& v) override;
};
