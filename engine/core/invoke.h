#pragma once
// Per-type table of operations that delayed calls and scene-wired events name.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace wm {

class Component;

class InvokeTable {
public:
    using Op = std::function<void(Component&)>;
    /// `args` points at a `std::tuple<const A&...>` of the operation's decayed argument types.
    using ArgOp = std::function<void(Component&, const void* args)>;

    /// Identity of an argument list: `Signature<const Collision&>()` == `Signature<Collision>()`.
    template <class... A>
    static std::type_index Signature() {
        return std::type_index(typeid(void (*)(std::decay_t<A>...)));
    }

    /// `InvokeTable::Of<Player>({{"LeaveHands", &Player::LeaveHands}},
    /// BaseClass::GetInvokeTable())`
    template <class T>
    static InvokeTable Of(std::initializer_list<std::pair<const char*, void (T::*)()>> ops,
                          const InvokeTable* base = nullptr) {
        InvokeTable t;
        t.base = base;
        for (auto& [name, fn] : ops) {
            auto f = fn;
            t.ops.emplace_back(name, [f](Component& c) { (static_cast<T&>(c).*f)(); });
        }
        return t;
    }

    /// An operation that takes arguments, for events: `.With("OnContact", &Player::OnContact)`.
    /// Arguments are passed by value or const reference.
    template <class T, class... A>
    InvokeTable&& With(const char* name, void (T::*fn)(A...)) && {
        static_assert(
            ((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>)&&...),
            "event operations take their arguments by value or const reference");
        argOps.push_back({name, Signature<A...>(), [fn](Component& c, const void* args) {
                              const auto& tuple =
                                  *static_cast<const std::tuple<const std::decay_t<A>&...>*>(args);
                              std::apply([&](const auto&... a) { (static_cast<T&>(c).*fn)(a...); },
                                         tuple);
                          }});
        return std::move(*this);
    }

    /// A no-argument operation.
    const Op* Find(std::string_view name) const {
        for (auto& [n, op] : ops)
            if (n == name) return &op;
        return base ? base->Find(name) : nullptr;
    }
    /// An operation taking exactly the arguments of `signature`.
    const ArgOp* FindWithArgs(std::string_view name, std::type_index signature) const {
        for (auto& e : argOps)
            if (e.name == name && e.signature == signature) return &e.op;
        return base ? base->FindWithArgs(name, signature) : nullptr;
    }
    /// What an event with these arguments may call: an operation taking them, or nothing.
    bool AcceptsCall(std::string_view name, std::type_index signature) const {
        return FindWithArgs(name, signature) || Find(name);
    }
    /// Any operation of that name, whatever it takes.
    bool Has(std::string_view name) const {
        if (Find(name)) return true;
        for (auto& e : argOps)
            if (e.name == name) return true;
        return base && base->Has(name);
    }

private:
    struct ArgEntry {
        std::string name;
        std::type_index signature;
        ArgOp op;
    };
    std::vector<std::pair<std::string, Op>> ops;
    std::vector<ArgEntry> argOps;
    const InvokeTable* base = nullptr;
};

}  // namespace wm
