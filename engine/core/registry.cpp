/*
 * Stores factories under their registered names and maps C++ types back to those names. The Add
 * functions replace an earlier entry with the same key, and a lookup that fails gives null or an
 * empty string.
 */
#include "engine/core/registry.h"

#include "engine/core/log.h"

namespace wm {

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

void TypeRegistry::AddComponentType(ComponentType t) {
    names.insert_or_assign(t.type, t.name);
    // Copied out first, because the key must not depend on t once t is moved from.
    std::string key = t.name;
    components.insert_or_assign(key, std::move(t));
}

void TypeRegistry::AddAssetType(AssetType t) {
    names.insert_or_assign(t.type, t.name);
    std::string key = t.name;
    assets.insert_or_assign(key, std::move(t));
}

const TypeRegistry::ComponentType* TypeRegistry::FindComponent(std::string_view name) const {
    auto it = components.find(std::string(name));
    return it == components.end() ? nullptr : &it->second;
}

const TypeRegistry::AssetType* TypeRegistry::FindAsset(std::string_view name) const {
    auto it = assets.find(std::string(name));
    return it == assets.end() ? nullptr : &it->second;
}

const TypeRegistry::AssetType* TypeRegistry::FindAsset(std::type_index type) const {
    // This map holds component types too; their names find nothing below unless an asset shares
    // the name.
    auto n = names.find(type);
    return n == names.end() ? nullptr : FindAsset(n->second);
}

std::string TypeRegistry::NameOf(std::type_index type) const {
    auto it = names.find(type);
    return it == names.end() ? std::string() : it->second;
}

}  // namespace wm
