#pragma once
// Scene-set fields, declared once per type by a `VisitFields(FieldVisitor&)` member. The same
// declaration serves loading templates and data assets and any later tooling.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace wm {

class GameObject;
class Component;
class FieldVisitor;

/// A `Ref<T>` field: T is GameObject or a component type.
struct ObjectRefSlot {
    RefBase* ref;
    bool wantsGameObject;
    const char* typeName;
    bool (*accepts)(Object*);  // does this object (GameObject or component) fit the field
    void (*assign)(RefBase* ref, Object* target);
};

/// A `std::shared_ptr<T>` field naming an asset by path.
struct AssetRefSlot {
    void* field;
    std::type_index type;
    std::string (*currentPath)(void* field);
    bool (*assign)(void* field, const std::shared_ptr<Asset>& asset);  // false: wrong type
};

/// A `std::vector<T>` field of any visitable element type.
struct ListSlot {
    size_t (*size)(void* list);
    void (*resize)(void* list, size_t n);
    void (*visitElement)(void* list, size_t i, FieldVisitor& v);  // as a field named ""
    void* list;
};

/// A nested plain record with its own `VisitFields`.
struct StructSlot {
    void* record;
    void (*visit)(void* record, FieldVisitor& v);
};

/// An `Event<...>` field: the calls wired to it in a template.
struct EventSlot {
    void* event;
    std::type_index signature;  // InvokeTable::Signature of the event's arguments
    void (*clearCalls)(void* event);
    /// False when the target has no operation of that name taking nothing or the event's arguments.
    bool (*addCall)(void* event, Component* target, const std::string& operation);
};

template <class T>
concept IsEventField = requires(T& t, Component* c, const std::string& s) {
    T::kIsEvent;
    { T::Signature() } -> std::same_as<std::type_index>;
    t.ClearCalls();
    { t.AddCall(c, s) } -> std::same_as<bool>;
};

template <class T>
concept HasVisitFields = requires(T& t, FieldVisitor& v) {
    t.VisitFields(v);
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Visit(std::string_view name, bool& v) = 0;
    virtual void Visit(std::string_view name, int& v) = 0;
    virtual void Visit(std::string_view name, int64_t& v) = 0;
    virtual void Visit(std::string_view name, float& v) = 0;
    virtual void Visit(std::string_view name, double& v) = 0;
    virtual void Visit(std::string_view name, std::string& v) = 0;
    virtual void Visit(std::string_view name, Vector2& v) = 0;
    virtual void Visit(std::string_view name, Vector3& v) = 0;
    virtual void Visit(std::string_view name, Vector4& v) = 0;
    virtual void Visit(std::string_view name, Quaternion& v) = 0;
    virtual void Visit(std::string_view name, Color& v) = 0;
    virtual void VisitObjectRef(std::string_view name, const ObjectRefSlot& slot) = 0;
    virtual void VisitAssetRef(std::string_view name, const AssetRefSlot& slot) = 0;
    virtual void VisitList(std::string_view name, const ListSlot& slot) = 0;
    virtual void VisitStruct(std::string_view name, const StructSlot& slot) = 0;
    /// Visitors that know nothing of wired calls skip events.
    virtual void VisitEvent(std::string_view name, const EventSlot& slot) {}

    /// Dispatch on the field's type: `v("spring", spring);`
    template <class T>
    void operator()(std::string_view name, T& value);
};

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

inline std::string AssetPath(const Asset* asset) {
    return asset ? asset->resourcePath : std::string();
}
}  // namespace detail

template <class T>
void FieldVisitor::operator()(std::string_view name, T& value) {
    if constexpr (std::is_enum_v<T>) {
        int i = static_cast<int>(value);
        Visit(name, i);
        value = static_cast<T>(i);
    } else if constexpr (detail::IsRef<T>::value) {
        using Target = typename detail::IsRef<T>::Target;
        ObjectRefSlot slot{&value, std::is_same_v<Target, GameObject>, typeid(Target).name(),
                           [](Object* o) { return dynamic_cast<Target*>(o) != nullptr; },
                           [](RefBase* r, Object* o) {
                               *static_cast<Ref<Target>*>(r) =
                                   Ref<Target>(dynamic_cast<Target*>(o));
                           }};
        VisitObjectRef(name, slot);
    } else if constexpr (detail::IsSharedPtr<T>::value) {
        using Target = typename detail::IsSharedPtr<T>::Target;
        AssetRefSlot slot{
            &value, std::type_index(typeid(Target)),
            [](void* f) {
                return detail::AssetPath(static_cast<std::shared_ptr<Target>*>(f)->get());
            },
            [](void* f, const std::shared_ptr<Asset>& a) {
                auto cast = std::dynamic_pointer_cast<Target>(a);
                if (a && !cast) return false;
                *static_cast<std::shared_ptr<Target>*>(f) = cast;
                return true;
            }};
        VisitAssetRef(name, slot);
    } else if constexpr (IsEventField<T>) {
        EventSlot slot{&value, T::Signature(), [](void* e) { static_cast<T*>(e)->ClearCalls(); },
                       [](void* e, Component* c, const std::string& op) {
                           return static_cast<T*>(e)->AddCall(c, op);
                       }};
        VisitEvent(name, slot);
    } else if constexpr (detail::IsVector<T>::value) {
        using E = typename detail::IsVector<T>::Element;
        ListSlot slot{[](void* l) { return static_cast<T*>(l)->size(); },
                      [](void* l, size_t n) { static_cast<T*>(l)->resize(n); },
                      [](void* l, size_t i, FieldVisitor& v) {
                          if constexpr (std::is_same_v<E, bool>) {
                              bool b = (*static_cast<T*>(l))[i];
                              v.Visit("", b);
                              (*static_cast<T*>(l))[i] = b;
                          } else {
                              v("", (*static_cast<T*>(l))[i]);
                          }
                      },
                      &value};
        VisitList(name, slot);
    } else if constexpr (HasVisitFields<T>) {
        StructSlot slot{&value,
                        [](void* r, FieldVisitor& v) { static_cast<T*>(r)->VisitFields(v); }};
        VisitStruct(name, slot);
    } else {
        Visit(name, value);
    }
}

}  // namespace wm
