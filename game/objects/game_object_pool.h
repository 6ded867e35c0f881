#pragma once
// A growing pool of template copies. An item is free while its object is inactive and in use while
// it is active; the pool never switches items off: an item goes back by deactivating itself (the
// effect templates do so when they finish). Copies are never removed, so the pool only grows.

#include <memory>
#include <ranges>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/assets/json_fields.h"
#include "engine/assets/template.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

/// T is the component type on the root of each pooled copy.
template <class T>
class GameObjectPool {
public:
    /// New copies go under `root` (a scene root when it is none or gone).
    GameObjectPool(std::shared_ptr<wm::Template> prefab, wm::Transform* root)
        : prefab(std::move(prefab)), _root(root) {}

    /// The first free item, switched on; else a new copy at the world origin with the template's
    /// own rotation. The caller places and starts it. None, with an error logged, when the
    /// template is missing or its copy has no T.
    T* Get() {
        for (const wm::Ref<T>& item : _pool) {
            if (item && !item->gameObject().activeSelf()) {
                item->gameObject().SetActive(true);
                return item.Get();
            }
        }
        if (!prefab) {
            wm::Log::Error("GameObjectPool: no template to copy");
            return nullptr;
        }
        wm::GameObject* copy =
            wm::Instantiate(*prefab, _root.Get(), wm::Vector3(0), prefab->rootRotation());
        if (!copy) return nullptr;
        T* item = copy->GetComponent<T>();
        if (!item) {
            wm::Log::Errorf("GameObjectPool: {} has no {} on its root", prefab->file(),
                            wm::ReadableTypeName(typeid(T).name()));
            copy->scene().Destroy(copy);
            return nullptr;
        }
        _pool.push_back(item);
        return item;
    }

    /// The items in use, in pool order; filtered as it is walked.
    auto ActiveItems() const {
        return _pool | std::views::filter([](const wm::Ref<T>& item) {
                   return item && item->gameObject().activeSelf();
               }) |
               std::views::transform([](const wm::Ref<T>& item) { return item.Get(); });
    }

    /// Every copy ever made, in creation order (a destroyed one reads as none).
    const std::vector<wm::Ref<T>>& items() const { return _pool; }

private:
    std::vector<wm::Ref<T>> _pool;
    std::shared_ptr<wm::Template> prefab;
    wm::Ref<wm::Transform> _root;
};
