/*
 * Turns JSON text into an asset in steps: check the outer object, make an instance of the type
 * registered under its "type" name, then let the instance's `VisitFields` pull values from
 * "fields" through a `JsonFieldReader`. A failing step returns null and leaves a message in
 * `error`. References to other assets inside the fields go back through `Resources::TryLoad`.
 */
#include "engine/assets/data_asset.h"

#include <fmt/format.h>

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"
#include "engine/core/registry.h"

namespace wm {

using nlohmann::json;

std::shared_ptr<Asset> LoadDataAsset(std::string_view text, const std::string& file,
                                     std::type_index expected, std::string& error) {
    json root;
    if (!ParseJsonObject(text, file, root, error)) return nullptr;
    // Refused before anything is made, so a misspelt "field" is an error and not an asset left at
    // its defaults.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "type" && it.key() != "fields") {
            error = fmt::format("{}: {}: unknown key (expected \"type\" and \"fields\")", file,
                                JsonPointerAppend("", it.key()));
            return nullptr;
        }
    auto type = root.find("type");
    if (type == root.end() || !type->is_string()) {
        error = fmt::format("{}: /type: expected the name of a registered asset type", file);
        return nullptr;
    }
    // A reference into `root`, which must stay unchanged while the name is in use.
    const std::string& typeName = type->get_ref<const std::string&>();
    const TypeRegistry::AssetType* at = TypeRegistry::Instance().FindAsset(typeName);
    if (!at) {
        error = fmt::format("{}: /type: unknown asset type \"{}\"", file, typeName);
        return nullptr;
    }
    // The types must be equal: a type derived from the expected one is refused too.
    if (expected != std::type_index(typeid(void)) && at->type != expected) {
        std::string wanted = TypeRegistry::Instance().NameOf(expected);
        error = fmt::format("{}: /type: a {}, not the {} asked for", file, typeName,
                            wanted.empty() ? ReadableTypeName(expected.name()) : wanted);
        return nullptr;
    }
    std::shared_ptr<Asset> asset = at->make();
    if (!asset) {
        error = fmt::format("{}: /type: \"{}\" could not be made", file, typeName);
        return nullptr;
    }
    auto fields = root.find("fields");
    // Without "fields" the asset keeps its defaults, and its type need not derive from
    // `DataAsset`.
    if (fields == root.end()) return asset;
    auto* data = dynamic_cast<DataAsset*>(asset.get());
    if (!data) {
        error = fmt::format("{}: /fields: {} declares no fields (derive it from wm::DataAsset)",
                            file, typeName);
        return nullptr;
    }
    // With no object resolver, a non-null reference to a scene object fails; data assets can refer
    // to other assets.
    JsonFieldReader reader(nullptr,
                           [](std::type_index t, const std::string& path, std::string& err) {
                               return Resources::TryLoad(t, path, err);
                           });
    if (!reader.Read(*fields, file, "/fields", [&](FieldVisitor& v) { data->VisitFields(v); })) {
        error = reader.error();
        return nullptr;
    }
    return asset;
}

}  // namespace wm
