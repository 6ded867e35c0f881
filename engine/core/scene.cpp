/*
 * Owns the game objects and advances them one Frame at a time: component callbacks, fixed steps,
 * routines, delayed calls, subsystems and finally destruction. Components sit in four lists, the
 * first with all of them and the others for FixedUpdate, Update and LateUpdate, where a cached
 * runnable flag decides who is called. Destroy merely queues its target, which is freed near the
 * end of the frame. Callbacks can add components, routines or delayed calls while a loop is
 * running, so those loops go by index. Component callbacks run through Call, which logs an
 * exception and lets the frame continue.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace wm {

namespace {

Scene* currentScene = nullptr;

// Builds a trace such as: at Player.Update on "Hero". The object part is dropped when the object
// has no name.
void LogCallbackException(const char* where, const Component* c, const char* what) {
    std::string trace = fmt::format("at {}.{}", c ? c->TypeName() : std::string("?"), where);
    if (c && c->gameObject().name.size()) trace += fmt::format(" on \"{}\"", c->gameObject().name);
    Log::Exception(what, trace);
}

// Inlined around every callback: zero-cost unless something throws.
template <class F>
inline void Call(const char* where, Component* c, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        LogCallbackException(where, c, e.what());
    } catch (...) {
        LogCallbackException(where, c, "unknown exception");
    }
}

}  // namespace

// The target handle tells whether the component still exists; ptr serves just for comparing
// addresses in CancelInvoke and IsInvoking. A repeat of zero or less means a single call.
struct Scene::InvokeEntry {
    RefBase target;
    const Component* ptr;
    std::string name;
    const InvokeTable::Op* op;
    double due;
    float repeat;
    bool cancelled = false;
};

// The frame's and the fixed steps' game clocks; Time publishes them.
namespace {
// Kept as doubles so that small steps still add up after a long run. fixedClock follows gameClock
// in whole fixed steps, and a new Scene sets both to zero.
double gameClock = 0;
double fixedClock = 0;
}  // namespace

Scene::Scene() {
    // Scenes nest like a stack: each remembers the one it replaced and puts it back when
    // destroyed, so they should end in the reverse order of their creation.
    previousCurrent = currentScene;
    currentScene = this;
    Time::Reset();
    gameClock = fixedClock = 0;
}

Scene::~Scene() {
    tearingDown = true;
    // Routines first, in one pass: stopping them object by object would be quadratic.
    for (auto& r : routines) {
        if (r.handle) r.handle.destroy();
        r.handle = {};
        // Zero makes StopAllRoutines return at once for this owner during the teardown below. A
        // stopped entry is left out because its owner may already be freed.
        if (!r.stopped) r.ownerPtr->routineCount = 0;
        r.stopped = true;
    }
    runningIds.clear();
    // Roots in reverse so later objects, which may refer to earlier ones, go first.
    while (!roots.empty()) DestroyNow(*roots.back());
    // Covers routines that callbacks started while the roots were being destroyed.
    for (auto& r : routines)
        if (r.handle) r.handle.destroy();
    routines.clear();
    // Subsystems go after all objects, so OnDisable and OnDestroy still find them in place, and in
    // reverse of their run order.
    for (auto it = orderedSubsystems.rbegin(); it != orderedSubsystems.rend(); ++it)
        subsystems.erase(std::find_if(subsystems.begin(), subsystems.end(),
                                      [&](auto& kv) { return kv.second.get() == *it; }));
    subsystems.clear();
    // Last, so that Scene::Current() still gives this scene to code that runs during the teardown.
    if (currentScene == this) currentScene = previousCurrent;
}

Scene* Scene::Current() {
    return currentScene;
}

// Finds the scene through the object itself. A target that is neither a GameObject nor a Component
// is left alone, as it belongs to no scene.
void Destroy(Object* target, float delay) {
    if (!target) return;
    Scene* s = nullptr;
    if (auto* g = dynamic_cast<GameObject*>(target))
        s = &g->scene();
    else if (auto* c = dynamic_cast<Component*>(target))
        s = &c->scene();
    if (s) s->Destroy(target, delay);
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* raw = go.get();
    // Remembers the position in objects, so that DestroyNow can remove the object without a
    // search. A new object enters as a root, and a parent is applied afterwards.
    raw->sceneSlot = objects.size();
    objects.push_back(std::move(go));
    roots.push_back(raw);
    if (parent) raw->transform().SetParent(parent, false);
    return raw;
}

void Scene::RemoveRoot(GameObject* go) {
    // From the back: teardown and short-lived objects remove the newest roots.
    auto it = std::find(roots.rbegin(), roots.rend(), go);
    // A reverse iterator's base() lies one past its element, so the iterator is advanced once to
    // make base() name the element to erase.
    if (it != roots.rend()) roots.erase(std::next(it).base());
}

// Frees nothing itself, so the target stays usable for the rest of the frame's callbacks. With a
// delay of 2 at time 5, it goes in the first frame whose game clock reaches 7. A delay of zero or
// less means the next pass over the queue.
void Scene::Destroy(Object* target, float delay) {
    if (!target) return;
    if (dynamic_cast<Transform*>(target)) {
        Log::Error("Destroy: a Transform cannot be destroyed; destroy its GameObject instead");
        return;
    }
    // Time::timeAsDouble: inside a fixed step that step's time, like a wait started there.
    if (delay > 0)
        delayedDestroy.push_back({RefBase(target), Time::timeAsDouble + delay});
    else
        destroyQueue.emplace_back(target);
}

// For "A/B/C" each active root called A is tried in turn with the rest, "B/C", until one leads to
// an active object. A path without a slash matches active objects at any depth. Among several of
// the same name the result need not be the oldest, as DestroyNow reorders objects.
GameObject* Scene::Find(std::string_view path) const {
    if (path.find('/') != std::string_view::npos) {
        std::string_view first = path.substr(0, path.find('/'));
        for (GameObject* r : roots)
            if (r->name == first && r->activeInHierarchy())
                if (Transform* t = r->transform().Find(path.substr(first.size() + 1)))
                    if (t->gameObject().activeInHierarchy()) return &t->gameObject();
        return nullptr;
    }
    for (auto& o : objects)
        if (!o->destroying && o->activeInHierarchy() && o->name == path) return o.get();
    return nullptr;
}

std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects)
        if (!o->destroying && o->activeInHierarchy() && o->tag == tag) out.push_back(o.get());
    return out;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : objects)
        if (!o->destroying && o->activeInHierarchy() && o->tag == tag) return o.get();
    return nullptr;
}

// ---- lifecycle ----

Scene::ConstructionScope::ConstructionScope(Scene& s) : scene(s) {
    // While a scope is open, Activate just queues components, so a group of objects can be
    // completed before the first Awake among them runs.
    ++scene.constructionDepth;
}

Scene::ConstructionScope::~ConstructionScope() {
    // Inner scopes leave the queue to the outermost one.
    if (--scene.constructionDepth > 0) return;
    // Moved out first, because an Awake may open a scope of its own that fills and empties
    // pendingActivation. Components destroyed in the meantime resolve to null and are skipped.
    auto pending = std::move(scene.pendingActivation);
    scene.pendingActivation.clear();
    for (RefBase& r : pending)
        if (auto* c = static_cast<Component*>(r.GetObject()))
            if (c->gameObject().activeInHierarchy()) scene.Activate(*c);
}

void Scene::OnComponentAdded(Component& c) {
    // List 0 takes every component, and lists 1 to 3 follow mask bits 0 to 2. A mask of 5 thus
    // enters lists 0, 1 and 3, for FixedUpdate and LateUpdate. Entries begin as not runnable until
    // RefreshRunnable says otherwise.
    for (int l = 0; l < 4; ++l) {
        if (l > 0 && !(c.callbackMask & (1 << (l - 1)))) continue;
        c.slots[l] = int(lists[l].size());
        lists[l].push_back({&c, false});
    }
    if (c.owner->activeInHierarchy()) Activate(c);
}

// May be called repeatedly for the same component: awoken limits Awake to one run in its life, and
// live limits OnEnable to one run per activation.
void Scene::Activate(Component& c) {
    if (c.destroying) return;
    if (constructionDepth > 0) {
        pendingActivation.emplace_back(&c);
        return;
    }
    if (!c.awoken) {
        c.awoken = true;
        Call("Awake", &c, [&] { c.Awake(); });
    }
    // Tested after Awake, which may itself have disabled the component or deactivated its object.
    if (c.enabledSelf && !c.live && !c.destroying && c.owner->activeInHierarchy()) {
        // Set before OnEnable, so that a nested Activate does not run it twice and a Deactivate
        // from within takes effect.
        c.live = true;
        RefreshRunnable(c);
        Call("OnEnable", &c, [&] { c.OnEnable(); });
        if (!c.started) pendingStart.emplace_back(&c);
    }
}

void Scene::Deactivate(Component& c) {
    if (!c.live) return;
    // Cleared before OnDisable, so a nested Deactivate returns at once.
    c.live = false;
    RefreshRunnable(c);
    Call("OnDisable", &c, [&] { c.OnDisable(); });
}

void Scene::RunPendingStarts() {
    // Repeats until nothing is queued, because a Start may activate further components whose Start
    // is then due in the same pass. A component enabled twice before its Start is queued twice,
    // and the started flag stops the second run.
    while (!pendingStart.empty()) {
        auto batch = std::move(pendingStart);
        pendingStart.clear();
        for (RefBase& r : batch) {
            auto* c = static_cast<Component*>(r.GetObject());
            if (!c || c->started || !c->live) continue;  // a disabled one is queued again on enable
            c->started = true;
            RefreshRunnable(*c);  // before Start, so a Start that disables it wins
            Call("Start", c, [&] { c->Start(); });
        }
    }
}

void Scene::DispatchApplicationFocus(bool focus) {
    // The length is read once, so components added by a handler are not told. Testing live instead
    // of runnable includes components that have not had their Start yet.
    for (size_t i = 0, n = lists[0].size(); i < n; ++i)
        if (Component* c = lists[0][i].component; c && c->live)
            Call("OnApplicationFocus", c, [&] { c->OnApplicationFocus(focus); });
}
void Scene::DispatchApplicationPause(bool pause) {
    for (size_t i = 0, n = lists[0].size(); i < n; ++i)
        if (Component* c = lists[0][i].component; c && c->live)
            Call("OnApplicationPause", c, [&] { c->OnApplicationPause(pause); });
}
void Scene::DispatchApplicationQuit() {
    for (size_t i = 0, n = lists[0].size(); i < n; ++i)
        if (Component* c = lists[0][i].component; c && c->live)
            Call("OnApplicationQuit", c, [&] { c->OnApplicationQuit(); });
}

// Gives f the same treatment as a component callback: an exception is logged under this name and
// goes no further.
void Scene::Guard(const char* where, const Component* c, const std::function<void()>& f) {
    Call(where, const_cast<Component*>(c), f);
}

// ---- the frame ----

void Scene::AddSubsystem(std::type_index type, std::unique_ptr<Subsystem> s) {
    Subsystem* raw = s.get();
    subsystems.emplace(type, std::move(s));
    orderedSubsystems.push_back(raw);
    // A stable sort keeps subsystems of equal Order in the order they were added.
    std::stable_sort(orderedSubsystems.begin(), orderedSubsystems.end(),
                     [](Subsystem* a, Subsystem* b) { return a->Order() < b->Order(); });
}

void Scene::FixedStep() {
    // Saved because callbacks in a fixed step read the step's clock through Time. A frame at 1.03
    // may run a step at 1.02; afterwards Time::time must read 1.03 again for Update.
    float frameTime = Time::time, frameDelta = Time::deltaTime;
    double frameTimeAsDouble = Time::timeAsDouble;
    fixedClock += Time::fixedDeltaTime;
    Time::fixedTimeAsDouble = Time::timeAsDouble = fixedClock;
    Time::fixedTime = float(fixedClock);
    Time::time = Time::fixedTime;
    Time::deltaTime = Time::fixedDeltaTime;
    Time::inFixedTimeStep = true;
    RunPendingStarts();
    for (size_t i = 0, n = lists[1].size(); i < n; ++i) {
        const ListEntry& e = lists[1][i];
        // The component is captured by value because e points into the vector, which can move when
        // the callback adds a component.
        if (e.runnable) Call("FixedUpdate", e.component, [c = e.component] { c->FixedUpdate(); });
    }
    // Index loop: a subsystem may create another one during the step.
    for (size_t i = 0; i < orderedSubsystems.size(); ++i)
        orderedSubsystems[i]->OnFixedStep(Time::fixedDeltaTime);
    // After the subsystems' step, so a routine waiting for FixedUpdate sees its results.
    ResumeRoutines(WaitKind::FixedUpdate);
    Time::inFixedTimeStep = false;
    Time::time = frameTime;
    Time::timeAsDouble = frameTimeAsDouble;
    Time::deltaTime = frameDelta;
}

void Scene::Frame(double realDelta) {
    if (!(realDelta >= 0)) realDelta = 0;  // NaN too
    Log::DeliverPending();
    ++Time::frameCount;
    Time::unscaledDeltaTime = float(realDelta);
    Time::unscaledTimeAsDouble += realDelta;
    Time::unscaledTime = float(Time::unscaledTimeAsDouble);
    double scale = std::max(0.0f, Time::timeScale);
    // The cap bounds the game time of one frame, and so the number of fixed steps it runs.
    double dt = std::min(realDelta * scale, double(std::max(0.0f, Time::maximumDeltaTime)));
    // Time cut off by the cap is not made up later: the clock goes on from the shortened frame.
    gameClock += dt;
    Time::deltaTime = float(dt);
    Time::timeAsDouble = gameClock;
    Time::time = float(gameClock);
    // Starts at the first nonzero delta, then moves a fifth of the way to each new one: from
    // 0.016, a frame of 0.026 gives 0.018.
    Time::smoothDeltaTime = Time::smoothDeltaTime == 0
                                ? Time::deltaTime
                                : Time::smoothDeltaTime * 0.8f + Time::deltaTime * 0.2f;

    for (size_t i = 0; i < orderedSubsystems.size(); ++i) orderedSubsystems[i]->OnInput();

    RunPendingStarts();
    // A small tolerance keeps float drift from dropping a step at exact multiples.
    double step = Time::fixedDeltaTime;
    // A step of zero would loop forever. From zero, a frame of 0.05 with a step of 0.02 runs steps
    // at 0.02 and 0.04; the remaining 0.01 counts towards the next frame.
    if (step > 0)
        while (fixedClock + step <= gameClock + 1e-7) FixedStep();

    // Components activated by the subsystems or routines of the last fixed step get their Start
    // here, in time for this frame's Update.
    RunPendingStarts();
    for (size_t i = 0, n = lists[2].size(); i < n; ++i) {
        const ListEntry& e = lists[2][i];
        // The flag is read at the component's turn, so one disabled earlier in this loop is
        // skipped.
        if (e.runnable) Call("Update", e.component, [c = e.component] { c->Update(); });
    }
    for (size_t i = 0; i < orderedSubsystems.size(); ++i) orderedSubsystems[i]->OnUpdate();

    ResumeRoutines(WaitKind::None);
    RunInvokes();

    for (size_t i = 0, n = lists[3].size(); i < n; ++i) {
        const ListEntry& e = lists[3][i];
        if (e.runnable) Call("LateUpdate", e.component, [c = e.component] { c->LateUpdate(); });
    }

    for (size_t i = 0; i < orderedSubsystems.size(); ++i) orderedSubsystems[i]->OnRender();
    ResumeRoutines(WaitKind::EndOfFrame);
    ProcessDestroyQueue();
    // Holes are closed here, where no loop over the lists is in progress, and after destruction
    // has made its own.
    CompactUpdateList();
    for (size_t i = 0; i < orderedSubsystems.size(); ++i) orderedSubsystems[i]->OnEndOfFrame();
    // Kept until now so that a routine which awaits a failed one later in the same frame fails as
    // well.
    failedIds.clear();
}

void Scene::Run(double seconds, double dt) {
    if (!(dt > 0) || !(seconds > 0)) return;
    // By count: a sum of frame lengths drifts from their product.
    const auto frames = int64_t(std::floor(seconds / dt + 0.5));
    for (int64_t i = 0; i < frames; ++i) Frame(dt);
}

// ---- routines ----

RoutineHandle Scene::StartRoutine(Component& owner, Routine routine) {
    if (!routine) return {};
    // On refusal the routine is still owned by the parameter, so its coroutine frame is destroyed
    // on return without having run.
    if (!owner.owner->activeInHierarchy() || owner.destroying) {
        Log::Errorf("StartRoutine: \"{}\" is inactive, so {} cannot start a routine",
                    owner.gameObject().name, owner.TypeName());
        return {};
    }
    RoutineEntry& e = routines.emplace_back();
    e.id = nextRoutineId++;
    // Zero means no routine, so the counter skips it when it wraps.
    if (nextRoutineId == 0) nextRoutineId = 1;
    e.handle = routine.Release();
    e.owner = RefBase(&owner);
    e.ownerPtr = &owner;
    e.handle.promise().owner = &owner;
    runningIds.insert(e.id);
    ++owner.routineCount;
    // Copied before Step, since a nested start can grow the vector and leave e dangling. The
    // routine may already have ended by the time the caller gets this handle.
    RoutineHandle h{e.id};
    Step(routines.size() - 1);
    return h;
}

bool Scene::IsRoutineRunning(uint32_t id) const {
    return runningIds.count(id) != 0;
}

size_t Scene::runningRoutineCount() const {
    return runningIds.size();
}

void Scene::EndRoutine(RoutineEntry& e) {
    if (e.stopped) return;
    // The entry stays in the vector, merely marked, so the indexes of the others do not shift.
    // Doing this first makes a second EndRoutine harmless to the counters.
    e.stopped = true;
    runningIds.erase(e.id);
    ++finishedRoutines;
    if (Component* c = static_cast<Component*>(e.owner.GetObject())) --c->routineCount;
    // A coroutine must not be destroyed while it is executing. One that is stopped from inside its
    // own step is left to Step, which destroys it after it suspends.
    if (!e.running && e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
}

// Does not wake routines waiting on this one; ResumeRoutines lets them go on once it finds the id
// no longer running.
void Scene::StopRoutine(RoutineHandle handle) {
    if (!handle || !runningIds.count(handle.id)) return;
    for (auto& r : routines)
        if (r.id == handle.id) {
            EndRoutine(r);
            return;
        }
}

void Scene::StopAllRoutines(const Component& owner) {
    // The count spares most components a scan of all routines when they are destroyed.
    if (owner.routineCount <= 0) return;
    for (auto& r : routines)
        if (r.ownerPtr == &owner && !r.stopped) EndRoutine(r);
}

void Scene::Step(size_t index) {
    // The handle and promise belong to the coroutine frame and stay put when the vector grows,
    // unlike a reference to the entry.
    Routine::Handle handle = routines[index].handle;
    auto& promise = handle.promise();
    // An awaitable that records no wait thereby counts as waiting for the next frame.
    promise.wait.kind = WaitKind::None;
    routines[index].running = true;
    routines[index].frameResumed = Time::frameCount;
    handle.resume();
    RoutineEntry& e = routines[index];  // after resume: the step may have grown the vector
    e.running = false;
    e.frameSuspended = Time::frameCount;
    // Copied into the entry so that ResumeRoutines can test timed waits without touching the
    // coroutine frame.
    e.kind = promise.wait.kind;
    e.until = promise.wait.until;
    anyWaitsEndOfFrame |= e.kind == WaitKind::EndOfFrame;
    anyWaitsFixedUpdate |= e.kind == WaitKind::FixedUpdate;
    bool failed = false;
    if (auto err = promise.error) {
        promise.error = nullptr;
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& ex) {
            LogCallbackException("routine", e.ownerPtr, ex.what());
        } catch (...) {
            LogCallbackException("routine", e.ownerPtr, "unknown exception");
        }
        failed = true;
    } else if (e.kind == WaitKind::Routine && failedIds.count(promise.wait.routineId)) {
        // Awaited a routine that already failed in this step: fail with it, logged once.
        failed = true;
    }
    // A routine that fails through one it awaited is merely suspended, not done, so failure has to
    // count as an end in its own right.
    const bool finished = failed || handle.done();
    if (finished) EndRoutine(e);
    if (e.stopped && e.handle) {  // stopped from inside its own step
        e.handle.destroy();
        e.handle = {};
    }
    if (!finished) return;
    // Copied because the steps below can grow the vector and invalidate e.
    const uint32_t id = e.id;
    if (failed) {
        FailWaiters(id);
        return;
    }
    // Waiters go on in the same frame, as if the nested routine had been a plain call; one that
    // already ran this frame goes on in the next.
    for (size_t i = 0; i < routines.size(); ++i) {
        RoutineEntry& w = routines[i];
        if (w.handle && !w.running && !w.stopped && w.kind == WaitKind::Routine &&
            w.handle.promise().wait.routineId == id && w.frameResumed != Time::frameCount)
            Step(i);
    }
}

void Scene::FailWaiters(uint32_t id) {
    // Recorded first for waiters that are still running: the loop passes over them, and Step finds
    // the id once they suspend. That is the case when a nested routine throws in its first step.
    failedIds.insert(id);
    for (size_t i = 0; i < routines.size(); ++i) {
        RoutineEntry& w = routines[i];
        if (w.handle && !w.running && !w.stopped && w.kind == WaitKind::Routine &&
            w.handle.promise().wait.routineId == id) {
            EndRoutine(w);
            // Climbs the chain: if A awaits B and B awaits C, a throw in C ends B and then A, with
            // one log entry from C.
            FailWaiters(w.id);
        }
    }
}

bool Scene::RoutineFailed(uint32_t id) const {
    return failedIds.count(id) != 0;
}

void Scene::ResumeRoutines(WaitKind phase) {
    // Fixed before the loop, so routines started during this pass are not resumed by it.
    const size_t n = routines.size();
    if (n == 0) return;
    const bool special = phase == WaitKind::EndOfFrame || phase == WaitKind::FixedUpdate;
    if (phase == WaitKind::EndOfFrame) {
        if (!anyWaitsEndOfFrame) return;
        // Cleared before the pass, so a routine that waits for the end of frame again sets it anew
        // for the next one.
        anyWaitsEndOfFrame = false;
    } else if (phase == WaitKind::FixedUpdate) {
        if (!anyWaitsFixedUpdate) return;
        anyWaitsFixedUpdate = false;
    }
    const int64_t frame = Time::frameCount;
    const double now = gameClock + 1e-7, realNow = Time::unscaledTimeAsDouble + 1e-7;
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines[i];
        if (e.stopped || e.running) continue;
        bool ready = false;
        if (special) {
            // Goes by the phase alone, without a frame check, so a routine can resume in several
            // fixed steps of one frame.
            ready = e.kind == phase;
        } else {
            // Every wait but a nested routine's end lasts at least into the next frame.
            bool nextFrame = frame > e.frameSuspended;
            switch (e.kind) {
                case WaitKind::None:
                    ready = nextFrame;
                    break;
                case WaitKind::GameSeconds:
                    ready = nextFrame && now >= e.until;
                    break;
                case WaitKind::RealSeconds:
                    ready = nextFrame && realNow >= e.until;
                    break;
                case WaitKind::Condition: {
                    if (!nextFrame) break;
                    WaitState& w = e.handle.promise().wait;
                    bool value = false;
                    Call("routine condition", e.ownerPtr,
                         [&] { value = w.predicate && w.predicate(); });
                    // WaitUntil is ready on true, WaitWhile on false. A predicate that throws
                    // leaves the value false, so the first keeps waiting and the second ends.
                    ready = value != w.invert;
                    break;
                }
                case WaitKind::Routine:
                    // Picks up waiters that Step passed over because they had already run in the
                    // frame, and those whose nested routine was stopped.
                    ready = e.frameResumed != frame &&
                            !IsRoutineRunning(e.handle.promise().wait.routineId);
                    break;
                case WaitKind::EndOfFrame:
                case WaitKind::FixedUpdate:
                    break;
            }
        }
        if (ready && !e.stopped) Step(i);
    }
    // Dead entries are erased here, after the loop, so that indexes used by Step and FailWaiters
    // stay valid while routines run.
    if (finishedRoutines > 0 && !special) {
        finishedRoutines = 0;
        std::erase_if(routines,
                      [](const RoutineEntry& r) { return r.stopped && !r.running && !r.handle; });
    }
}

// ---- delayed calls ----

void Scene::Invoke(Component& target, std::string_view name, float delay, float repeatRate) {
    const InvokeTable* table = target.GetInvokeTable();
    // The entry keeps this pointer until it runs, so the component's table must outlive the
    // delayed call.
    const InvokeTable::Op* op = table ? table->Find(name) : nullptr;
    if (!op) {
        Log::Errorf("Invoke: {} has no operation \"{}\" to call", target.TypeName(), name);
        return;
    }
    // Time::timeAsDouble: inside a fixed step that step's time, like a wait started there.
    invokes.push_back({RefBase(&target), &target, std::string(name), op,
                       Time::timeAsDouble + std::max(0.0f, delay), repeatRate});
}

// Marks entries instead of erasing them, because an operation may cancel while RunInvokes is
// walking the list. An empty name cancels everything for the target.
void Scene::CancelInvoke(const Component& target, std::string_view name) {
    for (auto& e : invokes)
        if (e.ptr == &target && (name.empty() || e.name == name)) e.cancelled = true;
}

bool Scene::IsInvoking(const Component& target, std::string_view name) const {
    for (auto& e : invokes)
        if (!e.cancelled && e.ptr == &target && (name.empty() || e.name == name) &&
            e.target.GetObject())
            return true;
    return false;
}

void Scene::RunInvokes() {
    // Calls queued by an operation in this pass wait for the next one, even with no delay.
    const size_t n = invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes[i].cancelled || invokes[i].due > gameClock + 1e-7) continue;
        auto* c = static_cast<Component*>(invokes[i].target.GetObject());
        if (!c || c->destroying) {
            invokes[i].cancelled = true;
            continue;
        }
        const InvokeTable::Op* op = invokes[i].op;
        // Updated before the call, so an operation can still cancel its own repetition. Counting
        // from the due time avoids drift, and a late entry catches up by one call per frame: at a
        // rate of 0.1, frames of 0.25 still make one call each.
        if (invokes[i].repeat > 0)
            invokes[i].due += invokes[i].repeat;
        else
            invokes[i].cancelled = true;
        Call("Invoke", c, [&] { (*op)(*c); });
    }
    std::erase_if(invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

// ---- destruction ----

void Scene::ProcessDestroyQueue() {
    for (auto& d : delayedDestroy)
        if (d.at <= gameClock + 1e-7) {
            destroyQueue.push_back(d.target);
            // An emptied handle lets the erase below drop this entry together with those whose
            // target is already gone.
            d.target.Reset();
        }
    std::erase_if(delayedDestroy, [](const DelayedDestroy& d) { return !d.target.GetObject(); });

    // OnDestroy may queue more targets, so this repeats until none are left. A target queued twice
    // resolves to null the second time.
    while (!destroyQueue.empty()) {
        auto batch = std::move(destroyQueue);
        destroyQueue.clear();
        for (RefBase& r : batch) {
            Object* o = r.GetObject();
            if (!o) continue;
            if (auto* g = dynamic_cast<GameObject*>(o))
                DestroyNow(*g);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyComponentNow(*c);
        }
    }
}

void Scene::DestroyComponentNow(Component& c) {
    if (c.destroying) return;
    // Set first, so a nested call returns at once and Activate refuses the component from here on.
    c.destroying = true;
    Deactivate(c);
    StopAllRoutines(c);
    CancelInvoke(c, {});
    // A component that was not awoken gets no OnDestroy, as it had no Awake to undo.
    if (c.awoken) Call("OnDestroy", &c, [&] { c.OnDestroy(); });
    // The lists hold plain pointers, so the component must leave them before the erase below frees
    // it.
    Unlist(c);
    auto& list = c.owner->componentList;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void Scene::DestroyNow(GameObject& root) {
    if (root.destroying) return;
    std::vector<GameObject*> tree;
    auto collect = [&](auto& self, GameObject& g) -> void {
        tree.push_back(&g);
        for (Transform* c : g.transform().children) self(self, c->gameObject());
    };
    collect(collect, root);
    // The whole tree is marked before any callback runs, so Find by name and the tag searches no
    // longer return its objects.
    for (GameObject* g : tree) g->destroying = true;
    for (GameObject* g : tree)
        for (auto& c : g->componentList) {
            Deactivate(*c);
            StopAllRoutines(*c);
            CancelInvoke(*c, {});
        }
    // A separate pass, so all components of the tree are disabled before the first OnDestroy and
    // still in memory for the last. It goes by index because OnDestroy may add components.
    for (GameObject* g : tree)
        for (size_t i = 0; i < g->componentList.size(); ++i) {
            Component* c = g->componentList[i].get();
            c->destroying = true;
            if (c->awoken) Call("OnDestroy", c, [&] { c->OnDestroy(); });
        }
    // Components added during OnDestroy are caught here too.
    for (GameObject* g : tree)
        for (auto& c : g->componentList) {
            c->destroying = true;
            Unlist(*c);
        }
    // Just the root is unlinked; its descendants disappear along with their parents.
    if (Transform* p = root.transform().parent()) {
        auto& sib = p->children;
        sib.erase(std::find(sib.begin(), sib.end(), &root.transform()));
    } else {
        RemoveRoot(&root);
    }
    // Deepest first, so nothing still alive points at a freed parent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* g = *it;
        size_t slot = g->sceneSlot;
        // The last object fills the gap, which avoids shifting the rest: removing slot 3 of 10
        // moves the object from slot 9 to slot 3 and updates its sceneSlot. The pop then frees the
        // removed one.
        if (slot != objects.size() - 1) {
            std::swap(objects[slot], objects.back());
            objects[slot]->sceneSlot = slot;
        }
        objects.pop_back();
    }
}

void Scene::Unlist(Component& c) {
    for (int l = 0; l < 4; ++l)
        if (c.slots[l] >= 0) {
            // Leaves a hole, since erasing would shift entries under a loop in progress and
            // invalidate the slots of other components.
            lists[l][size_t(c.slots[l])] = {nullptr, false};
            c.slots[l] = -1;
            listHoles = true;
        }
}

void Scene::RefreshRunnable(Component& c) {
    // Must be called after a change to live or started, as the frame loops look at this cached
    // flag alone. List 0 is left out because its users test live.
    bool runnable = c.live && c.started && !c.destroying;
    for (int l = 1; l < 4; ++l)
        if (c.slots[l] >= 0) lists[l][size_t(c.slots[l])].runnable = runnable;
}

void Scene::CompactUpdateList() {
    if (!listHoles) return;
    listHoles = false;
    for (int l = 0; l < 4; ++l) {
        auto& list = lists[l];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r].component) continue;
            // Entries keep their relative order, and so their callback order: in A, hole, B the
            // slot of B changes from 2 to 1.
            list[w] = list[r];
            list[w].component->slots[l] = int(w);
            ++w;
        }
        list.resize(w);
    }
}

}  // namespace wm
