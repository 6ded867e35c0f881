#pragma once
// A growing pool of template copies. An item is free while its object is inactive and in use while
// it is active; the pool never switches items off: an item goes back by deactivating itself (the
// effect templates do so when they finish). Copies are never removed, so the pool only grows.

#include <cstddef>
#include <iterator>
#include <memory>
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

    /// The items in use, in pool order, as `T*`; filtered as it is walked. (A view of its own: the
    /// browser build's standard library has no filter view.)
    class ActiveView {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = T*;
            using difference_type = std::ptrdiff_t;
            using pointer = T* const*;
            using reference = T*;
            iterator() = default;
            iterator(const wm::Ref<T>* at, const wm::Ref<T>* end) : at(at), end(end) { Skip(); }
            T* operator*() const { return at->Get(); }
            iterator& operator++() {
                ++at;
                Skip();
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return at == other.at; }

        private:
            void Skip() {
                while (at != end && !(*at && (*at)->gameObject().activeSelf())) ++at;
            }
            const wm::Ref<T>* at = nullptr;
            const wm::Ref<T>* end = nullptr;
        };
        explicit ActiveView(const std::vector<wm::Ref<T>>& pool) : pool(&pool) {}
        iterator begin() const { return {pool->data(), pool->data() + pool->size()}; }
        iterator end() const { return {pool->data() + pool->size(), pool->data() + pool->size()}; }

    private:
        const std::vector<wm::Ref<T>>* pool;
    };
    ActiveView ActiveItems() const { return ActiveView(_pool); }

    /// Every copy ever made, in creation order (a destroyed one reads as none).
    const std::vector<wm::Ref<T>>& items() const { return _pool; }

private:
    std::vector<wm::Ref<T>> _pool;
    std::shared_ptr<wm::Template> prefab;
    wm::Ref<wm::Transform> _root;
};
