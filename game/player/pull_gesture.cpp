/*
 * Buffers presses and releases between fixed steps and turns the drag since the last touch-down
 * into the pull and launch vectors. A step takes the buffered events, each at most once, then
 * calls Hold while the pull lasts and End when it stops. Both measure from the pointer TouchDown
 * stored, so it must run first.
 */
#include "game/player/pull_gesture.h"

#include <algorithm>
#include <cmath>

#include "game/character/wobbel_man.h"

using wm::Vector2;
using wm::Vector3;

void PullGesture::SetDragRange(float min, float max) {
    dragMin_ = min;
    dragMax_ = max;
}

void PullGesture::NotePress(Vector2 pointer) {
    // A release followed by a new press before any fixed step belongs to the hold before that
    // press.
    if (release_ && !releaseBeforeTap_) {
        releaseBeforeTap_ = true;
        releaseBeforeTapPointer_ = releasePointer_;
    }
    // The old release must not be taken after the new touch-down, where it would end the new hold
    // at once.
    release_ = false;
    tap_ = true;
    tapPointer_ = pointer;
}

// Leaves a pending press alone, so a tap that falls between two steps yields both its touch-down
// and its release.
void PullGesture::NoteRelease(Vector2 pointer) {
    release_ = true;
    releasePointer_ = pointer;
}

std::optional<Vector2> PullGesture::TakeEarlierRelease() {
    if (!releaseBeforeTap_) return std::nullopt;
    releaseBeforeTap_ = false;
    return releaseBeforeTapPointer_;
}

std::optional<Vector2> PullGesture::TakeTouchDown() {
    if (!tap_) return std::nullopt;
    tap_ = false;
    return tapPointer_;
}

std::optional<Vector2> PullGesture::TakeRelease() {
    if (!release_) return std::nullopt;
    release_ = false;
    return releasePointer_;
}

void PullGesture::TouchDown(Vector2 pointer, const Vector3& position) {
    beforePointer_ = pointer;
    beforePosition_ = position;
}

Vector2 PullGesture::Hold(Vector2 pointer, bool held, float stepSeconds) {
    hasClick_ = true;
    clickTime_ += stepSeconds;
    // A plain zero, not CalculateD of zero, which would give (0, dragMin).
    if (!held) return Vector2(0);
    Vector2 d = beforePointer_ - pointer;
    d_dir_ = Vector3(d.x, d.y, 0);
    return CalculateD(d);
}

Vector2 PullGesture::End(Vector2 pointer) {
    hasClick_ = false;
    clickTime_ = 0;
    return CalculateD(beforePointer_ - pointer);
}

void PullGesture::EndAutomaticPull() {
    automaticFlag_ = false;
    automaticCoolTimeFlag_ = true;
}

bool PullGesture::ArmsStretched(const WobbelMan& man, float growth) {
    bool grew = false;
    if (!man.hasDestroyedLeftHand()) {
        float length = man.leftArmLength();
        grew = grew || length > beforeLeftArmLength_ + growth;
        // Stored even when the arm shrank or barely grew, so growth of 0.005 a step never passes a
        // limit of 0.01.
        beforeLeftArmLength_ = length;
    }
    if (!man.hasDestroyedRightHand()) {
        float length = man.rightArmLength();
        grew = grew || length > beforeRightArmLength_ + growth;
        beforeRightArmLength_ = length;
    }
    return grew;
}

Vector2 PullGesture::CalculateD(Vector2 d) const {
    float m = glm::length(d);
    Vector2 n = m > 0.00001f ? d / m : Vector2(0);
    if (m > dragMin_) return n * dragMax_;
    // With the range 0.4 to 1, a drag of (0, 0.2) gives y = 0.4 + 0.2 · 0.6 / 0.4 = 0.7. dragMin
    // must be above zero, as it divides here.
    return {m * (n.x * (dragMax_ - dragMin_)) / dragMin_,
            dragMin_ + m * (n.y * (dragMax_ - dragMin_)) / dragMin_};
}

// With threshold 1 and lift 0.25, D = (0, 1) from (0, 1, 0) gives (0, 1.25, -1). The lift ignores
// the sign of D.y, and z is capped at 0.
Vector3 PullGesture::CalculatePull(Vector2 D, float threshold, const PullTuning& tuning) const {
    return {beforePosition_.x - D.x * threshold,
            beforePosition_.y + std::fabs(tuning.lift * D.y * threshold),
            std::min(beforePosition_.z - D.y * threshold, 0.0f)};
}
