// The hands: ground probes are in wobbel_man.cpp with the other probes; here the orientation,
// spreading, pinning, the grab pulse, the release and the arm springs.

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "game/character/wobbel_man.h"

using namespace wm;

namespace {

// Only the three linear axes change; the joint's angular motion stays as it was. A null joint is
// skipped, so callers can hand over an empty Ref's pointer.
void SetMotions(ConfigurableJoint* j, ConfigurableJointMotion m) {
    if (!j) return;
    j->xMotion = m;
    j->yMotion = m;
    j->zMotion = m;
}

}  // namespace

// Gives 0 when either body is missing, so 0 can mean a lost hand as well as a zero distance.
float WobbelMan::leftArmLength() const {
    return leftHand && body ? Vec3::Distance(leftHand->position(), body->position()) : 0;
}

float WobbelMan::rightArmLength() const {
    return rightHand && body ? Vec3::Distance(rightHand->position(), body->position()) : 0;
}

// Both pointers are dereferenced unchecked, so callers test the forearm first. The rotation is
// composed as rest pose, then look direction, then a fixed 45/180 turn; zTurn is -45 for the left
// hand and 45 for the right, which mirrors them.
void WobbelMan::OrientHand(Rigidbody* hand, Rigidbody* forearm, const Quaternion& rest,
                           float zTurn) {
    Vector3 toForearm = forearm->transform().position() - hand->transform().position();
    // Normalized gives zero at or below 1e-5, and the look rotation of zero is no turn.
    Vector3 dir = Vec3::Normalized(toForearm);
    Quaternion look = dir == Vec3::zero ? Quat::identity : Quat::LookRotation(dir, Vec3::up);
    hand->transform().SetRotation(rest * look * Quat::Euler(45, 180, zTurn));
}

// Each hand is in one of three states. Off the ground it returns to its local rest angles; on the
// ground before a grab it follows the forearm; once displayEffect is set it is left alone, because
// FixHands has already turned it and pinned it.
void WobbelMan::UpdateArmDir() {
    if (!leftHandOnGround) {
        leftHand->transform().SetLocalEulerAngles(initLeftHandEulerAngles);
    } else if (!displayEffect && leftForearm) {
        OrientHand(leftHand.Get(), leftForearm.Get(), initLeftHandQuat, -45);
    }
    if (!rightHandOnGround) {
        rightHand->transform().SetLocalEulerAngles(initRightHandEulerAngles);
    } else if (!displayEffect && rightForearm) {
        OrientHand(rightHand.Get(), rightForearm.Get(), initRightHandQuat, 45);
    }
}

// Meant to be called repeatedly: while the hands are too close, a call only pushes them and
// returns, and the first call that finds them far enough apart makes the grab. Both hands must
// exist.
void WobbelMan::KeepAwayHand() {
    float d = Vec3::Distance(leftHand->transform().position(), rightHand->transform().position());
    bool wall = isLeftWall || isRightWall;
    // A wall on either side steeper than 30 lowers the distance needed for a grab from 4.5 to 3.5.
    float threshold = wall && wallAngle > 30 ? 3.5f : 4.5f;
    if (d < threshold) {
        float yaw = 0, strength = 1;
        // A wall on one side only turns the push directions and strengthens them. With a left wall
        // at 50, yaw is -60 and the push is 5 * 40 = 200; at 40 it is -45 and 3 * 40 = 120. With
        // no wall, or walls on both sides, the push stays unturned at 40.
        if (isLeftWall && !isRightWall) {
            yaw = wallAngle > 45 ? -60.0f : -45.0f;
            strength = wallAngle > 45 ? 5.0f : 3.0f;
        } else if (isRightWall && !isLeftWall) {
            yaw = wallAngle > 45 ? 60.0f : 45.0f;
            strength = wallAngle > 45 ? 5.0f : 3.0f;
        }
        Quaternion turn = Quat::AngleAxis(yaw, Vec3::up);
        Vector3 r = turn * Vec3::right;
        Vector3 f = turn * Vec3::forward;
        float push = strength * float(forceMagnitude);
        // The sideways impulses are opposite and part the hands, while the forward ones are equal
        // and carry both along.
        rightHand->AddForce(push * r, ForceMode::Impulse);
        leftHand->AddForce(push * -r, ForceMode::Impulse);
        rightHand->AddForce(push * f, ForceMode::Impulse);
        leftHand->AddForce(push * f, ForceMode::Impulse);
        return;
    }
    // The distance test keeps passing after a grab. Without this check every further call would
    // spawn new effects and anchors.
    if (displayEffect) return;
    DisplayGrabEffect(grabEffect);
    displayEffect = true;
    FixHands();
    // Stops what is left of the spreading impulses, now that the hands are pinned.
    leftHand->SetVelocity(Vec3::zero);
    rightHand->SetVelocity(Vec3::zero);
}

// The effect is placed at the hand but parented to the forearm. The size pulse starts even when
// there is no effect to spawn.
void WobbelMan::DisplayGrabEffect(const std::shared_ptr<Template>& effect) {
    if (effect) {
        if (leftForearm)
            Instantiate(effect, &leftForearm->transform(), leftHand->transform().position(),
                        Quat::identity);
        if (rightForearm)
            Instantiate(effect, &rightForearm->transform(), rightHand->transform().position(),
                        Quat::identity);
    }
    StartRoutine(ChangeRightHandSize());
    StartRoutine(ChangeLeftHandSize());
}

Routine WobbelMan::ChangeRightHandSize() {
    return ChangeHandSize(rightHand.Get(), hasChangingRightHands);
}

Routine WobbelMan::ChangeLeftHandSize() {
    return ChangeHandSize(leftHand.Get(), hasChangingLeftHands);
}

Routine WobbelMan::ChangeHandSize(Rigidbody* hand, bool& changing) {
    if (changing || !hand) co_return;
    changing = true;
    Ref<Transform> node(&hand->transform());
    const Vector3 rest = node->localScale();
    const Vector3 target(rest.x * 2.5f, rest.y, rest.z * 2.5f);
    constexpr float half = 0.1f;
    float elapsed = 0;
    do {
        elapsed += Time::deltaTime;
        node->SetLocalScale(Vec3::Lerp(rest, target, elapsed / half));
        co_await NextFrame();
        // The hand can be destroyed during any wait, so the node is tested again before its next
        // use.
        if (!node) co_return;
    } while (elapsed < half);
    elapsed = 0;
    while (elapsed < half) {
        elapsed += Time::deltaTime;
        node->SetLocalScale(Vec3::Lerp(target, rest, elapsed / half));
        co_await NextFrame();
        if (!node) co_return;
    }
    // Frame times seldom add up to exactly 0.1 s, so the saved scale is written back to end on the
    // exact size.
    node->SetLocalScale(rest);
    changing = false;
}

// The anchor copies the hand's pose at the moment of the call, so the hand must already have its
// final grab rotation. Being kinematic, it does not yield to the joint's pull.
GameObject* WobbelMan::CreateFixPoint(const char* name, Rigidbody* hand) {
    GameObject* anchor = scene().CreateGameObject(name, &transform());
    anchor->transform().SetPositionAndRotation(hand->transform().position(),
                                               hand->transform().rotation());
    anchor->AddComponent<Rigidbody>()->isKinematic = true;
    return anchor;
}

void WobbelMan::FixHands() {
    // The switch to kinematic and back lets the turn through without the body fighting it.
    leftHand->isKinematic = true;
    if (leftForearm) OrientHand(leftHand.Get(), leftForearm.Get(), initLeftHandQuat, -45);
    leftHand->isKinematic = false;
    rightHand->isKinematic = true;
    if (rightForearm) OrientHand(rightHand.Get(), rightForearm.Get(), initRightHandQuat, 45);
    rightHand->isKinematic = false;
    // The rotation freeze comes 0.1 s later and is looked up by name, so the string must match the
    // invoke table's entry.
    Invoke("FixedHandsRotation", 0.1f);
    for (const Ref<SpringJoint>& spring : springJoints)
        if (spring) spring->damper = 500;

    rightHandFixPoint = CreateFixPoint("RightHandFixPoint", rightHand.Get());
    leftHandFixPoint = CreateFixPoint("LeftHandFixPoint", leftHand.Get());
    // The joints are connected before their axes lock, so that the lock holds each hand to its own
    // new anchor.
    if (ConfigurableJoint* j = rightHandJoint.Get())
        j->connectedBody = rightHandFixPoint->GetComponent<Rigidbody>();
    if (ConfigurableJoint* j = leftHandJoint.Get())
        j->connectedBody = leftHandFixPoint->GetComponent<Rigidbody>();
    SetMotions(rightHandJoint.Get(), ConfigurableJointMotion::Locked);
    SetMotions(leftHandJoint.Get(), ConfigurableJointMotion::Locked);
}

void WobbelMan::FixedHandsRotation() {
    // A hand may have gone during the delay, hence the tests.
    if (leftHand) leftHand->constraints = RigidbodyConstraints::FreezeRotation;
    if (rightHand) rightHand->constraints = RigidbodyConstraints::FreezeRotation;
}

// Undoes FixHands: frees the axes, disconnects, then destroys the anchors, so no joint still
// refers to a destroyed body. Everything is tested, so a call without a grab does no harm. It
// leaves displayEffect set; until ResetEffectFlag clears it, KeepAwayHand cannot grab again.
void WobbelMan::ReleaseHands() {
    SetMotions(rightHandJoint.Get(), ConfigurableJointMotion::Free);
    SetMotions(leftHandJoint.Get(), ConfigurableJointMotion::Free);
    if (ConfigurableJoint* j = rightHandJoint.Get()) j->connectedBody = nullptr;
    if (ConfigurableJoint* j = leftHandJoint.Get()) j->connectedBody = nullptr;
    if (GameObject* anchor = rightHandFixPoint.Get()) Destroy(anchor);
    if (GameObject* anchor = leftHandFixPoint.Get()) Destroy(anchor);
    for (const Ref<SpringJoint>& spring : springJoints)
        if (spring) spring->damper = 400;
    if (leftHand) leftHand->constraints = RigidbodyConstraints::None;
    if (rightHand) rightHand->constraints = RigidbodyConstraints::None;
}

void WobbelMan::ResetSpringForce() {
    for (const Ref<SpringJoint>& spring : springJoints)
        if (spring) spring->spring = float(defaultSpringForce);
}

// Five times the default, 1200 to 6000. The value is assigned rather than multiplied, so repeated
// calls do not add up.
void WobbelMan::IncreaseSpringForce() {
    for (const Ref<SpringJoint>& spring : springJoints)
        if (spring) spring->spring = float(defaultSpringForce) * 5;
}

void WobbelMan::ResetEffectFlag() {
    displayEffect = false;
}

// A grounded hand is stopped; one in the air is pushed outwards, down and forward, mirrored in x.
// The lower legs are pushed up and back at the same time.
void WobbelMan::DownHands() {
    if (leftHandOnGround)
        leftHand->SetVelocity(Vec3::zero);
    else
        leftHand->AddForce(Vector3(-400, -300, 200));
    if (rightHandOnGround)
        rightHand->SetVelocity(Vec3::zero);
    else
        rightHand->AddForce(Vector3(400, -300, 200));
    leftLeg->AddForce(Vector3(0, 100, -200));
    rightLeg->AddForce(Vector3(0, 100, -200));
}

// Halves an arm part's velocity relative to the torso once that exceeds 200. With the torso at 10
// and a hand at 310 along z, the difference of 300 becomes 150 and the hand ends at 160. A
// difference above 400 needs more than one call to come under the limit.
void WobbelMan::CalmArms() {
    Vector3 torso = body->velocity();
    for (Rigidbody* part : {leftArm.Get(), leftForearm.Get(), leftHand.Get(), rightArm.Get(),
                            rightForearm.Get(), rightHand.Get()}) {
        if (!part) continue;
        Vector3 rel = part->velocity() - torso;
        if (Vec3::Magnitude(rel) > 200) part->SetVelocity(torso + 0.5f * rel);
    }
}
