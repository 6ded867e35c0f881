#include "game/ui/register.h"

#include "engine/core/registry.h"
#include "game/ui/cursor.h"
#include "game/ui/finger_cursor.h"

void RegisterGameUiTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<FingerCursor>("FingerCursor");
    r.RegisterComponent<Filmor::Cursor>("Cursor");
    r.RegisterAsset<Filmor::SettingData>("SettingData");
}
