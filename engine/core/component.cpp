/*
 * Forwards a component's calls to its owner: transform, scene and tag come from the game object,
 * while activation, routines and delayed calls go to the owner's scene along with the component.
 * SetEnabled keeps the flag itself and leaves the callbacks to the scene. Apart from it and
 * TypeName, these methods expect the component to be attached to an object already.
 */
#include "engine/core/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace wm {

Component::~Component() = default;

std::string Component::TypeName() const {
    std::string registered = TypeRegistry::Instance().NameOf(std::type_index(typeid(*this)));
    if (!registered.empty()) return registered;
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : typeid(*this).name();
}

Transform& Component::transform() const {
    return owner->transform();
}
Scene& Component::scene() const {
    return owner->scene();
}
const std::string& Component::tag() const {
    return owner->tag;
}
bool Component::CompareTag(std::string_view t) const {
    return owner->tag == t;
}

void Component::SetEnabled(bool on) {
    if (enabledSelf == on) return;
    enabledSelf = on;
    // Without an owner, or during destruction, only the flag changes.
    if (destroying || !owner) return;
    if (on) {
        // A component that is not yet awake only keeps the flag, since OnEnable must not come
        // before Awake.
        if (awoken && owner->activeInHierarchy()) owner->scene().Activate(*this);
    } else {
        owner->scene().Deactivate(*this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return owner->scene().StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) {
    owner->scene().StopRoutine(handle);
}
void Component::StopAllRoutines() {
    owner->scene().StopAllRoutines(*this);
}

void Component::Invoke(std::string_view name, float delay) {
    owner->scene().Invoke(*this, name, delay, 0);
}
void Component::InvokeRepeating(std::string_view name, float time, float repeatRate) {
    // A rate of 0 is how Invoke asks for a single call, so it cannot pass as a repeat.
    if (repeatRate <= 0) {
        Log::Errorf("InvokeRepeating: repeat rate {} must be above zero (\"{}\" on {})", repeatRate,
                    name, TypeName());
        return;
    }
    owner->scene().Invoke(*this, name, time, repeatRate);
}
void Component::CancelInvoke(std::string_view name) {
    // An empty name is what the overload without arguments sends to the scene, so one given by
    // mistake must not get through from here.
    if (name.empty()) return;
    owner->scene().CancelInvoke(*this, name);
}
void Component::CancelInvoke() {
    owner->scene().CancelInvoke(*this, {});
}
bool Component::IsInvoking(std::string_view name) const {
    return !name.empty() && owner->scene().IsInvoking(*this, name);
}
bool Component::IsInvoking() const {
    return owner->scene().IsInvoking(*this, {});
}

}  // namespace wm
