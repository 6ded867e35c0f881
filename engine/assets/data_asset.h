#pragma once
// Data assets: plain records loaded from "<path>.asset.json" under the asset root,
//   {"type": "LevelTable", "fields": {...}}
// for any type registered with `TypeRegistry::RegisterAsset<T>(name)` that derives from
// `DataAsset`. `Resources::Load<T>(path)` loads them without a loader of their own.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "engine/core/asset.h"
#include "engine/core/fields.h"

namespace wm {

class DataAsset : public Asset {
public:
    /// The asset's fields, as components declare theirs.
    virtual void VisitFields(FieldVisitor& v) {}
};

/// Builds a data asset from JSON text. `expected` (or `typeid(void)` for any) must be the
/// registered type the file names. `file` is used in messages.
[[nodiscard]] std::shared_ptr<Asset> LoadDataAsset(std::string_view text, const std::string& file,
                                                   std::type_index expected, std::string& error);

}  // namespace wm
