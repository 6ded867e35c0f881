#pragma once
// Scene-wired events: `Event<Args...>` calls listeners added in code and operations of components
// wired in templates (`{"ref": "Path/To/Object", "call": "Operation"}`, see
// engine/assets/README.md).
//
// Listeners added while the event runs are first called by the next Invoke; listeners removed
// while it runs are not called again, also in the same Invoke. Wired calls whose target was
// destroyed are skipped.

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/invoke.h"
#include "engine/core/object.h"

namespace wm {

/// Returned by `AddListener`, for `RemoveListener`. Zero is none.
using ListenerId = int;

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    static constexpr bool kIsEvent = true;

    static std::type_index Signature() { return InvokeTable::Signature<Args...>(); }

    ListenerId AddListener(Listener listener) {
        if (!listener) return 0;
        listeners.push_back({++lastId, std::move(listener)});
        return lastId;
    }
    void RemoveListener(ListenerId id) {
        for (auto& l : listeners)
            if (l.id == id && id != 0) Drop(l);
        Compact();
    }
    /// Removes the listeners added in code; calls wired in the template stay.
    void RemoveAllListeners() {
        for (auto& l : listeners) Drop(l);
        Compact();
    }
    int listenerCount() const {
        int n = 0;
        for (auto& l : listeners) n += l.fn ? 1 : 0;
        return n;
    }

    // Wired calls (the template loader sets them; a tool may too).
    /// False when `target` has no operation `operation` taking no arguments or exactly Args.
    bool AddCall(Component* target, const std::string& operation) {
        if (!target || !Resolve(*target, operation)) return false;
        calls.push_back({Ref<Component>(target), operation});
        return true;
    }
    void ClearCalls() { calls.clear(); }
    int callCount() const { return int(calls.size()); }

    /// Wired calls first, in template order, then the listeners in the order they were added.
    void Invoke(Args... args) {
        std::tuple<const std::decay_t<Args>&...> packed(args...);
        ++depth;
        struct Leave {
            Event* e;
            ~Leave() {
                if (--e->depth == 0) e->Compact();
            }
        } leave{this};
        for (size_t i = 0, n = calls.size(); i < n && i < calls.size(); ++i) {
            Call c = calls[i];  // a call may clear the list
            Component* target = c.target.Get();
            if (!target) continue;
            Resolved r = Resolve(*target, c.operation);
            if (r.withArgs)
                (*r.withArgs)(*target, &packed);
            else if (r.noArgs)
                (*r.noArgs)(*target);
        }
        for (size_t i = 0, n = listeners.size(); i < n; ++i) {
            if (!listeners[i].fn) continue;
            Listener fn = listeners[i].fn;  // the listener may remove itself
            fn(args...);
        }
    }

private:
    struct Entry {
        ListenerId id;
        Listener fn;
    };
    struct Call {
        Ref<Component> target;
        std::string operation;
    };
    struct Resolved {
        const InvokeTable::ArgOp* withArgs = nullptr;
        const InvokeTable::Op* noArgs = nullptr;
        explicit operator bool() const { return withArgs || noArgs; }
    };
    static Resolved Resolve(const Component& target, std::string_view operation) {
        Resolved r;
        const InvokeTable* table = target.GetInvokeTable();
        if (!table) return r;
        if constexpr (sizeof...(Args) > 0) r.withArgs = table->FindWithArgs(operation, Signature());
        if (!r.withArgs) r.noArgs = table->Find(operation);
        return r;
    }
    void Drop(Entry& l) { l.fn = nullptr; }
    void Compact() {
        if (depth == 0) std::erase_if(listeners, [](const Entry& l) { return !l.fn; });
    }

    std::vector<Entry> listeners;
    std::vector<Call> calls;
    ListenerId lastId = 0;
    int depth = 0;
};

}  // namespace wm
