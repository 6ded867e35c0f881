#pragma once
// Public header of the assets facility: resources by path, templates, data assets, JSON fields,
// text files, the preferences store, the data folder's creation time.

#include "engine/assets/data_asset.h"
#include "engine/assets/data_folder.h"
#include "engine/assets/json_fields.h"
#include "engine/assets/player_prefs.h"
#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"

namespace wm {

/// Registers the loaders of this facility (templates, text files). Data assets need none: any type
/// registered with `TypeRegistry::RegisterAsset` loads from ".asset.json". Call once at start-up.
void RegisterAssetTypes();

}  // namespace wm
