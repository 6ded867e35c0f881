#pragma once
// Private: the scene subsystem that owns and advances the tweens of one scene.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace wm {

class Rigidbody;

class TweenSystem final : public Subsystem {
public:
    explicit TweenSystem(Scene& scene);
    ~TweenSystem() override;

    // Before the physics, so that fixed-step tweens of kinematic bodies move in the same step.
    int Order() const override { return -200; }
    void OnFixedStep(float dt) override;
    void OnUpdate() override;

    enum class Property : uint8_t {
        Position,
        LocalPosition,
        LocalAxis,
        LocalEuler,
        LocalScale,
        Float,
        Vector,
        Sequence,
    };

    static constexpr uint32_t kNoChild = ~0u;
    static constexpr double kBeforeStart = -1;
    static constexpr double kNeverReached = -2;

    struct Item {
        double start;
        double span;
        uint32_t child;  // record index, or kNoChild for a callback
        std::function<void()> callback;
    };

    struct Record {
        uint32_t generation = 1;
        bool alive = false;
        bool killed = false;    // released at the end of the running pass
        bool started = false;   // start value read (a sequence: items sorted, locked)
        bool advanced = false;  // has moved at least once: no longer fit for a sequence
        bool playing = true;
        bool relative = false;
        bool hasFrom = false;
        bool hasLink = false;
        bool hasTarget = false;
        bool busy = false;  // inside its own pass: a kill with completion waits
        bool completeRequested = false;
        Property property = Property::Float;
        uint8_t axis = 0;
        Ease ease = Ease::OutQuad;
        LoopType loopType = LoopType::Restart;
        UpdateType update = UpdateType::Normal;
        LinkBehaviour linkBehaviour = LinkBehaviour::KillOnDestroy;
        int loops = 1;
        float easeParam = Easing::kDefault;
        float easePeriod = Easing::kDefault;
        double duration = 0;
        double invDuration = 0;  // set at the start
        double delay = 0;
        double elapsed = 0;                  // delay included
        int64_t loop = 0;                    // current loop
        double playhead = kBeforeStart;      // sequence position in its current loop
        double lastApplied = kNeverReached;  // inside a sequence: its time when last placed
        int bornFrame = 0;
        uint64_t bornFixed = 0;
        uint32_t parent = 0;  // enclosing sequence; 0 for none
        Vector3 from{0}, to{0}, change{0};
        RefBase target;        // what is changed; none for a plain value
        RefBase targetObject;  // the target's GameObject, for Kill(object)
        RefBase link;
        RefBase body;  // the target's rigid body, found at the start of a fixed-step tween
        EaseFunction customEase;
        std::function<float()> getFloat;
        std::function<void(float)> setFloat;
        std::function<Vector3()> getVector;
        std::function<void(const Vector3&)> setVector;
        std::function<void()> onComplete;
        std::vector<Item> items;
        double lastStart = 0;  // where Join puts the next item
    };

    static TweenSystem* Find(uint32_t serial);
    static TweenSystem* ForScene(Scene* scene);

    Record* Resolve(const Tween& t);
    Tween Create(Property property, const Object* target);
    Tween HandleOf(uint32_t index) const;
    uint32_t serialNumber() const { return serial; }

    void Kill(uint32_t index, bool complete);
    void SetUpdate(Record& r, UpdateType type) {
        r.update = type;
        needsRetype = true;
    }
    int KillMatching(const Object* target, bool complete);
    int ActiveCount() const;
    /// Puts `item` (a fresh tween or a callback) into an unstarted sequence; false with an error
    /// when either cannot take part.
    bool AddItem(uint32_t sequence, double start, uint32_t child, std::function<void()> callback,
                 bool join);
    bool Editable(uint32_t sequence, const char* what);

    Record& RecordOf(const Tween& t) { return At(t.index); }
    Record& At(uint32_t index) { return (*chunks[index >> kChunkShift])[index & kChunkMask]; }

private:
    static constexpr uint32_t kChunkShift = 6;
    static constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;
    using Chunk = std::array<Record, 1u << kChunkShift>;

    enum class Status { Running, Finished, Lost, Killed };
    struct Context {
        uint32_t root;
        bool fixed;
        bool silent = false;  // an enclosing playhead moves back: no callbacks
    };

    void Tick(UpdateType type, double dt);
    Status Seek(uint32_t index, double time, const Context& ctx);
    /// `local`: time into the loop when known exactly (else taken from the fraction).
    Status SeekLoop(uint32_t index, int64_t loop, double fraction, const Context& ctx,
                    double local = -1);
    Status SeekValue(Record& r, int64_t loop, double fraction, const Context& ctx);
    Status SeekSequence(uint32_t index, int64_t loop, double fraction, const Context& ctx,
                        double local);
    Status MovePlayhead(uint32_t index, double to, const Context& ctx);
    /// Puts a tween inside a sequence back to before its start (its start value).
    Status Rewind(uint32_t index, const Context& ctx);
    bool StartValue(Record& r, const Context& ctx);
    bool Apply(Record& r, const Vector3& value, const Context& ctx);
    double Span(const Record& r) const;
    double EaseAt(const Record& r, double p) const;
    void Finish(uint32_t index);
    void RequestRelease(uint32_t index);
    void Release(uint32_t index);
    void Compact();
    void BeginPass() { ++depth; }
    void EndPass();
    bool RootKilled(const Context& ctx) { return At(ctx.root).killed; }

    uint32_t serial;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<uint32_t> freeList;
    struct Entry {
        uint32_t index, generation;
        UpdateType update;  // copied so that each clock's pass skips the others' records unread
    };
    std::vector<Entry> active;  // records in creation order; nested and dead ones dropped later
    bool needsCompact = false;
    bool needsRetype = false;
    std::vector<uint32_t> pendingRelease;
    int depth = 0;
    uint64_t fixedTicks = 0;
    double lastFixedTime = -1;
};

}  // namespace wm
