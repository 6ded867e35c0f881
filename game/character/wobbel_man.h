#pragma once
// The ragdoll controller: the character's thirteen jointed bodies, its hands that grab the ground
// and let go, the forces that pull and fling it, and its per-physics-step probes and state
// checks. The player controller drives it; both run once per physics step, each reading what the
// other left in the step before.

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/character/player_state.h"

class Hip;
class ManPart;

class WobbelMan final : public wm::Component {
public:
    /// Linear drag of every part at rest.
    static constexpr float rigidbodyDrag = 0.15f;

    // Scene-set fields.
    wm::Ref<::Hip> hip;
    wm::Ref<ManPart> hipsManPart, leftThighManPart, leftLegManPart, rightThighManPart,
        rightLegManPart, bodyManPart, leftArmManPart, leftForearmManPart, leftHandManPart,
        headManPart, rightArmManPart, rightForearmManPart, rightHandManPart;
    /// Activated as the last step of creation.
    wm::Ref<wm::GameObject> joint;
    /// The joints that pin each hand to its anchor during a grab.
    wm::Ref<wm::ConfigurableJoint> leftHandJoint, rightHandJoint;
    /// The arm springs; missing entries are skipped.
    std::vector<wm::Ref<wm::SpringJoint>> springJoints;
    /// Spawned at each hand on a grab.
    std::shared_ptr<wm::Template> grabEffect;
    wm::Ref<wm::Renderer> renderer;
    std::shared_ptr<wm::Material> outlineBody;
    std::shared_ptr<wm::Material> deathColor;
    std::vector<wm::Ref<wm::Renderer>> surfaceHands;

    // Tuning, fixed by construction.
    int forceMagnitude = 40;
    int defaultSpringForce = 1200;
    int pullForce = 200;
    int pullHeadForce = 50;
    int maxVelocityY = 50;

    // Filled at creation from each part's body, in the parts' order.
    wm::Ref<wm::Rigidbody> hips, leftThigh, leftLeg, rightThigh, rightLeg, body, leftArm,
        leftForearm, leftHand, head, rightArm, rightForearm, rightHand;
    /// All parts, in registration order.
    std::vector<wm::Ref<ManPart>> manParts;
    /// The bodies still attached to the character.
    std::vector<wm::Ref<wm::Rigidbody>> rigidbodyList;
    /// Objects of leftArm, leftForearm, leftHand, rightArm, rightForearm, rightHand.
    std::array<wm::Ref<wm::GameObject>, 6> arms;
    /// The surviving arm chain was made unbreakable after a hand was lost.
    bool hasKeepJoint = false;

    // Rest pose, captured at creation.
    wm::Quaternion initLeftHandQuat{1, 0, 0, 0}, initRightHandQuat{1, 0, 0, 0};
    wm::Vector3 initLeftHandEulerAngles{0}, initRightHandEulerAngles{0};
    wm::Quaternion initLeftThighQuat{1, 0, 0, 0}, initLeftLegQuat{1, 0, 0, 0},
        initRightThighQuat{1, 0, 0, 0}, initRightLegQuat{1, 0, 0, 0};

    /// Anchors that exist while the hands are pinned.
    wm::Ref<wm::GameObject> rightHandFixPoint, leftHandFixPoint;
    bool hasChangingLeftHands = false;
    bool hasChangingRightHands = false;
    /// Radius of the left hand's ground probe; set by the wall report.
    float sphereRadius = 0;
    // The player's press and wall report of the last step.
    bool hasClick = false;
    bool isLeftWall = false;
    bool isRightWall = false;
    float wallAngle = 0;
    /// The dragging drag, friction and leg lock are on; the player clears it after a launch.
    bool hasSetDragAndFriction = false;
    /// The pelvis has reached the goal; latched.
    bool goal = false;

    // Read-outs.
    bool hasDestroyedLeftHand() const { return destroyedLeftHand; }
    bool hasDestroyedRightHand() const { return destroyedRightHand; }
    /// The current press has grabbed.
    bool hasDisplayEffect() const { return displayEffect; }
    bool isLeftHandOnGround() const { return leftHandOnGround; }
    bool isRightHandOnGround() const { return rightHandOnGround; }
    /// Both hands touch ground; a lost hand counts as touching.
    bool isHandsOnGround() const { return handsOnGround; }
    /// Ground within 5 units of the pelvis.
    bool isHipsNearGround() const { return hipsNearGround; }
    /// Mean world centre of mass of the attached bodies, refreshed every physics step.
    wm::Vector3 averageCenterOfMass() const { return centerOfMass; }
    /// Distance from each hand's body to the torso's.
    float leftArmLength() const;
    float rightArmLength() const;

    // Creation.
    /// Makes one hand's arm chain, picked at random, unbreakable.
    void FixOneArm();
    void SetSpringJointParameter();
    /// The first active child, descending `depth` levels; `root` itself when none is active.
    static wm::Transform* FindInnerNode(wm::Transform* root, int depth);

    // Body model.
    /// Takes broken parts (and the parts they carry) out of rigidbodyList.
    void UpdateRigidbodyList();
    /// Every part becomes immune to damage unless the hands have let go.
    void RestrictBreak(bool hasLeaveHands);

    // Hands.
    void CheckLeftHandsOnGround();
    void CheckRightHandsOnGround();
    void UpdateArmDir();
    /// Spreads the hands apart, or grabs once they are far enough apart.
    void KeepAwayHand();
    void DisplayGrabEffect(const std::shared_ptr<wm::Template>& effect);
    wm::Routine ChangeRightHandSize();
    wm::Routine ChangeLeftHandSize();
    /// Pins both hands to new kinematic anchors.
    void FixHands();
    void FixedHandsRotation();
    /// Unpins both hands and destroys the anchors.
    void ReleaseHands();
    void ResetSpringForce();
    void IncreaseSpringForce();
    void ResetEffectFlag();
    void DownHands();
    void CalmArms();

    // Motion.
    void PullHead();
    /// `pos` is the player's pull vector.
    void DragBackward(const wm::Vector3& pos);
    /// Linear drag of the upper arms and forearms.
    void ChangeDrag(float drag);
    void ChangeAngularDrag(float drag);
    void EliminatePhysicsMaterialsFriction();
    void SetPhysicsMaterialsFriction();
    void LockLegs();
    void UnlockLegs();
    /// First launch stage: a velocity for the head (or torso), then the boost.
    void Jump01(const wm::Vector3& jumpDir);
    /// Second launch stage: a velocity for the head, torso, pelvis and legs.
    void Jump02(const wm::Vector3& jumpDir);
    void BoostVelocity(float boostSpeed);
    /// Steers sideways by pos.x alone.
    void MoveInTheAir(const wm::Vector3& pos, int skinIndex);
    void MoveInTheAir(float x, float y, float z, int skinIndex) {
        MoveInTheAir(wm::Vector3(x, y, z), skinIndex);
    }
    bool MoveInTheAirRecommended() const;
    void RestrictVerticalVelopcity();
    /// Holds the pelvis' rotation for 0.5 s, then freezes its rotation about Y and Z. The caller
    /// starts the routine on itself.
    wm::Routine RestrictHipRotate();
    void ResetRestrictingRotation();
    /// An acceleration of the pelvis and torso.
    void AddForceHips(const wm::Vector3& force);
    /// A timed rotation lock for scene bindings; three steps a second apart.
    void RestrictRotate();
    void RestrictRotate2();
    void RestrictRotation3();
    wm::Vector3 Velocity() const { return GetHipVelocity(); }
    wm::Vector3 GetHipVelocity() const;
    wm::Vector3 GetHipPosition() const;

    // Step and state.
    /// The start-of-level look.
    void init();
    PlayerState State() const;
    bool IsDead() const;
    /// True from the first step the pelvis touches the goal volume on.
    bool CheckGoal();
    /// Ground within 2 units of the torso.
    bool CheckBodyNearGround() const;
    void CheckHipsNearGround();
    void CheckClick(bool hasClick);
    void CheckWallFlag(bool isLeftWall, bool isRightWall, float wallAngle);
    /// An attached hand is on the ground.
    bool CheckForceActiveFlag() const;
    void CheckDead();
    void DrownInWater();
    void ShowSkinSmogEffect();

    /// The creation-time set-up.
    void Awake() override;
    /// The character step.
    void FixedUpdate() override;
    void VisitFields(wm::FieldVisitor& v) override;
    const wm::InvokeTable* GetInvokeTable() const override;

private:
    wm::Routine ChangeHandSize(wm::Rigidbody* hand, bool& changing);
    /// Sets the hand's world rotation from its rest pose and the direction to its forearm.
    void OrientHand(wm::Rigidbody* hand, wm::Rigidbody* forearm, const wm::Quaternion& rest,
                    float zTurn);
    bool IsListed(const wm::Rigidbody* rb) const;
    void Unlist(const wm::Rigidbody* rb);
    ManPart* FindPart(std::string_view objectName) const;
    void KeepArmChain(bool right);
    wm::GameObject* CreateFixPoint(const char* name, wm::Rigidbody* hand);

    bool destroyedLeftHand = false;
    bool destroyedRightHand = false;
    bool displayEffect = false;
    bool leftHandOnGround = false;
    bool rightHandOnGround = false;
    bool handsOnGround = false;
    bool hipsNearGround = false;
    wm::Vector3 centerOfMass{0};
};
