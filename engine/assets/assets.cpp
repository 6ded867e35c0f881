/*
 * Teaches `Resources` to load templates and text assets by file extension. Both loaders read the
 * whole file with `ReadTextFile` first, and a null result with `error` filled in reports a failed
 * read, so parsing never starts on one.
 */
#include "engine/assets/assets.h"

namespace wm {

void RegisterAssetTypes() {
    Resources::RegisterLoader<Template>(
        {Template::kExtension},
        [](const std::string& fullPath, std::string& error) -> std::shared_ptr<Asset> {
            std::string text;
            if (!ReadTextFile(fullPath, text, error)) return nullptr;
            return Template::Parse(text, Resources::DisplayPath(fullPath), error);
        });
    Resources::RegisterLoader<TextAsset>(
        {TextAsset::kExtension},
        [](const std::string& fullPath, std::string& error) -> std::shared_ptr<Asset> {
            std::string text;
            if (!ReadTextFile(fullPath, text, error)) return nullptr;
            return std::make_shared<TextAsset>(std::move(text));
        });
}

}  // namespace wm
