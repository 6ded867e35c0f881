/*
 * Advances a scene's tweens and sequences from pooled records. Each clock calls Tick, which adds
 * time to the running records and lets Seek turn it into a loop and a fraction; from there a value
 * is applied, or a sequence moves its playhead and seeks its children the same way. The returned
 * status tells Tick to go on, finish or kill. User functions may create or kill tweens in the
 * middle of this, so releases wait until the outermost pass ends, and a generation raised at
 * release makes old handles fail.
 */
#include "engine/tween/tween_system.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"

namespace wm {
namespace {

// Handles store a serial and are matched against this list, so one that outlives its scene finds
// nothing instead of following a dangling pointer.
std::vector<TweenSystem*>& LiveSystems() {
    static std::vector<TweenSystem*> live;
    return live;
}
uint32_t nextSerial = 1;

// Keeps an exception from user code out of the pass loops, whose EndPass would otherwise be
// skipped. Results the callable was to set keep their earlier value, which is why callers begin
// with Status::Lost.
template <class F>
void Protected(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Exception(e.what(), where);
    } catch (...) {
        Log::Exception("unknown exception", where);
    }
}

// For these the makers pass a Transform as target, which the static_casts in StartValue and Apply
// rely on.
bool IsTransformProperty(TweenSystem::Property p) {
    using P = TweenSystem::Property;
    return p == P::Position || p == P::LocalPosition || p == P::LocalAxis || p == P::LocalEuler ||
           p == P::LocalScale;
}

}  // namespace

TweenSystem::TweenSystem(Scene&) : serial(nextSerial++) {
    LiveSystems().push_back(this);
    // Index 0 stays unused so that a zero parent means none.
    chunks.push_back(std::make_unique<Chunk>());
    for (uint32_t i = kChunkMask; i >= 1; --i) freeList.push_back(i);
    active.reserve(64);
    pendingRelease.reserve(64);
}

TweenSystem::~TweenSystem() {
    auto& live = LiveSystems();
    live.erase(std::find(live.begin(), live.end(), this));
}

TweenSystem* TweenSystem::Find(uint32_t serial) {
    if (serial == 0) return nullptr;
    for (TweenSystem* s : LiveSystems())
        if (s->serial == serial) return s;
    return nullptr;
}

TweenSystem* TweenSystem::ForScene(Scene* scene) {
    if (!scene) {
        Log::Error("Tween: there is no scene to run it in");
        return nullptr;
    }
    return &scene->GetSubsystem<TweenSystem>();
}

// The index is range-checked before At is called. `killed` is tested besides `alive` because a
// finished record stays alive until the pass ends, yet its handle must already read as inactive.
TweenSystem::Record* TweenSystem::Resolve(const Tween& t) {
    if (t.system != serial || t.index == 0 || t.index >= chunks.size() << kChunkShift)
        return nullptr;
    Record& r = At(t.index);
    if (r.generation != t.generation || !r.alive || r.killed) return nullptr;
    // Dead by its target or link already, though only the next pass releases it.
    if (r.hasTarget && !r.target.GetObject()) return nullptr;
    if (r.hasLink) {
        auto* g = static_cast<GameObject*>(r.link.GetObject());
        if (!g || (r.linkBehaviour == LinkBehaviour::KillOnDisable && !g->activeInHierarchy())) {
            // Seen dead is dead: re-enabling the object before the next pass must not revive it.
            if (!r.parent) Kill(t.index, false);
            return nullptr;
        }
    }
    return &r;
}

Tween TweenSystem::HandleOf(uint32_t index) const {
    const Record& r = const_cast<TweenSystem*>(this)->At(index);
    return Tween(serial, index, r.generation);
}

Tween TweenSystem::Create(Property property, const Object* target) {
    // Growing adds a chunk and moves no existing record, so Record references held by a running
    // Tick stay valid when a callback creates tweens.
    if (freeList.empty()) {
        uint32_t base = uint32_t(chunks.size()) << kChunkShift;
        chunks.push_back(std::make_unique<Chunk>());
        for (uint32_t i = kChunkMask + 1; i-- > 0;) freeList.push_back(base + i);
    }
    uint32_t index = freeList.back();
    freeList.pop_back();
    Record& r = At(index);
    // The generation survives the reset; starting again from the default could make an old handle
    // match the new tween.
    uint32_t generation = r.generation;
    std::vector<Item> items = std::move(r.items);  // keeps its capacity for the next sequence
    items.clear();
    r = Record{};
    r.generation = generation;
    r.items = std::move(items);
    r.alive = true;
    r.property = property;
    r.ease = Tweens::defaultEase;
    if (property == Property::Sequence) r.ease = Ease::Linear;
    r.bornFrame = Time::frameCount;
    // Made inside a fixed step that this system has not advanced yet: wait for the next one.
    r.bornFixed =
        fixedTicks + (Time::inFixedTimeStep && double(Time::fixedTime) != lastFixedTime ? 1 : 0);
    // `targetObject` is the game object behind a component, so that KillMatching on a game object
    // also finds tweens of its components.
    if (target) {
        r.hasTarget = true;
        r.target = RefBase(target);
        if (auto* c = dynamic_cast<const Component*>(target))
            r.targetObject = RefBase(&c->gameObject());
        else
            r.targetObject = r.target;
    }
    active.push_back({index, generation, r.update});
    return Tween(serial, index, generation);
}

// ---- advancing ----

void TweenSystem::OnFixedStep(float dt) {
    ++fixedTicks;
    lastFixedTime = double(Time::fixedTime);
    Tick(UpdateType::Fixed, dt);
}

void TweenSystem::OnUpdate() {
    Tick(UpdateType::Normal, double(Time::deltaTime));
    Tick(UpdateType::Unscaled, double(Time::unscaledDeltaTime));
}

void TweenSystem::Tick(UpdateType type, double dt) {
    // Entries hold a copy of the clock so that tweens of other clocks are skipped without reading
    // their record; the copies are refreshed here after a change.
    if (needsRetype) {
        needsRetype = false;
        for (Entry& e : active) e.update = At(e.index).update;
    }
    BeginPass();
    // The count is fixed up front and the entry copied, because callbacks can append to `active`,
    // which may move its storage.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        const Entry e = active[i];
        if (e.update != type) continue;
        Record& r = At(e.index);
        if (r.generation != e.generation || !r.alive || r.killed || r.parent || r.update != type)
            continue;
        // With fixedTicks at 10, a tween made in a step not yet advanced gets bornFixed 11, is
        // skipped at 11 and moves at 12. Made outside a fixed step it gets 10 and moves at 11.
        if (type == UpdateType::Fixed ? r.bornFixed >= fixedTicks : r.bornFrame >= Time::frameCount)
            continue;
        // Links are checked before `playing`, so a paused tween still dies with its object.
        // PauseOnDisable adds no time, so the tween resumes where it stopped.
        if (r.hasLink) {
            auto* g = static_cast<GameObject*>(r.link.GetObject());
            if (!g) {
                Kill(e.index, false);
                continue;
            }
            if (!g->activeInHierarchy()) {
                if (r.linkBehaviour == LinkBehaviour::KillOnDisable) {
                    Kill(e.index, false);
                    continue;
                }
                if (r.linkBehaviour == LinkBehaviour::PauseOnDisable) continue;
            }
        }
        if (!r.playing) continue;
        r.elapsed += dt;
        // Set even while the delay runs: from now on the tween is no longer fresh, and AddItem and
        // Editable refuse it.
        r.advanced = true;
        Context ctx{e.index, type == UpdateType::Fixed};
        Status s = Status::Lost;
        // While busy, a completing Kill from inside a setter or callback is just noted, since it
        // would start a second seek within this one. It is carried out below.
        r.busy = true;
        Protected("at Tween (getter, setter or ease)", [&] { s = Seek(e.index, r.elapsed, ctx); });
        r.busy = false;
        if (r.killed) continue;
        if (s == Status::Lost)
            Kill(e.index, false);
        else if (s == Status::Finished)
            Finish(e.index);
        else if (r.completeRequested)
            Kill(e.index, true);
    }
    EndPass();
}

// Delay 0.5, duration 2, 3 loops: time 4 gives t = 3.5, loop 1, local 1.5 and fraction 0.75. From
// 6.5 on, the last loop is applied at fraction 1 and the tween finishes.
TweenSystem::Status TweenSystem::Seek(uint32_t index, double time, const Context& ctx) {
    Record& r = At(index);
    if (time < r.delay) {
        // Only a sequence rewinding past a nested tween's delay gets here after its start.
        if (r.started) return SeekLoop(index, 0, 0, ctx);
        return Status::Running;
    }
    double t = time - r.delay;
    double d = r.duration;
    if (!r.started) r.invDuration = d > 0 ? 1 / d : 0;
    if (d <= 0) {
        Status s = SeekLoop(index, 0, 1, ctx);
        return s == Status::Running ? Status::Finished : s;
    }
    // A late step lands exactly on the end of the last loop; the division below would give a loop
    // one too many.
    if (r.loops > 0 && t >= d * r.loops) {
        Status s = SeekLoop(index, r.loops - 1, 1, ctx);
        return s == Status::Running ? Status::Finished : s;
    }
    auto loop = int64_t(t * r.invDuration);  // t >= 0: truncation is the floor
    // Rounding in invDuration can put `loop` one off near a boundary, so the remainder is clamped
    // to the loop.
    double local = std::clamp(t - double(loop) * d, 0.0, d);
    return SeekLoop(index, loop, std::min(local * r.invDuration, 1.0), ctx, local);
}

TweenSystem::Status TweenSystem::SeekLoop(uint32_t index, int64_t loop, double f,
                                          const Context& ctx, double local) {
    Record& r = At(index);
    if (r.property == Property::Sequence) return SeekSequence(index, loop, f, ctx, local);
    return SeekValue(r, loop, f, ctx);
}

double TweenSystem::EaseAt(const Record& r, double p) const {
    if (r.customEase) return r.customEase(float(p));
    // Kept in double: a long sequence's playhead should not pick up float noise.
    if (r.ease == Ease::Linear) return p;
    return Easing::Evaluate(r.ease, float(p), r.easeParam, r.easePeriod);
}

// Computes from `from` and `change` alone, with no running sum, so times can be sought in either
// direction. A yoyo's odd loop at f = 0.25 reads the curve at 0.75; an incremental tween from 0 to
// 10 starts loop 2 at 20.
TweenSystem::Status TweenSystem::SeekValue(Record& r, int64_t loop, double f, const Context& ctx) {
    if (!r.started && !StartValue(r, ctx)) return Status::Lost;
    r.loop = loop;
    bool forward = !(r.loopType == LoopType::Yoyo && (loop & 1));
    double e = EaseAt(r, forward ? f : 1 - f);
    Vector3 base = r.from;
    if (r.loopType == LoopType::Incremental) base += r.change * float(loop);
    return Apply(r, base + r.change * float(e), ctx) ? Status::Running : Status::Lost;
}

bool TweenSystem::StartValue(Record& r, const Context& ctx) {
    Object* target = r.hasTarget ? r.target.GetObject() : nullptr;
    if (r.hasTarget && !target) return false;
    Vector3 current{0};
    if (IsTransformProperty(r.property)) {
        auto& tr = *static_cast<Transform*>(target);
        switch (r.property) {
            case Property::Position:
                current = tr.position();
                break;
            case Property::LocalPosition:
                current = tr.localPosition();
                break;
            case Property::LocalAxis:
                current = Vector3(tr.localPosition()[r.axis], 0, 0);
                break;
            case Property::LocalEuler:
                current = tr.localEulerAngles();
                break;
            default:
                current = tr.localScale();
                break;
        }
        if (ctx.fixed && r.property != Property::LocalScale)
            r.body = RefBase(tr.gameObject().GetComponent<Rigidbody>());
    } else if (r.property == Property::Float && r.getFloat && !r.hasFrom) {
        current = Vector3(r.getFloat(), 0, 0);
    } else if (r.property == Property::Vector && r.getVector && !r.hasFrom) {
        current = r.getVector();
    }
    // Runs once, guarded by `started`. A start of 3 with a relative end of 2 gives `to` = 5 and
    // `change` = 2; adding again on a later step would push the end further.
    if (!r.hasFrom) r.from = current;
    if (r.relative) r.to += r.from;
    r.change = r.to - r.from;
    r.started = true;
    return true;
}

bool TweenSystem::Apply(Record& r, const Vector3& v, const Context& ctx) {
    Object* target = r.hasTarget ? r.target.GetObject() : nullptr;
    if (r.hasTarget && !target) return false;
    if (!IsTransformProperty(r.property)) {
        if (r.property == Property::Float) {
            if (r.setFloat) r.setFloat(v.x);
        } else if (r.setVector) {
            r.setVector(v);
        }
        return true;
    }
    auto& tr = *static_cast<Transform*>(target);
    Rigidbody* body = ctx.fixed ? static_cast<Rigidbody*>(r.body.GetObject()) : nullptr;
    // A body that is not kinematic is bypassed and the transform written directly. The test is
    // repeated per step, so switching isKinematic takes effect on the next one.
    if (body && !body->isKinematic) body = nullptr;
    const Transform* parent = tr.parent();
    switch (r.property) {
        case Property::Position:
            body ? body->MovePosition(v) : tr.SetPosition(v);
            break;
        case Property::LocalPosition:
        case Property::LocalAxis: {
            Vector3 local = v;
            // The other two axes are read fresh, so separate tweens on x and y of one transform do
            // not overwrite each other.
            if (r.property == Property::LocalAxis) {
                local = tr.localPosition();
                local[r.axis] = v.x;
            }
            if (body)
                body->MovePosition(parent ? parent->TransformPoint(local) : local);
            else
                tr.SetLocalPosition(local);
            break;
        }
        case Property::LocalEuler:
            if (body)
                body->MoveRotation((parent ? parent->rotation() : Quat::identity) * Quat::Euler(v));
            else
                tr.SetLocalEulerAngles(v);
            break;
        default:
            tr.SetLocalScale(v);
            break;
    }
    return true;
}

// The delay counts once: 0.5 plus 2 s times 3 loops is 6.5. An endless count of -1 is taken as one
// loop.
double TweenSystem::Span(const Record& r) const {
    return r.delay + std::max(0.0, r.duration) * std::max(1, r.loops);
}

TweenSystem::Status TweenSystem::SeekSequence(uint32_t index, int64_t loop, double f,
                                              const Context& ctx, double local) {
    Record& r = At(index);
    if (!r.started) {
        // Stable by start time; an insertion sort needs no buffer.
        for (size_t i = 1; i < r.items.size(); ++i)
            for (size_t j = i; j > 0 && r.items[j - 1].start > r.items[j].start; --j)
                std::swap(r.items[j - 1], r.items[j]);
        r.started = true;
        // Starting at kBeforeStart and not at 0 lets a callback placed at 0 be passed by the first
        // move.
        r.playhead = kBeforeStart;
        r.loop = 0;
    }
    const double d = std::max(0.0, r.duration);
    auto forward = [&](int64_t l) { return !(r.loopType == LoopType::Yoyo && (l & 1)); };
    Context silent = ctx;
    silent.silent = true;
    // When a linear 2 s restart loop steps from 1.9 to 2.1, the playhead goes to 2 with callbacks,
    // silently back before the start, then to 0.1 below. A yoyo stays at 2 and then runs back to
    // 1.9.
    if (loop > r.loop) {
        // End the current leg, then go to where the new one begins. Legs skipped whole in one
        // step (shorter than a step) are not played through.
        Status s = MovePlayhead(index, forward(r.loop) ? d * EaseAt(r, 1) : d * EaseAt(r, 0), ctx);
        if (s == Status::Killed) return s;
        r.loop = loop;
        s = forward(loop) ? MovePlayhead(index, kBeforeStart, silent)
                          : (r.playhead < d ? MovePlayhead(index, d, silent) : Status::Running);
        if (s == Status::Killed) return s;
    } else if (loop < r.loop) {
        // Played back by an enclosing sequence: into the end of the earlier leg, quietly.
        r.loop = loop;
        double entry = forward(loop) ? d : 0;
        if (r.playhead != entry && MovePlayhead(index, entry, silent) == Status::Killed)
            return Status::Killed;
    }
    if (local < 0) local = f * d;
    // Linear sequences place the playhead by time itself, which keeps it exact.
    bool linear = r.ease == Ease::Linear && !r.customEase;
    // On a leg played backwards, local time 0.5 of a 2 s sequence puts the playhead at 1.5. An
    // eased sequence bends this position, and the children follow it.
    double to =
        linear ? (forward(loop) ? local : d - local) : d * EaseAt(r, forward(loop) ? f : 1 - f);
    return MovePlayhead(index, to, ctx);
}

// Puts a child back to its first value, or a nested sequence before its start. `lastApplied` stops
// a repeat and makes the next forward move seek the child again.
TweenSystem::Status TweenSystem::Rewind(uint32_t index, const Context& ctx) {
    Record& c = At(index);
    if (c.lastApplied == kBeforeStart) return Status::Running;
    c.lastApplied = kBeforeStart;
    if (c.property != Property::Sequence) {
        if (c.started) SeekValue(c, 0, 0, ctx);  // a lost target just stays lost
        return Status::Running;
    }
    Status s = MovePlayhead(index, kBeforeStart, ctx);
    c.loop = 0;
    return s;
}

TweenSystem::Status TweenSystem::MovePlayhead(uint32_t index, double to, const Context& ctx) {
    Record& r = At(index);
    const double p = r.playhead;
    if (to == p) return Status::Running;
    // Set first: a callback that completes the sequence continues from here.
    r.playhead = to;
    if (to > p) {
        for (size_t k = 0; k < r.items.size(); ++k) {
            Item& it = r.items[k];
            if (it.child == kNoChild) {
                if (!ctx.silent && p < it.start && it.start <= to) {
                    Protected("at Tween.Sequence callback", it.callback);
                    if (RootKilled(ctx)) return Status::Killed;
                }
                continue;
            }
            if (to < it.start) continue;
            Record& c = At(it.child);
            double local = std::min(to - it.start, it.span);
            // A child already at this time is left alone; applying a finished one again would
            // overwrite what another tween has since set.
            if (local != c.lastApplied) {
                c.lastApplied = local;
                if (Seek(it.child, local, ctx) == Status::Killed) return Status::Killed;
            }
            double end = it.start + it.span;
            if (!ctx.silent && p < end && end <= to && c.onComplete) {
                Protected("at Tween.OnComplete", c.onComplete);
                if (RootKilled(ctx)) return Status::Killed;
            }
        }
    } else {
        Context silent = ctx;
        silent.silent = true;
        for (size_t k = r.items.size(); k-- > 0;) {
            Item& it = r.items[k];
            if (it.child == kNoChild) continue;
            Record& c = At(it.child);
            // Children the playhead has not reached have read no start value here, so there is
            // nothing to restore.
            if (c.lastApplied == kNeverReached) continue;
            Status s;
            if (to < it.start) {
                s = Rewind(it.child, silent);
            } else {
                double local = std::min(to - it.start, it.span);
                if (local == c.lastApplied) continue;
                c.lastApplied = local;
                s = Seek(it.child, local, silent);
            }
            if (s == Status::Killed) return s;
        }
    }
    return RootKilled(ctx) ? Status::Killed : Status::Running;
}

// ---- ending ----

void TweenSystem::Finish(uint32_t index) {
    Record& r = At(index);
    // Marked before the callback runs, so that inside it the handle reads as inactive and a Kill
    // does nothing.
    r.killed = true;
    std::function<void()> callback = std::move(r.onComplete);
    r.onComplete = nullptr;
    BeginPass();
    RequestRelease(index);
    if (callback) Protected("at Tween.OnComplete", callback);
    EndPass();
}

void TweenSystem::Kill(uint32_t index, bool complete) {
    Record& r = At(index);
    if (!r.alive || r.killed) return;
    if (r.parent) {
        Log::Error("Tween: a tween inside a sequence is driven by the sequence; kill the sequence");
        return;
    }
    if (!complete) {
        r.killed = true;
        RequestRelease(index);
        return;
    }
    if (r.busy) {
        r.completeRequested = true;  // its own pass is running; ends when that pass returns
        return;
    }
    BeginPass();
    Context ctx{index, r.update == UpdateType::Fixed};
    // The final loop decides the end: a yoyo of 2 loops finishes at its start value, one of 3 at
    // its end value. An endless tween ends with the loop it is in.
    int64_t loop = r.loops > 0 ? r.loops - 1 : std::max<int64_t>(r.loop, 0);
    if (r.duration <= 0) loop = 0;
    Status s = Status::Lost;
    r.busy = true;
    Protected("at Tween (getter, setter or ease)", [&] { s = SeekLoop(index, loop, 1, ctx); });
    r.busy = false;
    if (!r.killed) {
        if (s == Status::Lost) {
            r.killed = true;
            RequestRelease(index);
        } else {
            Finish(index);
        }
    }
    EndPass();
}

int TweenSystem::KillMatching(const Object* target, bool complete) {
    RefBase ref(target);
    int killed = 0;
    BeginPass();
    // A null target matches any tween not inside a sequence. Tweens created by completion
    // callbacks lie past `n` and survive.
    for (size_t i = 0, n = active.size(); i < n; ++i) {
        const Entry e = active[i];
        Record& r = At(e.index);
        if (r.generation != e.generation || !r.alive || r.killed || r.parent) continue;
        if (target && !(r.target == ref || r.targetObject == ref || (r.hasLink && r.link == ref)))
            continue;
        Kill(e.index, complete);
        ++killed;
    }
    EndPass();
    return killed;
}

int TweenSystem::ActiveCount() const {
    int n = 0;
    for (const Entry& e : active) {
        const Record& r = const_cast<TweenSystem*>(this)->At(e.index);
        n += r.generation == e.generation && r.alive && !r.killed && !r.parent;
    }
    return n;
}

// Inside a pass a record may still be in use further up the stack, so its slot is queued and not
// yet reused.
void TweenSystem::RequestRelease(uint32_t index) {
    if (depth > 0)
        pendingRelease.push_back(index);
    else
        Release(index);
}

void TweenSystem::Release(uint32_t index) {
    Record& r = At(index);
    // Guards against a second request, which would put the slot on the free list twice.
    if (!r.alive) return;
    for (Item& it : r.items)
        if (it.child != kNoChild) Release(it.child);
    r.items.clear();
    r.alive = false;
    r.killed = false;
    ++r.generation;
    r.customEase = nullptr;
    r.getFloat = nullptr;
    r.setFloat = nullptr;
    r.getVector = nullptr;
    r.setVector = nullptr;
    r.onComplete = nullptr;
    freeList.push_back(index);
    needsCompact = true;
}

void TweenSystem::EndPass() {
    if (--depth > 0) return;
    // Index loop: a release never adds to the list, but keep it safe against that.
    for (size_t i = 0; i < pendingRelease.size(); ++i) Release(pendingRelease[i]);
    pendingRelease.clear();
    if (needsCompact) Compact();
}

void TweenSystem::Compact() {
    needsCompact = false;
    std::erase_if(active, [this](const Entry& e) {
        const Record& r = At(e.index);
        return r.generation != e.generation || !r.alive || r.parent;
    });
}

bool TweenSystem::Editable(uint32_t sequence, const char* what) {
    Record& s = At(sequence);
    if (s.property != Property::Sequence) return false;
    if (s.started || s.advanced || s.parent) {
        Log::Errorf(
            "Tween: {} refused; a sequence is built before it first moves and not once "
            "it is inside another",
            what);
        return false;
    }
    return true;
}

// A refusal leaves both records unchanged. Since a sequence with a parent is not editable, two
// sequences cannot end up containing each other.
bool TweenSystem::AddItem(uint32_t sequence, double start, uint32_t child,
                          std::function<void()> callback, bool join) {
    if (!Editable(sequence, join ? "Join" : "adding to a sequence")) return false;
    Record& s = At(sequence);
    double span = 0;
    if (child != kNoChild) {
        Record& c = At(child);
        if (child == sequence || c.parent || c.advanced || c.started) {
            Log::Error(
                "Tween: only a fresh tween (not yet moved, in no sequence) can join a "
                "sequence");
            return false;
        }
        if (c.loops < 0) {
            Log::Error("Tween: an endless tween inside a sequence plays once");
            c.loops = 1;
        }
        c.parent = sequence;
        needsCompact = true;
        span = Span(c);
    }
    start = std::max(0.0, start);
    s.items.push_back(Item{start, span, child, std::move(callback)});
    s.lastStart = start;
    // An insert does not shorten the sequence: with length 3, an item at 2 lasting 2 gives 4,
    // while one at 0.5 lasting 1 keeps 3.
    s.duration = std::max(s.duration, start + span);
    return true;
}

}  // namespace wm
