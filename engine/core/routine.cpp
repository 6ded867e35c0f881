/*
 * Makes the objects that routines co_await and links nested routines to the scene. A wait that
 * suspends leaves its kind and condition in the promise, where the scene reads them to decide when
 * to resume. Timed waits hold an absolute due time, fixed when the wait object is made: half a
 * second requested at 2.0 is due at 2.5.
 */
#include "engine/core/routine.h"

#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace wm {

namespace detail {

Routine RoutinePromise::get_return_object() {
    return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

// StartRoutine executes the nested routine up to its first suspension right here, so it may be
// over before the waiter suspends. A refused start gives id 0, which await_ready treats as nothing
// to wait for.
RoutinePromise::NestedAwaiter RoutinePromise::await_transform(Routine&& nested) {
    // Runs the nested routine as a routine of the same owner and waits for its end.
    RoutineHandle h = owner ? owner->StartRoutine(std::move(nested)) : RoutineHandle{};
    return NestedAwaiter{h.id};
}

RoutinePromise::NestedAwaiter RoutinePromise::await_transform(RoutineHandle started) {
    return NestedAwaiter{started.id};
}

bool RoutinePromise::NestedAwaiter::await_ready() const noexcept {
    Scene* s = Scene::Current();
    // A failed routine suspends the waiter, so that the scene ends it too.
    return id == 0 || !s || (!s->IsRoutineRunning(id) && !s->RoutineFailed(id));
}

}  // namespace detail

namespace {
detail::WaitAwaiter Make(WaitKind kind, double until = 0, std::function<bool()> predicate = {},
                         bool invert = false) {
    detail::WaitAwaiter a;
    a.state.kind = kind;
    a.state.until = until;
    a.state.predicate = std::move(predicate);
    a.state.invert = invert;
    return a;
}
}  // namespace

detail::KindAwaiter NextFrame() {
    return {WaitKind::None};
}

detail::KindAwaiter WaitForSeconds(float seconds) {
    return {WaitKind::GameSeconds, Time::timeAsDouble + seconds};
}

detail::KindAwaiter WaitForSecondsRealtime(float seconds) {
    return {WaitKind::RealSeconds, Time::unscaledTimeAsDouble + seconds};
}

detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return Make(WaitKind::Condition, 0, std::move(predicate), false);
}

detail::WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    // The inverted flag makes the scene resume once the predicate turns false.
    return Make(WaitKind::Condition, 0, std::move(predicate), true);
}

detail::KindAwaiter WaitForEndOfFrame() {
    return {WaitKind::EndOfFrame};
}

detail::KindAwaiter WaitForFixedUpdate() {
    return {WaitKind::FixedUpdate};
}

}  // namespace wm
