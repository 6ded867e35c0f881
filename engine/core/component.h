#pragma once
// Base of every behaviour attached to a GameObject.
//
// Lifecycle (the scene drives it): Awake once, when the object is first active; OnEnable each
// time it becomes active and enabled; Start once, before its first FixedUpdate or Update;
// OnDisable when it stops being active and enabled; OnDestroy once, at the end of the frame in
// which it was destroyed.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/invoke.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace wm {

class GameObject;
class Transform;
class Scene;
class Collider;
struct Collision;

namespace detail {
template <class T>
constexpr uint8_t CallbackMaskOf();
inline constexpr uint8_t kContactCallbacks = 8;  // in a component's callback mask
}  // namespace detail

class Component : public Object {
public:
    ~Component() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    virtual void OnApplicationFocus(bool focus) {}
    virtual void OnApplicationPause(bool pause) {}
    virtual void OnApplicationQuit() {}

    /// Scene-set fields, for templates and tools.
    virtual void VisitFields(FieldVisitor& v) {}
    /// Operations that delayed calls may name.
    virtual const InvokeTable* GetInvokeTable() const { return nullptr; }
    /// Type name as registered (or the C++ name when not registered).
    std::string TypeName() const;

    GameObject& gameObject() const { return *owner; }
    Transform& transform() const;
    Scene& scene() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    bool enabled() const { return enabledSelf; }
    void SetEnabled(bool on);
    /// Enabled and on an object active in the hierarchy: the callbacks run.
    bool isActiveAndEnabled() const { return live; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    /// Runs the first step at once; the rest once per frame. Refused (none) on an inactive object.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    /// Calls the operation `name` after `delay` game seconds. Unknown names are logged errors.
    void Invoke(std::string_view name, float delay);
    void InvokeRepeating(std::string_view name, float time, float repeatRate);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    /// Whether the type overrides any collision or trigger handler: the physics sends contacts
    /// only to such components.
    bool HandlesContacts() const { return callbackMask & detail::kContactCallbacks; }

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner = nullptr;
    bool enabledSelf = true;
    bool live = false;  // OnEnable called and not yet OnDisable
    bool awoken = false;
    bool started = false;
    bool destroying = false;
    // Lists the scene walks: 0 all, 1 FixedUpdate, 2 Update, 3 LateUpdate. A component sits only in
    // the lists of the callbacks its type overrides (and the physics sends contacts only to types
    // that handle them).
    int slots[4] = {-1, -1, -1, -1};
    uint8_t callbackMask = 0b1111;
    int routineCount = 0;  // running routines owned, so deactivation can skip the search
};

namespace detail {
/// `&T::Update` has the type of the class that declares it, so an inherited no-op shows as
/// Component's.
template <class T>
constexpr uint8_t CallbackMaskOf() {
    using Fn = void (Component::*)();
    uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), Fn>) m |= 1;
    if constexpr (!std::is_same_v<decltype(&T::Update), Fn>) m |= 2;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Fn>) m |= 4;
    using OnCollision = void (Component::*)(const Collision&);
    using OnTrigger = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), OnCollision> ||
                  !std::is_same_v<decltype(&T::OnCollisionStay), OnCollision> ||
                  !std::is_same_v<decltype(&T::OnCollisionExit), OnCollision> ||
                  !std::is_same_v<decltype(&T::OnTriggerEnter), OnTrigger> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay), OnTrigger> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), OnTrigger>)
        m |= kContactCallbacks;
    return m;
}
}  // namespace detail

}  // namespace wm
