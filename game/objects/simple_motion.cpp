/*
 * The shuttle is a chain of single tweens: each leg's completion starts the next one, which gives
 * the two directions their own delays. The spinner needs no chain and uses one tween that repeats
 * endlessly. Both tweens act on the owner from outside, so they are killed when the component
 * stops for good or is destroyed.
 */
#include "game/objects/simple_motion.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

using namespace wm;

namespace {
bool IsCharacter(const Collision& collision) {
    return collision.gameObject && collision.gameObject->CompareTag("Player");
}
}  // namespace

void SimpleMoveLoop::Start() {
    startPos = transform().position();
    pos = startPos + _move;
    // Both delays count before the first move: a startDelay of 1 and a delay1 of 0.5 make it wait
    // 1.5 seconds.
    Invoke("YoyoLoop1", startDelay);
}

void SimpleMoveLoop::YoyoLoop1() {
    // Without loop there is no next leg, so the chain ends at the far point.
    Leg(pos, delay1, loop ? &SimpleMoveLoop::YoyoLoop2 : nullptr);
}

void SimpleMoveLoop::YoyoLoop2() {
    Leg(startPos, delay2, &SimpleMoveLoop::YoyoLoop1);
}

void SimpleMoveLoop::Leg(const Vector3& to, float delay, void (SimpleMoveLoop::*next)()) {
    // The handle holds just the current leg, which is enough because a new one starts only when
    // the last is done. The callback captures this, so the tween must not outlive the component.
    tween = Tweens::Move(transform(), to, _duration)
                .SetEase(_ease)
                .SetDelay(delay)
                .SetUpdate(UpdateType::Fixed)
                .OnComplete([this, next] {
                    if (next) (this->*next)();
                });
    // Scheduled legs still come due while disabled; they wait with the rest.
    if (!isActiveAndEnabled()) tween.Pause();
}

void SimpleMoveLoop::OnEnable() {
    tween.Play();
}

void SimpleMoveLoop::OnDisable() {
    tween.Pause();
}

void SimpleMoveLoop::OnCollisionEnter(const Collision& collision) {
    if (!hitAndStop || !IsCharacter(collision)) return;
    // Both calls are needed: the hit may come during a leg, or while the first leg is still
    // waiting on its Invoke.
    tween.Kill();
    CancelInvoke();
    wm::Destroy(this);
}

void SimpleMoveLoop::VisitFields(FieldVisitor& v) {
    v("loop", loop);
    v("hitAndStop", hitAndStop);
    v("_move", _move);
    v("_duration", _duration);
    v("startDelay", startDelay);
    v("delay1", delay1);
    v("delay2", delay2);
    v("_ease", _ease);
}

const InvokeTable* SimpleMoveLoop::GetInvokeTable() const {
    // The strings must match the names passed to Invoke, such as the one in Start.
    static const InvokeTable table = InvokeTable::Of<SimpleMoveLoop>(
        {{"YoyoLoop1", &SimpleMoveLoop::YoyoLoop1}, {"YoyoLoop2", &SimpleMoveLoop::YoyoLoop2}});
    return &table;
}

void SimpleRotation::Start() {
    startRot = transform().localEulerAngles();
    // The sum is not wrapped: a start of 90 plus 360 gives 450, a full turn and not a standstill.
    rotation = startRot + _rotation;
    tween = Tweens::LocalRotate(transform(), rotation, _duration)
                .From(startRot)
                .SetEase(_ease)
                .SetLoops(-1, _loopType)
                .SetDelay(delay)
                .SetUpdate(UpdateType::Fixed);
}

void SimpleRotation::OnCollisionEnter(const Collision& collision) {
    if (!hitAndStop || !IsCharacter(collision)) return;
    tween.Kill();
    wm::Destroy(this);
}

void SimpleRotation::VisitFields(FieldVisitor& v) {
    v("_loopType", _loopType);
    v("hitAndStop", hitAndStop);
    v("_rotation", _rotation);
    v("_duration", _duration);
    v("delay", delay);
    v("_ease", _ease);
}
