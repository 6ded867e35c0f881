#include "game/ui/register.h"

#include "engine/core/registry.h"
#include "game/ui/cursor.h"
#include "game/ui/finger_cursor.h"
#include "game/ui/level_complete.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"

void RegisterGameUiTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<FingerCursor>("FingerCursor");
    r.RegisterComponent<Filmor::Cursor>("Cursor");
    r.RegisterAsset<Filmor::SettingData>("SettingData");
    r.RegisterComponent<MainUi>("MainUi");
    r.RegisterComponent<Drumo::HyperCasual::LevelComplete>("LevelComplete");
    r.RegisterComponent<SceneSetting>("SceneSetting");
}
