/*
 * Makes the UI types known to the shared type registry under string names, in one call.
 */
#include "game/ui/register.h"

#include "engine/core/registry.h"
#include "game/ui/cursor.h"
#include "game/ui/finger_cursor.h"
#include "game/ui/level_complete.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"
#include "game/ui/skin_button.h"
#include "game/ui/skin_level_text.h"
#include "game/ui/skin_manager.h"
#include "game/ui/skin_pack.h"
#include "game/ui/skin_table_element.h"

void RegisterGameUiTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<FingerCursor>("FingerCursor");
    // The name carries no namespace, so a class called Cursor from another namespace would need a
    // different string to be told apart.
    r.RegisterComponent<Filmor::Cursor>("Cursor");
    // The one asset here: SettingData derives from DataAsset, not Component, so it goes through
    // RegisterAsset.
    r.RegisterAsset<Filmor::SettingData>("SettingData");
    r.RegisterComponent<MainUi>("MainUi");
    r.RegisterComponent<Drumo::HyperCasual::LevelComplete>("LevelComplete");
    r.RegisterComponent<SceneSetting>("SceneSetting");
    r.RegisterComponent<SkinPack>("SkinPack");
    r.RegisterComponent<SkinTableElement>("SkinTableElement");
    r.RegisterComponent<SkinLevelText>("SkinLevelText");
    r.RegisterComponent<SkinManager>("SkinManager");
    r.RegisterComponent<SkinButton>("SkinButton");
}
