#pragma once
// Value tweens: placements, fades and plain values that move from a start to an end over time
// with an easing curve, a start delay, loops, sequences and completion callbacks.
//
// Tweens belong to the scene of their target (or the current scene) and are advanced by it: in the
// frame after every Update (scaled time), in every fixed step before the physics (fixed time), or
// in the frame by unscaled time. A tween made during a frame or a fixed step first moves in the
// next one, so a 1 s tween made in Start has moved 1 s after 1 s of frames. The start value is read
// when the tween starts (after its delay), so a tween made in another's completion continues from
// where that one ended.
//
// Records are pooled: once a tween runs, advancing it allocates nothing.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace wm {

class GameObject;
class Scene;
class Transform;

/// Easing curves. The numbers are stored in templates: append, never reorder.
enum class Ease : int {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// How a loop follows the previous one: from the start again, back the other way (the same curve
/// played backwards), or on from where the previous one ended. Stored in templates.
enum class LoopType : int { Restart, Yoyo, Incremental };

/// Which clock advances a tween. `Fixed` moves kinematic rigid bodies through MovePosition and
/// MoveRotation, so that they push what they meet.
enum class UpdateType : int { Normal, Fixed, Unscaled };

/// What a tween linked to an object does when that object goes away or is deactivated. Every kind
/// kills the tween when the object is destroyed.
enum class LinkBehaviour : int { KillOnDestroy, KillOnDisable, PauseOnDisable };

using EaseFunction = std::function<float(float)>;

namespace Easing {
inline constexpr float kBackOvershoot = 1.70158f;
inline constexpr float kElasticPeriod = 0.3f;
inline constexpr float kDefault = std::numeric_limits<float>::quiet_NaN();
/// Curve value at t in [0, 1] (clamped): 0 at 0 and 1 at 1, back and elastic overshoot between.
/// `overshootOrAmplitude`: back's overshoot (default 1.70158), elastic's amplitude (default 1;
/// below 1 means 1); `period`: elastic's period as a fraction of the duration (default 0.3, or
/// 0.45 for in-out).
float Evaluate(Ease ease, float t, float overshootOrAmplitude = kDefault, float period = kDefault);
}  // namespace Easing

/// Handle of a tween or a sequence. Copyable; reads as inactive once the tween completed or was
/// killed, and every call on an inactive handle does nothing. Setters return the handle so that
/// they chain: `tween = Tweens::Move(t, p, 1).SetEase(Ease::InOutSine);`
class Tween {
public:
    Tween() = default;

    /// Exists: neither completed nor killed, its target and link (if any) still there.
    bool IsActive() const;
    /// Active and not paused (a tween waiting for its delay is playing).
    bool IsPlaying() const;
    /// Seconds played since the delay ended, loops included.
    float Elapsed() const;
    /// One loop's length; a sequence's is the span of its content.
    float Duration() const;
    int CompletedLoops() const;

    Tween SetEase(Ease ease);
    Tween SetEase(Ease ease, float overshootOrAmplitude, float period = 0);
    /// A custom curve: f(0) should be 0 and f(1) 1.
    Tween SetEase(EaseFunction curve);
    /// Waits this long before the first loop (once, not before every loop).
    Tween SetDelay(float seconds);
    /// `loops` < 0: endless. A tween of zero duration plays once whatever its loops.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween SetUpdate(UpdateType type);
    Tween SetLink(GameObject* object, LinkBehaviour behaviour = LinkBehaviour::KillOnDestroy);
    /// Runs once when the last loop ends, or when killed with completion.
    Tween OnComplete(std::function<void()> callback);
    /// The end value is an offset from the start value.
    Tween SetRelative(bool relative = true);
    /// Starts from this value instead of the one found at the start (value tweens only; a float
    /// tween reads `x`).
    Tween From(float start);
    Tween From(const Vector3& start);

    void Pause();
    void Play();
    /// With `complete`: jumps to the end (of the current loop when endless) and runs OnComplete.
    /// A tween inside a sequence is driven by its sequence and cannot be killed on its own.
    void Kill(bool complete = false);

    bool operator==(const Tween&) const = default;

protected:
    friend class TweenSystem;
    friend class Sequence;
    Tween(uint32_t system, uint32_t index, uint32_t generation)
        : system(system), index(index), generation(generation) {}
    uint32_t system = 0;  // serial of the owning TweenSystem; 0 is none
    uint32_t index = 0;
    uint32_t generation = 0;
};

/// A timeline of tweens, intervals and callbacks, itself a tween (delay, loops, ease, update,
/// link, completion). Build it before it first moves; a tween put in a sequence must be fresh
/// (not yet moved, in no other sequence) and is then driven only by it.
///
/// Callbacks (and the completions of the tweens inside) run when the playhead passes them going
/// forward: once per forward loop, never while a yoyo plays back. Incremental loops of a sequence
/// restart.
class Sequence : public Tween {
public:
    Sequence() = default;

    /// At the end of what is there.
    Sequence Append(Tween tween);
    /// At the start of the last tween, interval or callback added.
    Sequence Join(Tween tween);
    Sequence Insert(float atSeconds, Tween tween);
    Sequence AppendInterval(float seconds);
    /// Moves everything later by `seconds`.
    Sequence PrependInterval(float seconds);
    Sequence AppendCallback(std::function<void()> callback);
    Sequence InsertCallback(float atSeconds, std::function<void()> callback);

    // The tween setters, keeping the sequence type so that a whole chain stays a Sequence.
    Sequence SetEase(Ease ease) { return Keep(Tween::SetEase(ease)); }
    Sequence SetEase(EaseFunction curve) { return Keep(Tween::SetEase(std::move(curve))); }
    Sequence SetDelay(float seconds) { return Keep(Tween::SetDelay(seconds)); }
    Sequence SetLoops(int loops, LoopType type = LoopType::Restart) {
        return Keep(Tween::SetLoops(loops, type));
    }
    Sequence SetUpdate(UpdateType type) { return Keep(Tween::SetUpdate(type)); }
    Sequence SetLink(GameObject* object, LinkBehaviour behaviour = LinkBehaviour::KillOnDestroy) {
        return Keep(Tween::SetLink(object, behaviour));
    }
    Sequence OnComplete(std::function<void()> callback) {
        return Keep(Tween::OnComplete(std::move(callback)));
    }

private:
    Sequence Keep(const Tween&) const { return *this; }
    friend class TweenSystem;
    using Tween::Tween;
};

namespace detail {
// Entry points of the fade templates below.
Tween MakeFloatTween(Scene* scene, const Object* target, std::function<float()> get,
                     std::function<void(float)> set, float to, float duration);
Scene* SceneOf(const Object& target);

template <class T>
concept HasColorAccessors = requires(T& t, const Color& c) {
    { t.color() } -> std::convertible_to<Color>;
    t.SetColor(c);
};
template <class T>
concept HasColorField = requires(T& t) {
    { t.color } -> std::convertible_to<Color>;
    t.color.a = 1.0f;
};
template <class T>
concept HasAlphaAccessors = requires(T& t, float a) {
    { t.alpha() } -> std::convertible_to<float>;
    t.SetAlpha(a);
};
template <class T>
concept HasAlphaField = requires(T& t) {
    t.alpha = 1.0f;
};
}  // namespace detail

/// Something whose opacity a fade can change: an object with a colour (a sprite, a material, an
/// image, a text) or with an alpha of its own (a canvas group).
template <class T>
concept Fadeable = std::is_base_of_v<Object, T> &&
    (detail::HasColorAccessors<T> || detail::HasColorField<T> || detail::HasAlphaAccessors<T> ||
     detail::HasAlphaField<T>);

/// Makers of tweens. Each returns an inactive handle (and logs an error) when there is no scene.
class Tweens {
public:
    /// Curve of tweens that set none.
    static inline Ease defaultEase = Ease::OutQuad;

    /// World position.
    static Tween Move(Transform& target, const Vector3& to, float duration);
    static Tween LocalMove(Transform& target, const Vector3& to, float duration);
    /// One axis of the local position; the other two stay as they are at each step.
    static Tween LocalMoveX(Transform& target, float to, float duration);
    static Tween LocalMoveY(Transform& target, float to, float duration);
    static Tween LocalMoveZ(Transform& target, float to, float duration);
    /// Local Euler angles in degrees, interpolated as three numbers: an end 360 beyond the start
    /// turns once all the way round.
    static Tween LocalRotate(Transform& target, const Vector3& toEulerAngles, float duration);
    static Tween Scale(Transform& target, const Vector3& to, float duration);
    static Tween Scale(Transform& target, float to, float duration);

    /// Opacity of a sprite, material, image, text (the colour's alpha, colour kept) or canvas
    /// group. Dies with its target.
    template <Fadeable T>
    static Tween Fade(T& target, float to, float duration) {
        T* t = &target;
        std::function<float()> get;
        std::function<void(float)> set;
        if constexpr (detail::HasColorAccessors<T>) {
            get = [t] { return Color(t->color()).a; };
            set = [t](float a) {
                Color c = t->color();
                c.a = a;
                t->SetColor(c);
            };
        } else if constexpr (detail::HasColorField<T>) {
            get = [t] { return t->color.a; };
            set = [t](float a) { t->color.a = a; };
        } else if constexpr (detail::HasAlphaAccessors<T>) {
            get = [t] { return float(t->alpha()); };
            set = [t](float a) { t->SetAlpha(a); };
        } else {
            get = [t] { return float(t->alpha); };
            set = [t](float a) { t->alpha = a; };
        }
        return detail::MakeFloatTween(detail::SceneOf(target), t, std::move(get), std::move(set),
                                      to, duration);
    }

    /// Any float through a getter and a setter. With `owner`, the tween dies with that object
    /// (the getter and setter are not called once it is gone).
    static Tween To(std::function<float()> get, std::function<void(float)> set, float to,
                    float duration, const Object* owner = nullptr);
    static Tween To(std::function<Vector3()> get, std::function<void(const Vector3&)> set,
                    const Vector3& to, float duration, const Object* owner = nullptr);
    /// A plain float from `from` to `to`, handed to `onUpdate` at every step. It has no target:
    /// link it (SetLink) to the object its callback uses.
    static Tween Float(float from, float to, float duration, std::function<void(float)> onUpdate);

    static Sequence NewSequence();

    /// Kills every tween (not inside a sequence) whose target or link is `target`.
    static int Kill(const Object& target, bool complete = false);
    /// Kills every tween of the current scene.
    static int KillAll(bool complete = false);
    /// Tweens (sequences count one) alive in the current scene.
    static int ActiveCount();
};

}  // namespace wm
