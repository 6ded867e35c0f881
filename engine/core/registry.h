#pragma once
// Type names for templates and data assets: name -> factory. Each module registers its types from
// an explicit Register...Types() function (static registrars would be dropped by the linker).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/core/asset.h"
#include "engine/core/game_object.h"

namespace wm {

class TypeRegistry {
public:
    struct ComponentType {
        std::string name;
        std::type_index type;
        std::function<Component*(GameObject&)> add;
        /// A detached instance, for checking fields without a scene.
        std::function<std::unique_ptr<Component>()> make;
    };
    struct AssetType {
        std::string name;
        std::type_index type;
        std::function<std::shared_ptr<Asset>()> make;
    };

    static TypeRegistry& Instance();

    template <class T>
    void RegisterComponent(std::string name) {
        AddComponentType({name, std::type_index(typeid(T)),
                          [](GameObject& g) -> Component* { return g.AddComponent<T>(); },
                          []() -> std::unique_ptr<Component> { return std::make_unique<T>(); }});
    }
    /// Data assets: plain records with VisitFields, loaded from JSON.
    template <class T>
    void RegisterAsset(std::string name) {
        AddAssetType({name, std::type_index(typeid(T)),
                      []() -> std::shared_ptr<Asset> { return std::make_shared<T>(); }});
    }

    const ComponentType* FindComponent(std::string_view name) const;
    const AssetType* FindAsset(std::string_view name) const;
    const AssetType* FindAsset(std::type_index type) const;
    /// Registered name, or empty.
    std::string NameOf(std::type_index type) const;

private:
    void AddComponentType(ComponentType t);
    void AddAssetType(AssetType t);
    std::unordered_map<std::string, ComponentType> components;
    std::unordered_map<std::string, AssetType> assets;
    std::unordered_map<std::type_index, std::string> names;
};

}  // namespace wm
