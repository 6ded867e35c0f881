#pragma once
// A minimal animator: named states, each a clip of keyed local placements of the object or of its
// children by path, sampled linearly every frame.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

enum class AnimatedProperty { LocalPosition, LocalEulerAngles, LocalScale };

struct AnimationKey {
    float time = 0;
    Vector3 value{0};
    void VisitFields(FieldVisitor& v) {
        v("time", time);
        v("value", value);
    }
};

struct AnimationTrack {
    std::string path;  // child path from the animator's object; empty: the object itself
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;  // by time
    Vector3 Sample(float t) const;
    void VisitFields(FieldVisitor& v) {
        v("path", path);
        v("property", property);
        v("keys", keys);
    }
};

struct AnimatorState {
    std::string name;
    float speed = 1;
    bool loop = true;
    std::vector<AnimationTrack> tracks;
    float length() const;
    void VisitFields(FieldVisitor& v) {
        v("name", name);
        v("speed", speed);
        v("loop", loop);
        v("tracks", tracks);
    }
};

class Animator final : public Component {
public:
    std::vector<AnimatorState> states;
    /// Entered when enabled for the first time; empty: the first state.
    std::string defaultState;
    float speed = 1;

    /// Starts the named state at `normalizedTime` of its length. Unknown names are logged.
    void Play(const std::string& stateName, float normalizedTime = 0);
    const std::string& currentStateName() const;
    /// Time in the current state, in units of its length (keeps rising while it loops).
    float normalizedTime() const;
    bool HasState(const std::string& stateName) const;
    /// Samples the current state at its time without advancing.
    void Evaluate();

    void Start() override;
    void Update() override;
    void VisitFields(FieldVisitor& v) override;

private:
    int current = -1;
    float stateTime = 0;
};

}  // namespace wm
