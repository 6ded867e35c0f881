/*
 * Turns calls on small copyable handles into changes on pooled records held by a scene's
 * TweenSystem. A handle carries a system serial, an index and a generation, and a call on it does
 * nothing once these no longer match a live record. Makers create a record, store its end value
 * and duration and return the handle; the start value is left for the system to read on the first
 * step. Sequence methods work out start times on a timeline and hand them over with the child's
 * index.
 */
#include "engine/tween/tween.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/tween/tween_system.h"

namespace wm {
namespace {

using Record = TweenSystem::Record;
using Property = TweenSystem::Property;

struct Resolved {
    TweenSystem* system = nullptr;
    Record* record = nullptr;
    explicit operator bool() const { return record != nullptr; }
};

// Goes from serial to live system to record. Resolve may kill a tween whose KillOnDisable link is
// inactive, so even a query made through here can end a tween.
Resolved Lookup(const Tween& t, uint32_t system) {
    Resolved r;
    r.system = TweenSystem::Find(system);
    if (r.system) r.record = r.system->Resolve(t);
    return r;
}

// Timing and control belong to the sequence once a tween is inside one.
bool Controllable(const Record& r, const char* what) {
    if (!r.parent) return true;
    Log::Errorf("Tween: {} on a tween inside a sequence is refused; the sequence drives it", what);
    return false;
}

// A std::max(0.0f, v) in the callers would let positive infinity through, and the end of an
// infinite delay or duration is not reached, so the value is replaced first.
float Finite(float v, const char* what) {
    if (std::isfinite(v)) return v;
    Log::Errorf("Tween: {} is not a finite number; 0 used", what);
    return 0;
}

Tween MakeTransformTween(Transform& target, Property property, const Vector3& to, float duration,
                         uint8_t axis = 0) {
    TweenSystem* system = TweenSystem::ForScene(&target.scene());
    if (!system) return {};
    Tween t = system->Create(property, &target);
    Record& r = system->RecordOf(t);
    r.to = to;
    if (!Vec3::IsFinite(to)) {
        Log::Error("Tween: end value is not finite; 0 used");
        r.to = Vector3(0);
    }
    r.duration = std::max(0.0f, Finite(duration, "duration"));
    r.axis = axis;
    return t;
}

}  // namespace

// ---- handle ----

#define WM_TWEEN_FOUND(ret)                 \
    Resolved found = Lookup(*this, system); \
    if (!found) return ret
// Declares `found` and `r` in the calling method and returns `ret` early for a dead handle; void
// methods pass nothing.
#define WM_TWEEN_RECORD(ret) \
    WM_TWEEN_FOUND(ret);     \
    Record& r = *found.record

bool Tween::IsActive() const {
    return bool(Lookup(*this, system));
}

bool Tween::IsPlaying() const {
    WM_TWEEN_RECORD(false);
    if (r.parent) return found.system->At(r.parent).playing;
    return r.playing;
}

// The stored time includes the delay. With a delay of 0.5 and 0.2 s elapsed the difference is
// -0.3, which reads as 0.
float Tween::Elapsed() const {
    WM_TWEEN_RECORD(0);
    return float(std::max(0.0, r.elapsed - r.delay));
}

float Tween::Duration() const {
    WM_TWEEN_RECORD(0);
    return float(r.duration);
}

// Delay 1, duration 2 and elapsed 6 give 5 / 2 = 2.5, so 2 loops. The cap by `loops` matters
// because the last step may run past the end; a zero duration returns before the division.
int Tween::CompletedLoops() const {
    WM_TWEEN_RECORD(0);
    double played = r.elapsed - r.delay;
    if (played <= 0 || r.duration <= 0) return 0;
    auto n = int64_t(std::floor(played / r.duration));
    if (r.loops > 0) n = std::min<int64_t>(n, r.loops);
    return int(std::min<int64_t>(n, INT32_MAX));
}

// The custom curve has to be cleared, because EaseAt prefers it over `ease`. kDefault is NaN and
// marks the curve's own default parameters.
Tween Tween::SetEase(Ease ease) {
    WM_TWEEN_RECORD(*this);
    r.ease = ease;
    r.customEase = nullptr;
    r.easeParam = Easing::kDefault;
    r.easePeriod = Easing::kDefault;
    return *this;
}

Tween Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    WM_TWEEN_RECORD(*this);
    r.ease = ease;
    r.customEase = nullptr;
    r.easeParam = Finite(overshootOrAmplitude, "ease overshoot");
    r.easePeriod = std::max(0.0f, Finite(period, "ease period"));
    return *this;
}

Tween Tween::SetEase(EaseFunction curve) {
    WM_TWEEN_RECORD(*this);
    r.customEase = std::move(curve);
    return *this;
}

// Refused on a child because AddItem has already stored its span, delay included, in the parent's
// timeline; a later change would not move what follows.
Tween Tween::SetDelay(float seconds) {
    WM_TWEEN_RECORD(*this);
    if (!Controllable(r, "SetDelay")) return *this;
    r.delay = std::max(0.0f, Finite(seconds, "delay"));
    return *this;
}

// 0 becomes 1 and a negative count becomes -1; Seek checks for the end only when the count is
// above 0.
Tween Tween::SetLoops(int loops, LoopType type) {
    WM_TWEEN_RECORD(*this);
    if (!Controllable(r, "SetLoops")) return *this;
    r.loops = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
    r.loopType = type;
    return *this;
}

Tween Tween::SetUpdate(UpdateType type) {
    WM_TWEEN_RECORD(*this);
    if (!Controllable(r, "SetUpdate")) return *this;
    // Goes through the system because entries of the active list carry a copy of the clock, which
    // Tick filters on.
    found.system->SetUpdate(r, type);
    return *this;
}

Tween Tween::SetLink(GameObject* object, LinkBehaviour behaviour) {
    WM_TWEEN_RECORD(*this);
    if (!Controllable(r, "SetLink")) return *this;
    // The flag tells "no link" apart from "linked object gone": both give a null object, but the
    // second kills the tween. Passing null removes the link.
    r.hasLink = object != nullptr;
    r.link = RefBase(object);
    r.linkBehaviour = behaviour;
    return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) {
    WM_TWEEN_RECORD(*this);
    r.onComplete = std::move(callback);
    return *this;
}

// Ignored after the start, when StartValue has already turned the offset into an absolute end.
Tween Tween::SetRelative(bool relative) {
    WM_TWEEN_RECORD(*this);
    if (r.started) return *this;
    r.relative = relative;
    return *this;
}

Tween Tween::From(float start) {
    return From(Vector3(start, 0, 0));
}

Tween Tween::From(const Vector3& start) {
    WM_TWEEN_RECORD(*this);
    if (r.property == Property::Sequence || r.started) return *this;
    r.from = start;
    r.hasFrom = true;
    return *this;
}

void Tween::Pause() {
    WM_TWEEN_RECORD();
    if (Controllable(r, "Pause")) r.playing = false;
}

void Tween::Play() {
    WM_TWEEN_RECORD();
    if (Controllable(r, "Play")) r.playing = true;
}

// Needs no Controllable check, since the system refuses children itself. Without `complete` the
// value stays where it is and OnComplete does not run.
void Tween::Kill(bool complete) {
    WM_TWEEN_FOUND();
    found.system->Kill(index, complete);
}

// ---- sequence ----

Sequence Sequence::Append(Tween tween) {
    WM_TWEEN_RECORD(*this);
    // An index has a meaning within one system's pool, so a live child of another system must be
    // turned away.
    Resolved child = Lookup(tween, tween.system);
    if (!child || child.system != found.system) {
        Log::Error("Tween: Append of a tween that is gone or belongs to another scene");
        return *this;
    }
    found.system->AddItem(index, r.duration, tween.index, nullptr, false);
    return *this;
}

// Reuses the start of the latest item: after 1 s and 2 s appended, a joined 3 s tween starts at 1
// and stretches the length to 4.
Sequence Sequence::Join(Tween tween) {
    WM_TWEEN_RECORD(*this);
    Resolved child = Lookup(tween, tween.system);
    if (!child || child.system != found.system) {
        Log::Error("Tween: Join of a tween that is gone or belongs to another scene");
        return *this;
    }
    found.system->AddItem(index, r.lastStart, tween.index, nullptr, true);
    return *this;
}

Sequence Sequence::Insert(float atSeconds, Tween tween) {
    WM_TWEEN_FOUND(*this);
    Resolved child = Lookup(tween, tween.system);
    if (!child || child.system != found.system) {
        Log::Error("Tween: Insert of a tween that is gone or belongs to another scene");
        return *this;
    }
    found.system->AddItem(index, Finite(atSeconds, "insert time"), tween.index, nullptr, false);
    return *this;
}

// An interval is no item, just a longer duration, so Editable is asked here and not by AddItem.
// Recording its start lets a following Join run alongside the gap.
Sequence Sequence::AppendInterval(float seconds) {
    WM_TWEEN_RECORD(*this);
    if (!found.system->Editable(index, "AppendInterval")) return *this;
    r.lastStart = r.duration;
    r.duration += std::max(0.0f, Finite(seconds, "interval"));
    return *this;
}

// Shifts `lastStart` with the items so that Join still meets the same one: with half a second,
// starts 0 and 1 become 0.5 and 1.5.
Sequence Sequence::PrependInterval(float seconds) {
    WM_TWEEN_RECORD(*this);
    if (!found.system->Editable(index, "PrependInterval")) return *this;
    double d = std::max(0.0f, Finite(seconds, "interval"));
    for (auto& it : r.items) it.start += d;
    r.lastStart += d;
    r.duration += d;
    return *this;
}

// A callback has no span, so the length stays the same and a tween appended next starts at that
// same time, after it in item order.
Sequence Sequence::AppendCallback(std::function<void()> callback) {
    WM_TWEEN_RECORD(*this);
    found.system->AddItem(index, r.duration, TweenSystem::kNoChild, std::move(callback), false);
    return *this;
}

Sequence Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
    WM_TWEEN_FOUND(*this);
    found.system->AddItem(index, Finite(atSeconds, "insert time"), TweenSystem::kNoChild,
                          std::move(callback), false);
    return *this;
}

#undef WM_TWEEN_RECORD
#undef WM_TWEEN_FOUND

// ---- makers ----

Tween Tweens::Move(Transform& target, const Vector3& to, float duration) {
    return MakeTransformTween(target, Property::Position, to, duration);
}
Tween Tweens::LocalMove(Transform& target, const Vector3& to, float duration) {
    return MakeTransformTween(target, Property::LocalPosition, to, duration);
}
// The single value travels in x whatever the axis; the last argument picks the component that
// StartValue reads and Apply writes.
Tween Tweens::LocalMoveX(Transform& target, float to, float duration) {
    return MakeTransformTween(target, Property::LocalAxis, Vector3(to, 0, 0), duration, 0);
}
Tween Tweens::LocalMoveY(Transform& target, float to, float duration) {
    return MakeTransformTween(target, Property::LocalAxis, Vector3(to, 0, 0), duration, 1);
}
Tween Tweens::LocalMoveZ(Transform& target, float to, float duration) {
    return MakeTransformTween(target, Property::LocalAxis, Vector3(to, 0, 0), duration, 2);
}
Tween Tweens::LocalRotate(Transform& target, const Vector3& toEulerAngles, float duration) {
    return MakeTransformTween(target, Property::LocalEuler, toEulerAngles, duration);
}
Tween Tweens::Scale(Transform& target, const Vector3& to, float duration) {
    return MakeTransformTween(target, Property::LocalScale, to, duration);
}
Tween Tweens::Scale(Transform& target, float to, float duration) {
    return MakeTransformTween(target, Property::LocalScale, Vector3(to), duration);
}

namespace detail {

Scene* SceneOf(const Object& target) {
    if (auto* c = dynamic_cast<const Component*>(&target)) return &c->scene();
    if (auto* g = dynamic_cast<const GameObject*>(&target)) return &g->scene();
    return Scene::Current();
}

// Both functions may be null: with no getter and no From the start is 0, and with no setter time
// simply passes.
Tween MakeFloatTween(Scene* scene, const Object* target, std::function<float()> get,
                     std::function<void(float)> set, float to, float duration) {
    TweenSystem* system = TweenSystem::ForScene(scene);
    if (!system) return {};
    Tween t = system->Create(Property::Float, target);
    Record& r = system->RecordOf(t);
    r.getFloat = std::move(get);
    r.setFloat = std::move(set);
    r.to = Vector3(Finite(to, "end value"), 0, 0);
    r.duration = std::max(0.0f, Finite(duration, "duration"));
    return t;
}

}  // namespace detail

// The owner decides both scene and lifetime; without one the current scene is used and the tween
// has no target to die with.
Tween Tweens::To(std::function<float()> get, std::function<void(float)> set, float to,
                 float duration, const Object* owner) {
    return detail::MakeFloatTween(owner ? detail::SceneOf(*owner) : Scene::Current(), owner,
                                  std::move(get), std::move(set), to, duration);
}

Tween Tweens::To(std::function<Vector3()> get, std::function<void(const Vector3&)> set,
                 const Vector3& to, float duration, const Object* owner) {
    TweenSystem* system = TweenSystem::ForScene(owner ? detail::SceneOf(*owner) : Scene::Current());
    if (!system) return {};
    Tween t = system->Create(Property::Vector, owner);
    Record& r = system->RecordOf(t);
    r.getVector = std::move(get);
    r.setVector = std::move(set);
    r.to = Vec3::IsFinite(to) ? to : Vector3(0);
    r.duration = std::max(0.0f, Finite(duration, "duration"));
    return t;
}

// Passes no getter; From supplies the start instead. With no scene the handle is inactive and From
// does nothing.
Tween Tweens::Float(float from, float to, float duration, std::function<void(float)> onUpdate) {
    Tween t = detail::MakeFloatTween(Scene::Current(), nullptr, nullptr, std::move(onUpdate), to,
                                     duration);
    return t.From(Finite(from, "start value"));
}

Sequence Tweens::NewSequence() {
    TweenSystem* system = TweenSystem::ForScene(Scene::Current());
    if (!system) return {};
    Tween t = system->Create(Property::Sequence, nullptr);
    Sequence s;
    static_cast<Tween&>(s) = t;
    return s;
}

int Tweens::Kill(const Object& target, bool complete) {
    TweenSystem* system = TweenSystem::ForScene(detail::SceneOf(target));
    return system ? system->KillMatching(&target, complete) : 0;
}

// Does not go through ForScene: having no scene or no tween system simply means 0 here, with no
// error logged.
int Tweens::KillAll(bool complete) {
    Scene* scene = Scene::Current();
    TweenSystem* system = scene ? scene->FindSubsystem<TweenSystem>() : nullptr;
    return system ? system->KillMatching(nullptr, complete) : 0;
}

int Tweens::ActiveCount() {
    Scene* scene = Scene::Current();
    TweenSystem* system = scene ? scene->FindSubsystem<TweenSystem>() : nullptr;
    return system ? system->ActiveCount() : 0;
}

}  // namespace wm
