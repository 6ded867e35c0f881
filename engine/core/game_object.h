#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace wm {

class Scene;

/// 32 layers by name. Layers 8 and 9 are "Body" and "Arm"; the rest may be named by the game.
class LayerMask {
public:
    static int NameToLayer(std::string_view name);  // -1 when unknown
    static std::string LayerToName(int layer);
    static void SetLayerName(int layer, std::string name);
    /// Bit mask of the named layers; unknown names are ignored.
    static int GetMask(std::initializer_list<std::string_view> names);
};

class GameObject final : public Object {
public:
    ~GameObject() override;

    Transform& transform() { return *transformComponent; }
    const Transform& transform() const { return *transformComponent; }
    Scene& scene() const { return *ownerScene; }

    std::string tag = "Untagged";
    int layer = 0;
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool activeSelf() const { return activeFlag; }
    bool activeInHierarchy() const { return activeHierarchy; }
    void SetActive(bool active);

    /// Awake and OnEnable run at once when the object is active (deferred while a template is being
    /// built, so that every field and reference is in place first).
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T> && !std::is_same_v<T, Transform>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->callbackMask = detail::CallbackMaskOf<T>();
        Attach(std::move(c));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        if constexpr (std::is_same_v<T, Transform>) {
            return transformComponent.get();
        } else if constexpr (std::is_final_v<T>) {
            // Nothing derives from a final type: a type match is the cast's test, without its walk
            // of the class tree (the physics asks for bodies this way at every sync).
            for (auto& c : componentList) {
                const Component& component = *c;
                if (typeid(component) == typeid(T) && !c->destroying)
                    return static_cast<T*>(c.get());
            }
        } else {
            for (auto& c : componentList)
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        AppendComponents(out);
        return out;
    }
    /// Adds the components of type T to the end of `out` (which may keep its storage).
    template <class T>
    void AppendComponents(std::vector<T*>& out) const {
        for (auto& c : componentList)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying) out.push_back(t);
    }
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = &transform(); t; t = t->parent()) {
            const GameObject& g = t->gameObject();
            if (!includeInactive && !g.activeInHierarchy()) continue;
            if (T* c = g.GetComponent<T>()) return c;
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* c = GetComponent<T>()) return c;
        for (int i = 0; i < transform().childCount(); ++i)
            if (T* c = transform().GetChild(i)->gameObject().template GetComponentInChildren<T>(
                    includeInactive))
                return c;
        return nullptr;
    }
    /// This object's components first, then the children's depth first in child order.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return componentList; }

private:
    friend class Scene;
    friend class Component;
    friend class Transform;
    explicit GameObject(Scene& scene, std::string name);
    void Attach(std::unique_ptr<Component> c);
    void RefreshActive();

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : componentList)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying) out.push_back(t);
        if constexpr (std::is_same_v<T, Transform>) out.push_back(transformComponent.get());
        for (int i = 0; i < transform().childCount(); ++i)
            transform().GetChild(i)->gameObject().CollectInChildren(out, includeInactive);
    }

    Scene* ownerScene;
    std::unique_ptr<Transform> transformComponent;
    std::vector<std::unique_ptr<Component>> componentList;
    bool activeFlag = true;
    bool activeHierarchy = true;
    bool destroying = false;
    size_t sceneSlot = 0;  // index in the scene's flat object list
};

template <class T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return owner->GetComponentInParent<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return owner->GetComponentsInChildren<T>(includeInactive);
}

}  // namespace wm
