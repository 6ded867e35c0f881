#pragma once
// The scene: owns every GameObject, runs the frame, the routines and the delayed calls.
//
// One frame: input; fixed steps (FixedUpdate, physics, contacts) while the scaled accumulator
// holds a step; Update; routines and delayed calls; LateUpdate; render; end-of-frame routines;
// destruction of what was destroyed during the frame.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace wm {

class Scene;

/// An engine facility that takes part in the frame (physics, renderer, audio, input).
/// Created on first use by `Scene::GetSubsystem<T>()`, destroyed with the scene after its objects.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void OnInput() {}              // step 1
    virtual void OnFixedStep(float dt) {}  // step 2, after every FixedUpdate of the step
    virtual void OnUpdate() {}             // step 3, after the components' Update
    virtual void OnRender() {}             // step 6
    virtual void OnEndOfFrame() {}         // after destruction
    /// Lower runs first within a step.
    virtual int Order() const { return 0; }
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The scene being played (the last one made that still exists).
    static Scene* Current();

    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    /// Completes at the end of the frame, or at the first frame end after `delay` game seconds.
    void Destroy(Object* target, float delay = 0);
    const std::vector<GameObject*>& GetRootGameObjects() const { return roots; }
    /// First active object with this name, or a path "a/b/c" from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    GameObject* FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (GameObject* r : roots)
            if (T* c = r->GetComponentInChildren<T>(includeInactive)) return c;
        return nullptr;
    }
    size_t objectCount() const { return objects.size(); }

    /// Runs one frame of `realDelta` seconds. Delivers first the log lines that other threads
    /// wrote since the last frame.
    void Frame(double realDelta);
    /// round(seconds / dt) frames, each `dt` long.
    void Run(double seconds, double dt);

    template <class T>
    T& GetSubsystem() {
        auto it = subsystems.find(std::type_index(typeid(T)));
        if (it != subsystems.end()) return static_cast<T&>(*it->second);
        auto s = std::make_unique<T>(*this);
        T& ref = *s;
        AddSubsystem(std::type_index(typeid(T)), std::move(s));
        return ref;
    }
    template <class T>
    T* FindSubsystem() const {
        auto it = subsystems.find(std::type_index(typeid(T)));
        return it == subsystems.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// While alive, Awake/OnEnable of new components wait; they run in creation order when the
    /// outermost scope closes. Templates build under one so every field is set first.
    class ConstructionScope {
    public:
        explicit ConstructionScope(Scene& s);
        ~ConstructionScope();
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

    private:
        Scene& scene;
    };

    // Routines and delayed calls (Component forwards here).
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines(const Component& owner);
    bool IsRoutineRunning(uint32_t id) const;
    /// Ended by an exception, its own or one of a routine it awaited, during this frame.
    bool RoutineFailed(uint32_t id) const;
    void Invoke(Component& target, std::string_view name, float delay, float repeatRate);
    void CancelInvoke(const Component& target, std::string_view name);      // empty: all
    bool IsInvoking(const Component& target, std::string_view name) const;  // empty: any
    size_t runningRoutineCount() const;

    /// Runs `f`, catching and logging anything it throws as an exception with `where` as trace.
    static void Guard(const char* where, const Component* c, const std::function<void()>& f);

    // Lifecycle plumbing used by GameObject and Component.
    void OnComponentAdded(Component& c);
    void Activate(Component& c);    // Awake if needed, OnEnable if enabled
    void Deactivate(Component& c);  // OnDisable if live
    void DispatchApplicationFocus(bool focus);
    void DispatchApplicationPause(bool pause);
    void DispatchApplicationQuit();

    /// Runs the components' pending Start calls (also done by Frame).
    void RunPendingStarts();
    /// One fixed step: FixedUpdate of every component, then the subsystems' physics.
    void FixedStep();

private:
    friend class GameObject;
    friend class Transform;
    struct RoutineEntry {
        Routine::Handle handle;
        uint32_t id;
        WaitKind kind =
            WaitKind::None;  // copied from the promise so the per-frame scan stays local
        bool running = false;
        bool stopped = false;
        int64_t frameSuspended = 0;
        int64_t frameResumed = -1;
        double until = 0;
        RefBase owner;
        Component* ownerPtr;
    };
    struct InvokeEntry;
    struct DelayedDestroy {
        RefBase target;
        double at;
    };

    void AddSubsystem(std::type_index type, std::unique_ptr<Subsystem> s);
    void ResumeRoutines(WaitKind phase);
    void Step(size_t index);
    void EndRoutine(RoutineEntry& e);
    void FailWaiters(uint32_t id);
    void RunInvokes();
    void ProcessDestroyQueue();
    void DestroyNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void CompactUpdateList();
    void Unlist(Component& c);
    void RefreshRunnable(Component& c);
    void RemoveRoot(GameObject* go);

    std::vector<std::unique_ptr<GameObject>>
        objects;  // flat ownership; hierarchy lives in Transform
    std::vector<GameObject*> roots;
    struct ListEntry {
        Component* component;  // null where removed
        bool runnable;         // live and started: the per-frame loops read only the list
    };
    std::vector<ListEntry> lists[4];  // all, fixed, update, late; creation order
    bool listHoles = false;
    std::vector<RefBase> pendingStart;  // refs: a queued component may be destroyed first
    std::vector<RefBase> pendingActivation;
    int constructionDepth = 0;
    std::vector<RefBase> destroyQueue;
    std::vector<DelayedDestroy> delayedDestroy;
    std::unordered_map<std::type_index, std::unique_ptr<Subsystem>> subsystems;
    std::vector<Subsystem*> orderedSubsystems;
    // By index: a routine started inside a step may grow the vector.
    std::vector<RoutineEntry> routines;
    bool anyWaitsEndOfFrame = false;
    bool anyWaitsFixedUpdate = false;
    std::unordered_set<uint32_t> runningIds;
    std::unordered_set<uint32_t> failedIds;  // this frame's; a waiter on one ends too
    size_t finishedRoutines = 0;
    uint32_t nextRoutineId = 1;
    std::vector<InvokeEntry> invokes;
    Scene* previousCurrent = nullptr;
    bool tearingDown = false;
};

/// Destroys through the object's scene.
void Destroy(Object* target, float delay = 0);

}  // namespace wm
