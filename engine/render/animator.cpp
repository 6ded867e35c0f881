/*
 * Plays keyed clips on an object and its children. Play selects a state and its start time, Update
 * moves that time on, and both end in Evaluate, which samples each track and writes the result to
 * a transform. The state's time is kept unwrapped; looping or clamping is applied only when
 * sampling.
 */
#include "engine/render/animator.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace wm {

// Keys must be in ascending time order. Outside their range the nearest end value is held; between
// two keys the value is linear: with 0 at 1 s and 10 at 3 s, t = 1.5 gives 0 + 10 * (0.5 / 2) =
// 2.5.
Vector3 AnimationTrack::Sample(float t) const {
    if (keys.empty()) return Vector3(0);
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t < keys[i].time) {
            const AnimationKey &a = keys[i - 1], &b = keys[i];
            float span = b.time - a.time;
            return span > 0 ? a.value + (b.value - a.value) * ((t - a.time) / span) : b.value;
        }
    return keys.back().value;
}

float AnimatorState::length() const {
    float l = 0;
    for (const AnimationTrack& t : tracks)
        if (!t.keys.empty()) l = std::max(l, t.keys.back().time);
    return l;
}

bool Animator::HasState(const std::string& stateName) const {
    for (const AnimatorState& s : states)
        if (s.name == stateName) return true;
    return false;
}

void Animator::Play(const std::string& stateName, float normalized) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) {
            current = int(i);
            // The argument is a fraction of the length: 0.5 of a 2 s state starts at 1 s.
            // Evaluating at once poses the object without waiting for Update.
            stateTime = normalized * states[i].length();
            Evaluate();
            return;
        }
    Log::Warningf("Animator on '{}': no state '{}'", gameObject().name, stateName);
}

const std::string& Animator::currentStateName() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    return current >= 0 ? states[size_t(current)].name : none;
}

float Animator::normalizedTime() const {
    if (current < 0) return 0;
    float l = states[size_t(current)].length();
    return l > 0 ? stateTime / l : 0;
}

void Animator::Evaluate() {
    if (current < 0 || size_t(current) >= states.size()) return;
    const AnimatorState& s = states[size_t(current)];
    float l = s.length();
    // At 5 s in a 2 s state, a looping one samples at 1 s and any other holds its end at 2 s.
    float t = l > 0 ? (s.loop ? std::fmod(stateTime, l) : std::min(stateTime, l)) : 0;
    for (const AnimationTrack& track : s.tracks) {
        Transform* target = track.path.empty() ? &transform() : transform().Find(track.path);
        // A path that finds no child skips its track, and the rest still play.
        if (!target) continue;
        Vector3 v = track.Sample(t);
        switch (track.property) {
            case AnimatedProperty::LocalPosition:
                target->SetLocalPosition(v);
                break;
            case AnimatedProperty::LocalEulerAngles:
                target->SetLocalEulerAngles(v);
                break;
            case AnimatedProperty::LocalScale:
                target->SetLocalScale(v);
                break;
        }
    }
}

void Animator::Start() {
    // A state chosen by Play before Start is kept.
    if (current >= 0 || states.empty()) return;
    if (!defaultState.empty() && HasState(defaultState))
        Play(defaultState);
    else
        Play(states[0].name);
}

void Animator::Update() {
    if (current < 0) return;
    stateTime += Time::deltaTime * speed * states[size_t(current)].speed;
    Evaluate();
}

void Animator::VisitFields(FieldVisitor& v) {
    v("states", states);
    v("defaultState", defaultState);
    v("speed", speed);
}

}  // namespace wm
