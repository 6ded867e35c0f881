#pragma once
// Per-type table of operations that delayed calls name.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wm {

class Component;

class InvokeTable {
public:
    using Op = std::function<void(Component&)>;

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

    const Op* Find(std::string_view name) const {
        for (auto& [n, op] : ops)
            if (n == name) return &op;
        return base ? base->Find(name) : nullptr;
    }

private:
    std::vector<std::pair<std::string, Op>> ops;
    const InvokeTable* base = nullptr;
};

}  // namespace wm
