#pragma once
// Routines: C++20 coroutines run by the scene, one resume per frame at most.
//
//   Routine Player::CoChase() {
//       co_await WaitForSeconds(0.12f);
//       co_await WaitUntil([this] { return landed; });
//       co_await CoOther();            // runs another routine to its end
//   }
//   StartRoutine(CoChase());
//
// GCC 12 destroys a lambda twice when it is a temporary inside a co_await expression, so a
// predicate that captures anything with a destructor (a shared_ptr, a string) must be named first:
//       auto ready = [request] { return request->done; };
//       co_await WaitUntil(ready);
// Captures of `this` or plain values are safe either way.
//
// A routine's first step runs inside StartRoutine. Deactivating or destroying the owner's object
// stops it; a routine that stops its own owner ends at its next suspension.
//
// An exception that leaves a routine is logged once (with its owner) and ends it, and with it
// every routine that awaits it, up the chain. A routine that ends normally lets its waiters go on
// in the same frame, except a waiter that already ran in that frame: it goes on in the next.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace wm {

class Component;

enum class WaitKind : uint8_t {
    None,         // resume next frame
    GameSeconds,  // until Time::time >= until
    RealSeconds,  // until Time::unscaledTime >= until
    Condition,    // until predicate() (or !predicate() for WaitWhile)
    Routine,      // until another routine has ended
    EndOfFrame,   // after rendering
    FixedUpdate,  // after the next physics step
};

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;
    std::function<bool()> predicate;
    bool invert = false;
    uint32_t routineId = 0;
};

/// Identifies a started routine; 0 is none. Stale ids are harmless.
struct RoutineHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class Routine;

namespace detail {
struct RoutinePromise {
    WaitState wait;
    std::exception_ptr error;
    Component* owner = nullptr;  // set when started; valid while the routine can resume

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    template <class A>
    A&& await_transform(A&& a) {
        return std::forward<A>(a);
    }
    struct NestedAwaiter;
    NestedAwaiter await_transform(Routine&& nested);
    NestedAwaiter await_transform(RoutineHandle started);
};
}  // namespace detail

/// Move-only owner of a coroutine frame until the scene takes it over in StartRoutine.
class [[nodiscard]] Routine {
public:
    using promise_type = detail::RoutinePromise;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }

    Handle Release() { return std::exchange(handle, {}); }
    explicit operator bool() const { return bool(handle); }

private:
    Handle handle;
};

namespace detail {
/// Base of the wait objects: records what to wait for in the promise, then suspends.
struct WaitAwaiter {
    WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) {
        h.promise().wait = std::move(state);
    }
    void await_resume() const noexcept {}
};

/// The common waits carry no predicate, so they skip WaitState's std::function.
struct KindAwaiter {
    WaitKind kind;
    double until = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept {
        h.promise().wait.kind = kind;
        h.promise().wait.until = until;
    }
    void await_resume() const noexcept {}
};

struct RoutinePromise::NestedAwaiter {
    uint32_t id;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<RoutinePromise> h) {
        WaitState w;
        w.kind = WaitKind::Routine;
        w.routineId = id;
        h.promise().wait = std::move(w);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Resume in the next frame.
detail::KindAwaiter NextFrame();
/// Game seconds (follow the time scale).
detail::KindAwaiter WaitForSeconds(float seconds);
/// Unscaled seconds (ignore the time scale).
detail::KindAwaiter WaitForSecondsRealtime(float seconds);
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate);
detail::WaitAwaiter WaitWhile(std::function<bool()> predicate);
detail::KindAwaiter WaitForEndOfFrame();
detail::KindAwaiter WaitForFixedUpdate();

}  // namespace wm
