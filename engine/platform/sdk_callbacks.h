#pragma once
// Delivery of SDK callbacks on the main thread, and callback lists that may change while they run.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace wm {

/// Work handed to the main thread; the per-frame pump runs it in the order it was posted.
class MainThreadQueue {
public:
    /// Any thread.
    static void Post(std::function<void()> work);
    /// Main thread: runs what was posted before this call (work posted while running waits for
    /// the next call). An exception from one item is logged and the rest still run.
    static void RunPending();
    /// Drops everything queued (tests, shutdown).
    static void Clear();
};

/// Listeners of one SDK callback. Add returns an id for Remove; a listener may remove itself or
/// others while being called.
template <class... Args>
class SdkCallback {
public:
    using Listener = std::function<void(Args...)>;
    int Add(Listener l) {
        listeners.push_back({nextId, std::move(l)});
        return nextId++;
    }
    void Remove(int id) {
        for (auto& e : listeners)
            if (e.id == id) e.fn = nullptr;
    }
    void Clear() {
        for (auto& e : listeners) e.fn = nullptr;
    }
    bool empty() const {
        for (auto& e : listeners)
            if (e.fn) return false;
        return true;
    }
    void Invoke(Args... args) {
        // Index loop: a listener may add another, which first hears the next call.
        size_t n = listeners.size();
        ++depth;
        for (size_t i = 0; i < n && i < listeners.size(); ++i)
            if (listeners[i].fn) {
                Listener copy = listeners[i].fn;
                copy(args...);
            }
        if (--depth == 0) std::erase_if(listeners, [](const Entry& e) { return !e.fn; });
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> listeners;
    int nextId = 1;
    int depth = 0;  // removed entries stay until the outermost call ends
};

}  // namespace wm
