/*
 * Builds and steps the character's thirteen-part body and tracks which parts are still attached.
 * Awake comes first: it collects the bodies from the parts, then tunes them, and stops before
 * tuning when one is unset. FixedUpdate then works in order through ground probes, head and arm
 * steps, death, part breaking, list update and centre of mass, later steps reading what earlier
 * ones left. rigidbodyList holds the attached bodies and shrinks as limbs break, while the named
 * body members go on pointing at parts that came off. CheckClick and CheckWallFlag set state that
 * the step reads.
 */
#include "game/character/wobbel_man.h"

#include <algorithm>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "game/character/contrail.h"
#include "game/character/hip.h"
#include "game/character/man_part.h"

using namespace wm;

namespace {

bool AnyTagged(const std::vector<Collider*>& colliders, std::string_view tag) {
    return std::any_of(colliders.begin(), colliders.end(),
                       [tag](const Collider* c) { return c->gameObject().CompareTag(tag); });
}

/// True at the first collider tagged "Ground", false when only others touch, unchanged when
/// nothing does.
void ProbeGround(const Vector3& centre, float radius, bool& flag) {
    for (const Collider* c : Physics::OverlapSphere(centre, radius)) {
        if (c->gameObject().CompareTag("Ground")) {
            flag = true;
            return;
        }
        // The search goes on after a collider that is not ground, because a later one may still
        // be.
        flag = false;
    }
}

}  // namespace

// Creation.

void WobbelMan::Awake() {
    // Runs parallel to bodies below: entry i of one belongs to entry i of the other, so a change
    // of order must be made in both.
    manParts = {hipsManPart,     leftThighManPart, leftLegManPart,  rightThighManPart,
                rightLegManPart, bodyManPart,      leftArmManPart,  leftForearmManPart,
                leftHandManPart, headManPart,      rightArmManPart, rightForearmManPart,
                rightHandManPart};
    Ref<Rigidbody>* bodies[] = {&hips,     &leftThigh,    &leftLeg,     &rightThigh, &rightLeg,
                                &body,     &leftArm,      &leftForearm, &leftHand,   &head,
                                &rightArm, &rightForearm, &rightHand};
    rigidbodyList.clear();
    for (size_t i = 0; i < manParts.size(); ++i) {
        ManPart* part = manParts[i].Get();
        // An unset part is logged and skipped so that one pass reports every missing part; the
        // check after the loop then ends the setup.
        if (!part || !part->rb) {
            Log::Errorf("WobbelMan: body part {} of '{}' is not set", i + 1, gameObject().name);
            continue;
        }
        *bodies[i] = part->rb;
        rigidbodyList.push_back(part->rb);
    }
    if (!hips || !leftThigh || !leftLeg || !rightThigh || !rightLeg || !body || !leftArm ||
        !leftForearm || !leftHand || !head || !rightArm || !rightForearm || !rightHand)
        return;

    // Hands keep their world rotation here, thighs and legs their local one, so the two kinds of
    // saved value cannot be swapped for each other.
    initLeftHandQuat = leftHand->transform().rotation();
    initRightHandQuat = rightHand->transform().rotation();
    initLeftThighQuat = leftThigh->transform().localRotation();
    initLeftLegQuat = leftLeg->transform().localRotation();
    initRightThighQuat = rightThigh->transform().localRotation();
    initRightLegQuat = rightLeg->transform().localRotation();
    initLeftHandEulerAngles = leftHand->transform().localEulerAngles();
    initRightHandEulerAngles = rightHand->transform().localEulerAngles();

    int bodyLayer = LayerMask::NameToLayer("Body");
    for (const Ref<Rigidbody>& rb : rigidbodyList) rb->gameObject().layer = bodyLayer;
    arms = {&leftArm->gameObject(),  &leftForearm->gameObject(),  &leftHand->gameObject(),
            &rightArm->gameObject(), &rightForearm->gameObject(), &rightHand->gameObject()};
    for (const Ref<Rigidbody>& rb : rigidbodyList) rb->drag = rigidbodyDrag;

    if (auto trail = Resources::Load<Template>("Prefabs/Contrail1")) {
        for (Rigidbody* rb : {leftLeg.Get(), rightLeg.Get(), leftHand.Get(), rightHand.Get()}) {
            // Hangs the trail up to three levels below the limb's own node.
            GameObject* copy = Instantiate(trail, FindInnerNode(&rb->transform(), 3));
            if (!copy) continue;
            copy->transform().SetLocalPosition(Vec3::zero);
            if (auto* contrail = copy->GetComponent<Contrail>()) contrail->Initialize(rb);
        }
    }
    for (Rigidbody* rb : {leftArm.Get(), leftForearm.Get(), rightArm.Get(), rightForearm.Get()})
        rb->constraints = RigidbodyConstraints::FreezeRotationY;

    // Needs manParts and rigidbodyList, both filled above, to find the chosen arm.
    FixOneArm();
    SetSpringJointParameter();
    // Switched on last, after the layers, drag, constraints and spring damping have been set.
    if (GameObject* j = joint.Get()) j->SetActive(true);
}

// Follows the first active child at each level, at most depth levels down, without going back to
// try siblings. With depth 3 it ends at the great-grandchild; if only one level has an active
// child, it returns that child, and with none it returns root itself.
Transform* WobbelMan::FindInnerNode(Transform* root, int depth) {
    for (int i = 0; i < root->childCount(); ++i) {
        Transform* child = root->GetChild(i);
        if (!child->gameObject().activeSelf()) continue;
        return depth - 1 > 0 ? FindInnerNode(child, depth - 1) : child;
    }
    return root;
}

// Picks one hand at random and makes that whole arm unbreakable from the start, so the character
// cannot lose both arms to impacts.
void WobbelMan::FixOneArm() {
    static constexpr const char* names[] = {"Right Hand", "Left Hand"};
    std::string_view picked = names[Random::Range(0, 2)];
    for (const Ref<Rigidbody>& rb : rigidbodyList) {
        if (!rb || rb->gameObject().name != picked) continue;
        KeepArmChain(picked == "Right Hand");
        return;
    }
}

void WobbelMan::KeepArmChain(bool right) {
    static constexpr const char* rightChain[] = {"Right Hand", "Right Forearm", "Right Arm"};
    static constexpr const char* leftChain[] = {"Left Hand", "Left Forearm", "Left Arm"};
    for (const char* name : right ? rightChain : leftChain)
        if (ManPart* part = FindPart(name)) part->KeepJoint();
}

ManPart* WobbelMan::FindPart(std::string_view objectName) const {
    for (const Ref<ManPart>& part : manParts)
        if (part && part->gameObject().name == objectName) return part.Get();
    return nullptr;
}

void WobbelMan::SetSpringJointParameter() {
    for (const Ref<SpringJoint>& spring : springJoints)
        if (spring) spring->damper = 400;
}

// Body model.

bool WobbelMan::IsListed(const Rigidbody* rb) const {
    return rb && std::any_of(rigidbodyList.begin(), rigidbodyList.end(),
                             [rb](const Ref<Rigidbody>& r) { return r.Get() == rb; });
}

void WobbelMan::Unlist(const Rigidbody* rb) {
    if (!rb) return;
    std::erase_if(rigidbodyList, [rb](const Ref<Rigidbody>& r) { return r.Get() == rb; });
}

// Takes broken parts off the list together with whatever hangs from them. If the right arm breaks
// on an intact body, the arm, forearm and hand all go and thirteen entries become ten. Must run
// after the parts' ManualFixedUpdate, which sets hasBroken.
void WobbelMan::UpdateRigidbodyList() {
    for (const Ref<ManPart>& ref : manParts) {
        ManPart* part = ref.Get();
        if (!part || !part->hasBroken || part->hasRemoved) continue;
        Rigidbody* own = part->GetRigidbody();
        Unlist(own);
        // For a part that did not break itself but lost its link to the body through its parent.
        auto drop = [this](const Ref<Rigidbody>& rb, const Ref<ManPart>& owner) {
            Unlist(rb.Get());
            if (ManPart* p = owner.Get()) p->OnRemoved();
        };
        if (own == leftThigh.Get() && IsListed(leftLeg.Get())) drop(leftLeg, leftLegManPart);
        if (own == rightThigh.Get() && IsListed(rightLeg.Get())) drop(rightLeg, rightLegManPart);
        if (own == leftForearm.Get() && IsListed(leftHand.Get())) drop(leftHand, leftHandManPart);
        // If the forearm is already unlisted, the hand went with it earlier, so testing the
        // forearm covers both.
        if (own == leftArm.Get() && IsListed(leftForearm.Get())) {
            drop(leftForearm, leftForearmManPart);
            drop(leftHand, leftHandManPart);
        }
        if (own == rightForearm.Get() && IsListed(rightHand.Get()))
            drop(rightHand, rightHandManPart);
        if (own == rightArm.Get() && IsListed(rightForearm.Get())) {
            drop(rightForearm, rightForearmManPart);
            drop(rightHand, rightHandManPart);
        }
        // Marks the part as handled, so later steps skip it and its limb is not dropped again.
        part->hasRemoved = true;
    }

    // The first loss of a hand is handled once. While both hands are listed the method returns
    // without setting hasKeepJoint, so the check repeats on the next step.
    if (hasKeepJoint) return;
    bool right = IsListed(rightHand.Get());
    bool left = IsListed(leftHand.Get());
    if (right && left) return;
    // The arm that still has its hand is made unbreakable; the lost side's flag changes how the
    // ground checks treat it.
    if (right) {
        destroyedLeftHand = true;
        KeepArmChain(true);
    } else {
        destroyedRightHand = true;
        KeepArmChain(false);
    }
    hasKeepJoint = true;
}

// The argument is inverted: true lets parts break, false protects them.
void WobbelMan::RestrictBreak(bool hasLeaveHands) {
    for (const Ref<ManPart>& part : manParts)
        if (part) part->restrictBreak = !hasLeaveHands;
}

// Step and state.

void WobbelMan::FixedUpdate() {
    if (!hips || !body || !leftHand || !rightHand) return;
    {
        // Nothing moves between these probes.
        PhysicsWorld::QueryBatch batch(&scene().GetSubsystem<PhysicsWorld>());
        CheckLeftHandsOnGround();
        CheckRightHandsOnGround();
        CheckHipsNearGround();
    }
    if (leftHandOnGround && rightHandOnGround) {
        handsOnGround = true;
    } else {
        handsOnGround = false;
        PullHead();
        CalmArms();
    }
    UpdateArmDir();
    if (handsOnGround && hasClick) KeepAwayHand();
    CheckDead();
    // Breaking comes before the list update, so a part that breaks in this step is already left
    // out of the centre of mass below.
    for (const Ref<ManPart>& part : manParts)
        if (part) part->ManualFixedUpdate();
    UpdateRigidbodyList();
    if (!rigidbodyList.empty()) {
        Vector3 sum(0);
        for (const Ref<Rigidbody>& rb : rigidbodyList)
            if (rb) sum += rb->worldCenterOfMass();
        // A plain mean of the parts' centres, not weighted by mass: two bodies centred at heights
        // 0 and 4 give 2 whatever they weigh. With an empty list the last value stays.
        centerOfMass = sum / float(rigidbodyList.size());
    }
}

void WobbelMan::init() {
    if (Renderer* r = renderer.Get()) r->SetSharedMaterial(outlineBody);
    for (const Ref<Renderer>& hand : surfaceHands)
        if (hand) hand->SetSharedMaterial(outlineBody);
}

// Without a pelvis component the character counts as alive, and IsDead agrees.
PlayerState WobbelMan::State() const {
    return hip ? hip->State() : PlayerState::Alive;
}

bool WobbelMan::IsDead() const {
    return hip && hip->IsDead();
}

// Latches: once the pelvis has touched a goal the answer stays true without another query, and
// CheckDead no longer acts.
bool WobbelMan::CheckGoal() {
    if (goal) return true;
    if (!hips) return false;
    if (AnyTagged(Physics::OverlapSphere(hips->position(), 0.1f), "Goal")) goal = true;
    return goal;
}

bool WobbelMan::CheckBodyNearGround() const {
    return body && AnyTagged(Physics::OverlapSphere(body->position(), 2), "Ground");
}

void WobbelMan::CheckHipsNearGround() {
    if (hips) ProbeGround(hips->position(), 5, hipsNearGround);
}

void WobbelMan::CheckLeftHandsOnGround() {
    // A lost hand counts as grounded, so handsOnGround depends on the remaining hand alone.
    // Otherwise it could stay false for good, and KeepAwayHand would never run.
    if (destroyedLeftHand) {
        leftHandOnGround = true;
        return;
    }
    if (leftHand) ProbeGround(leftHand->position(), sphereRadius, leftHandOnGround);
}

void WobbelMan::CheckRightHandsOnGround() {
    if (destroyedRightHand) {
        rightHandOnGround = true;
        return;
    }
    if (rightHand) ProbeGround(rightHand->position(), 0.7f, rightHandOnGround);
}

void WobbelMan::CheckClick(bool click) {
    // Layers are rewritten only when the click state changes. The list of arms is not trimmed when
    // parts come off, so a detached arm changes layer too.
    if (click != hasClick) {
        int layer = LayerMask::NameToLayer(click ? "Arm" : "Body");
        for (const Ref<GameObject>& arm : arms)
            if (arm) arm->layer = layer;
    }
    hasClick = click;
}

void WobbelMan::CheckWallFlag(bool left, bool right, float angle) {
    isLeftWall = left;
    isRightWall = right;
    wallAngle = angle;
    sphereRadius = left || right ? 0.7f : 0.5f;
}

// A plain "either hand" test would always pass after a loss, because the probes hold the lost
// hand's flag true. With the right hand gone and the left in the air, rightHandOnGround is true
// but the result is false, as only the left hand is asked.
bool WobbelMan::CheckForceActiveFlag() const {
    if (destroyedRightHand) return leftHandOnGround || (destroyedLeftHand && rightHandOnGround);
    if (destroyedLeftHand) return rightHandOnGround;
    return leftHandOnGround || rightHandOnGround;
}

void WobbelMan::CheckDead() {
    // Reaching the goal outranks dying: a character that falls afterwards keeps its look and drag.
    // Otherwise this repeats on each step while dead.
    if (goal || !IsDead()) return;
    if (Renderer* r = renderer.Get()) r->SetSharedMaterial(deathColor);
    for (const Ref<Renderer>& hand : surfaceHands)
        if (hand) hand->SetSharedMaterial(deathColor);
    if (State() == PlayerState::Drowned) DrownInWater();
}

// Goes through the named bodies instead of rigidbodyList, so limbs that broke off are slowed in
// the water as well. Replaces the drag set in Awake.
void WobbelMan::DrownInWater() {
    for (const Ref<Rigidbody>* rb :
         {&hips, &leftThigh, &leftLeg, &rightThigh, &rightLeg, &body, &leftArm, &leftForearm,
          &leftHand, &head, &rightArm, &rightForearm, &rightHand})
        if (*rb) (*rb)->drag = 20;
}

void WobbelMan::ShowSkinSmogEffect() {
    auto smoke = Resources::Load<Template>("Prefabs/WearParicle");
    if (!smoke || !hip) return;
    if (GameObject* puff =
            Instantiate(smoke, &transform(), hip->transform().position(), Quat::identity))
        Destroy(puff, 2);
}

// The thirteen bodies and the manParts list are not visited, because Awake derives them from the
// part fields that are.
void WobbelMan::VisitFields(FieldVisitor& v) {
    v("hip", hip);
    v("hipsManPart", hipsManPart);
    v("leftThighManPart", leftThighManPart);
    v("leftLegManPart", leftLegManPart);
    v("rightThighManPart", rightThighManPart);
    v("rightLegManPart", rightLegManPart);
    v("bodyManPart", bodyManPart);
    v("leftArmManPart", leftArmManPart);
    v("leftForearmManPart", leftForearmManPart);
    v("leftHandManPart", leftHandManPart);
    v("headManPart", headManPart);
    v("rightArmManPart", rightArmManPart);
    v("rightForearmManPart", rightForearmManPart);
    v("rightHandManPart", rightHandManPart);
    v("joint", joint);
    v("leftHandJoint", leftHandJoint);
    v("rightHandJoint", rightHandJoint);
    v("springJoints", springJoints);
    v("grabEffect", grabEffect);
    v("renderer", renderer);
    v("outlineBody", outlineBody);
    v("deathColor", deathColor);
    v("surfaceHands", surfaceHands);
}

const InvokeTable* WobbelMan::GetInvokeTable() const {
    // Static, so it is built on the first call, shared by all instances, and the returned pointer
    // stays valid.
    static const InvokeTable table = InvokeTable::Of<WobbelMan>({
        {"FixedHandsRotation", &WobbelMan::FixedHandsRotation},
        {"ReleaseHands", &WobbelMan::ReleaseHands},
        {"RestrictRotate", &WobbelMan::RestrictRotate},
        {"RestrictRotate2", &WobbelMan::RestrictRotate2},
        {"RestrictRotation3", &WobbelMan::RestrictRotation3},
        {"ResetRestrictingRotation", &WobbelMan::ResetRestrictingRotation},
        {"ShowSkinSmogEffect", &WobbelMan::ShowSkinSmogEffect},
    });
    return &table;
}
