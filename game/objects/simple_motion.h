#pragma once
// Objects that move or turn on their own, in the fixed step so that a kinematic body pushes what
// it meets: a shuttle between its start and a far point, and a spinner. With `hitAndStop` the
// first hit by the character stops either for good and removes the component.

#include "engine/core/component.h"
#include "engine/tween/tween.h"

/// A shuttle: an outward leg to start + `_move`, then (with `loop`) back and out again forever.
class SimpleMoveLoop final : public wm::Component {
public:
    // Scene-set fields.
    bool loop = false;
    bool hitAndStop = false;
    wm::Vector3 _move{0};
    float _duration = 1;
    float startDelay = 0;
    /// Before each outward leg and before each return leg.
    float delay1 = 0;
    float delay2 = 0;
    wm::Ease _ease = wm::Ease::Linear;

    // Set at start.
    wm::Vector3 startPos{0};
    wm::Vector3 pos{0};
    wm::Tween tween;

    void YoyoLoop1();
    void YoyoLoop2();

    void Start() override;
    /// A disabled shuttle holds still where it is (a knock-away prop disables it when hit).
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { tween.Kill(); }
    void OnCollisionEnter(const wm::Collision& collision) override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    void Leg(const wm::Vector3& to, float delay, void (SimpleMoveLoop::*next)());
};

/// A spinner: turns its local Euler angles by `_rotation` per cycle, repeating by `_loopType`.
class SimpleRotation final : public wm::Component {
public:
    // Scene-set fields.
    wm::LoopType _loopType = wm::LoopType::Restart;
    bool hitAndStop = false;
    /// Degrees per cycle; beyond 360 it turns all the way round.
    wm::Vector3 _rotation{0};
    float _duration = 1;
    float delay = 0;
    wm::Ease _ease = wm::Ease::Linear;

    // Set at start.
    wm::Vector3 startRot{0};
    wm::Vector3 rotation{0};
    wm::Tween tween;

    void Start() override;
    void OnDestroy() override { tween.Kill(); }
    void OnCollisionEnter(const wm::Collision& collision) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
