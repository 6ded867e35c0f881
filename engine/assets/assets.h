#pragma once
// Public header of the assets facility: resources by path, templates, data assets, JSON fields,
// the preferences store.

#include "engine/assets/data_asset.h"
#include "engine/assets/json_fields.h"
#include "engine/assets/player_prefs.h"
#include "engine/assets/resources.h"
#include "engine/assets/template.h"

namespace wm {

/// Registers the loaders of this facility (templates). Data assets need none: any type registered
/// with `TypeRegistry::RegisterAsset` loads from ".asset.json". Call once at start-up.
void RegisterAssetTypes();

}  // namespace wm
