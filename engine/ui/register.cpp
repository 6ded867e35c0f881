/*
 * Makes the UI component types creatable by name through the shared TypeRegistry and teaches
 * Resources which function turns a file into a Sprite or a Font. The names are the strings that
 * templates must use, so changing one here breaks the templates written with it.
 */
#include "engine/ui/register.h"

#include "engine/assets/resources.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace wm {

void RegisterUiTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    r.RegisterComponent<RectTransform>("RectTransform");
    r.RegisterComponent<Canvas>("Canvas");
    r.RegisterComponent<CanvasScaler>("CanvasScaler");
    r.RegisterComponent<CanvasGroup>("CanvasGroup");
    r.RegisterComponent<FitInParent>("FitInParent");
    r.RegisterComponent<Image>("Image");
    r.RegisterComponent<Text>("Text");
    r.RegisterComponent<Button>("Button");
    r.RegisterComponent<EventSystem>("EventSystem");
    r.RegisterComponent<GraphicRaycaster>("GraphicRaycaster");
    Resources::RegisterLoader<Sprite>(
        {".sprite.json", ".png"}, [](const std::string& path, std::string& error) {
            // The cast to the Asset base keeps shared ownership, and a null pointer stays null
            // through it; `error` is passed on by reference.
            return std::static_pointer_cast<Asset>(Sprite::LoadFile(path, error));
        });
    Resources::RegisterLoader<Font>({".ttf"}, [](const std::string& path, std::string& error) {
        return std::static_pointer_cast<Asset>(Font::LoadFile(path, error));
    });
}

}  // namespace wm
