#pragma once
// Base of everything with an identity (objects, components, assets) and the generation-checked
// handle `Ref<T>` that reads as none once its target is destroyed.

#include <cstdint>
#include <string>
#include <type_traits>

namespace wm {

class Object;

namespace detail {
/// Slot table behind every `Ref`. Slots live in fixed chunks so a read never races a reallocation.
struct HandleTable {
    static uint32_t Acquire(Object* object, uint32_t& generation);
    static void Release(uint32_t index);
    static Object* Resolve(uint32_t index, uint32_t generation);
};
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// Unique for the process lifetime; never reused.
    int GetInstanceID() const { return instanceId; }

    std::string name;

private:
    template <class T>
    friend class Ref;
    friend class RefBase;
    int instanceId;
    uint32_t handleIndex;
    uint32_t handleGeneration;
};

/// Type-erased part of `Ref<T>`; zero index means none.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o)
        : index(o ? o->handleIndex : 0), generation(o ? o->handleGeneration : 0) {}
    Object* GetObject() const {
        return index ? detail::HandleTable::Resolve(index, generation) : nullptr;
    }
    void Reset() { index = generation = 0; }
    bool operator==(const RefBase& o) const {
        return index == o.index && generation == o.generation;
    }

protected:
    uint32_t index = 0;
    uint32_t generation = 0;
};

/// Non-owning handle. `if (ref)` is "the target exists".
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* o) : RefBase(o) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : RefBase(o.Get()) {}

    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return GetObject() != nullptr; }
    bool operator==(const Ref& o) const { return RefBase::operator==(o); }
    bool operator==(const T* o) const { return Get() == o; }
};

}  // namespace wm
