/*
 * Checks what moves the body: the two launch stages, steering in the air, the backward drag, and
 * the locks on legs and rotation. Tests give the bodies known velocities, call one step and
 * compare, so each factor can be read from the result. Launches depend on the ground flags of the
 * hands, which is why the helpers plant or lift the hands through a character step first. Timed
 * locks run over simulated frames with the ground removed.
 */
#include <gtest/gtest.h>

#include "engine/physics/physic_material.h"
#include "tests/game/character/character_fixture.h"

using namespace wm;
using character_test::CharacterScene;

class Motion : public CharacterScene {
protected:
    /// Both hands on the ground, as the character step finds them.
    void PlantHands() {
        // Without a wall the left probe has its narrow radius, so the hands are set low enough for
        // it. The character step then refreshes the flags that the launches read.
        man->CheckWallFlag(false, false, 0);
        Move(man->leftHand.Get(), {-2.5f, 0.3f, 2});
        Move(man->rightHand.Get(), {2.5f, 0.3f, 2});
        man->FixedUpdate();
        ASSERT_TRUE(man->isHandsOnGround());
    }
    void LiftHands() {
        Move(man->leftHand.Get(), {-2.5f, 40, 2});
        Move(man->rightHand.Get(), {2.5f, 40, 2});
        man->FixedUpdate();
        // Each flag is checked separately, since the combined one would already be false with a
        // single hand in the air.
        ASSERT_FALSE(man->isLeftHandOnGround());
        ASSERT_FALSE(man->isRightHandOnGround());
    }
    void SetAll(const Vector3& v) {
        for (Rigidbody* rb : Bodies()) rb->SetVelocity(v);
    }
    std::vector<Rigidbody*> Bodies() const {
        // Listed by name and not taken from rigidbodyList, so that torn parts, which leave that
        // list, are still covered.
        return {man->hips.Get(),       man->leftThigh.Get(),   man->leftLeg.Get(),
                man->rightThigh.Get(), man->rightLeg.Get(),    man->body.Get(),
                man->leftArm.Get(),    man->leftForearm.Get(), man->leftHand.Get(),
                man->head.Get(),       man->rightArm.Get(),    man->rightForearm.Get(),
                man->rightHand.Get()};
    }
    void Tear(const char* name) {
        ManPart* p = Part(name);
        p->damage = p->damageThreshold + 1;
        man->FixedUpdate();
        Time::timeScale = 1;
    }
};

TEST_F(Motion, AGripLaunchSetsTheHeadThenBoostsEveryAttachedBody) {
    PlantHands();
    SetAll({1, 0, 0});
    // The head first takes the given velocity, then every attached body is multiplied by 1.36: the
    // head's 10 becomes 13.6, and the 1 along x on the others becomes 1.36.
    man->Jump01({0, 10, 20});
    EXPECT_NEAR(man->head->velocity().y, 13.6f, 1e-4f);
    EXPECT_NEAR(man->head->velocity().z, 27.2f, 1e-4f);
    EXPECT_NEAR(man->hips->velocity().x, 1.36f, 1e-5f);
    EXPECT_NEAR(man->rightHand->velocity().x, 1.36f, 1e-5f);
}

TEST_F(Motion, WithoutGripTheLaunchDoesNothing) {
    LiftHands();
    SetAll({1, 0, 0});
    // Both stages are tried in a row, and every body must keep exactly its old velocity.
    man->Jump01({0, 10, 20});
    man->Jump02({0, 10, 20});
    for (Rigidbody* rb : Bodies())
        EXPECT_EQ(rb->velocity(), Vector3(1, 0, 0)) << rb->gameObject().name;
}

TEST_F(Motion, WithoutTheHeadTheTorsoTakesTheLaunch) {
    // Torn before the hands are planted, so the launch already sees a body without a head. The
    // torso then takes the head's place, including the 1.36 boost, and the loose head stays at
    // rest.
    Tear("Head");
    PlantHands();
    SetAll({0, 0, 0});
    man->Jump01({0, 10, 0});
    EXPECT_NEAR(man->body->velocity().y, 13.6f, 1e-4f);
    EXPECT_EQ(man->head->velocity(), Vec3::zero);
}

TEST_F(Motion, TheSecondStageSetsTrunkAndLegsButNotTheArms) {
    PlantHands();
    SetAll({1, 0, 0});
    // This stage assigns the velocity as given, with no boost. The arms keep their old motion and
    // are pulled along only by their joints.
    man->Jump02({0, 16, 48});
    for (Rigidbody* rb : {man->head.Get(), man->body.Get(), man->hips.Get(), man->leftThigh.Get(),
                          man->leftLeg.Get(), man->rightThigh.Get(), man->rightLeg.Get()})
        EXPECT_EQ(rb->velocity(), Vector3(0, 16, 48)) << rb->gameObject().name;
    for (Rigidbody* rb : {man->leftArm.Get(), man->leftForearm.Get(), man->leftHand.Get()})
        EXPECT_EQ(rb->velocity(), Vector3(1, 0, 0)) << rb->gameObject().name;
}

TEST_F(Motion, TheRiseOfThePelvisIsCappedAboveFifty) {
    struct Case {
        float vy, expected;
    };
    // The cap works upwards only: 50 passes, 50.1 is cut to 50, and a fall at -90 is left alone,
    // as are the other two axes.
    for (Case c : {Case{50, 50}, Case{50.1f, 50}, Case{80, 50}, Case{-90, -90}}) {
        man->hips->SetVelocity({3, c.vy, 4});
        man->RestrictVerticalVelopcity();
        EXPECT_EQ(man->hips->velocity(), Vector3(3, c.expected, 4)) << c.vy;
    }
}

TEST_F(Motion, SteeringAddsTwiceTheSidewaysPullToThePelvis) {
    man->hips->SetVelocity({1, 2, 3});
    // Constraints are set beforehand to show that steering leaves a rotation hold in place.
    man->hips->constraints =
        RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ;
    // Only x of the pull counts: 1 + 2 * 1.5 = 4. The nines along y and z must have no effect.
    man->MoveInTheAir({1.5f, 9, 9}, 0);
    EXPECT_EQ(man->hips->velocity(), Vector3(4, 2, 3));
    EXPECT_EQ(man->hips->constraints,
              RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
}

TEST_F(Motion, SteeringIsRecommendedInAFastLevelFlight) {
    Move(man->hips.Get(), {0, 60, 0});
    // The recommendation relies on the stored ground flag, so it has to be refreshed after every
    // move of the pelvis.
    man->CheckHipsNearGround();
    ASSERT_FALSE(man->isHipsNearGround());
    struct Case {
        Vector3 v;
        bool recommended;
    };
    // Both limits are exclusive: a vertical speed of exactly 1 or a forward speed of exactly 15 is
    // already refused.
    for (Case c : {Case{{0, 0.5f, 16}, true}, Case{{0, 1, 16}, false}, Case{{0, 0, 15}, false}}) {
        man->hips->SetVelocity(c.v);
        EXPECT_EQ(man->MoveInTheAirRecommended(), c.recommended) << c.v.y << " " << c.v.z;
    }
    Move(man->hips.Get(), {0, 2, 0});
    man->CheckHipsNearGround();
    // The velocity accepted high up is refused here, so closeness to the ground alone decides.
    man->hips->SetVelocity({0, 0.5f, 16});
    EXPECT_FALSE(man->MoveInTheAirRecommended());
}

TEST_F(Motion, TheDragSetUpIsAppliedOncePerPress) {
    // The thigh starts 30 degrees off, so the return to its initial rotation becomes visible.
    man->leftThigh->transform().SetLocalRotation(Quat::Euler(30, 0, 0));
    man->DragBackward({0, 0.25f, -1});
    EXPECT_TRUE(man->hasSetDragAndFriction);
    for (Rigidbody* rb : {man->leftArm.Get(), man->leftForearm.Get(), man->rightArm.Get(),
                          man->rightForearm.Get()}) {
        EXPECT_FLOAT_EQ(rb->drag, 5);
        EXPECT_FLOAT_EQ(rb->angularDrag, 5);
    }
    EXPECT_FLOAT_EQ(man->leftHand->drag, WobbelMan::rigidbodyDrag);
    EXPECT_FLOAT_EQ(man->head->drag, WobbelMan::rigidbodyDrag);
    EXPECT_FLOAT_EQ(man->hips->GetComponent<Collider>()->material().staticFriction, 0);
    EXPECT_EQ(man->leftLeg->constraints, RigidbodyConstraints::FreezeRotationY);
    EXPECT_EQ(man->leftThigh->constraints, RigidbodyConstraints::None);
    EXPECT_NEAR(Quat::Angle(man->leftThigh->transform().localRotation(), man->initLeftThighQuat), 0,
                1e-3f);
    // A marker value: if the second drag repeated the set-up, it would be overwritten with 5. The
    // guard is hasSetDragAndFriction, which has to be cleared before the next press.
    man->leftArm->drag = 1;
    man->DragBackward({0, 0.25f, -1});
    EXPECT_FLOAT_EQ(man->leftArm->drag, 1);
}

TEST_F(Motion, FrictionChangesTouchEachCollidersOwnMaterialOnly) {
    man->EliminatePhysicsMaterialsFriction();
    for (const Ref<Rigidbody>& rb : man->rigidbodyList) {
        const PhysicMaterial& m = rb->GetComponent<Collider>()->material();
        EXPECT_FLOAT_EQ(m.dynamicFriction, 0) << rb->gameObject().name;
        EXPECT_FLOAT_EQ(m.staticFriction, 0) << rb->gameObject().name;
    }
    // The loaded asset must keep its own friction. Writing to it would change every collider that
    // shares it.
    auto shared = Resources::Load<PhysicMaterial>("PhysicMaterials/WobbelSkin");
    ASSERT_TRUE(shared);
    EXPECT_FLOAT_EQ(shared->staticFriction, 0.8f);
    man->SetPhysicsMaterialsFriction();
    const PhysicMaterial& m = man->head->GetComponent<Collider>()->material();
    EXPECT_FLOAT_EQ(m.dynamicFriction, 0.3f);
    EXPECT_FLOAT_EQ(m.staticFriction, 0.8f);
}

TEST_F(Motion, UnlockingFreesTheShinsOnly) {
    man->LockLegs();
    man->UnlockLegs();
    EXPECT_EQ(man->leftLeg->constraints, RigidbodyConstraints::None);
    EXPECT_EQ(man->rightLeg->constraints, RigidbodyConstraints::None);
    // The arm's lock outlasts UnlockLegs, so code that needs the arms free cannot rely on that
    // call.
    EXPECT_EQ(man->leftArm->constraints, RigidbodyConstraints::FreezeRotationY);
}

// In free fall: a ground contact would free the pelvis (the controller's contact handler).

TEST_F(Motion, TheHipHoldKeepsTheTurnForHalfASecondThenFreezesYAndZ) {
    Destroy(ground);
    Quaternion held = man->hips->transform().localRotation();
    man->StartRoutine(man->RestrictHipRotate());
    Frames(20);  // 0.4 s
    EXPECT_NEAR(Quat::Angle(man->hips->transform().localRotation(), held), 0, 1e-2f);
    // Nothing is frozen yet, so during the hold the turn is kept by the routine itself and not by
    // the physics constraints.
    EXPECT_EQ(man->hips->constraints, RigidbodyConstraints::None);
    // Now 0.6 s have passed, beyond the half second.
    Frames(10);
    EXPECT_EQ(man->hips->constraints,
              RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
    man->ResetRestrictingRotation();
    EXPECT_EQ(man->hips->constraints, RigidbodyConstraints::None);
}

TEST_F(Motion, TheTimedRotationLockStepsDownSecondBySecond) {
    Destroy(ground);
    float hips = man->hips->angularDrag, torso = man->body->angularDrag;
    man->RestrictRotate();
    EXPECT_EQ(man->hips->constraints, RigidbodyConstraints::FreezeRotation);
    EXPECT_FLOAT_EQ(man->hips->angularDrag, hips * 1000);
    EXPECT_FLOAT_EQ(man->body->angularDrag, torso * 1000);
    // 51 frames are 1.02 s, so each check falls just after a full second. The axes come free one
    // at a time: first X, then Z, then Y. The angular drag, raised a thousandfold, is back to its
    // old value by the second step.
    Frames(51);
    EXPECT_EQ(man->hips->constraints,
              RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
    Frames(50);
    EXPECT_EQ(man->hips->constraints, RigidbodyConstraints::FreezeRotationY);
    EXPECT_NEAR(man->hips->angularDrag, hips, 1e-6f);
    Frames(50);
    EXPECT_EQ(man->hips->constraints, RigidbodyConstraints::None);
}

TEST_F(Motion, TheCentreOfMassIsTheMeanOfTheAttachedBodies) {
    // The thigh takes the shin with it, which leaves 11 of the 13 bodies. The fixed divisor below
    // also catches a list of the wrong length. It is a plain mean, not weighted by mass.
    Tear("Left Thigh");
    Vector3 sum(0);
    for (const Ref<Rigidbody>& rb : man->rigidbodyList) sum += rb->worldCenterOfMass();
    Vector3 mean = sum / 11.0f;
    EXPECT_NEAR(man->averageCenterOfMass().x, mean.x, 1e-4f);
    EXPECT_NEAR(man->averageCenterOfMass().y, mean.y, 1e-4f);
    EXPECT_NEAR(man->averageCenterOfMass().z, mean.z, 1e-4f);
}

TEST_F(Motion, TheBackwardDragPullsTheLegsOrElseThePelvis) {
    struct Case {
        std::vector<const char*> torn;  // "X Hand": the hand that may tear
        std::vector<const char*> pulled;
    };
    // Losing a thigh also loses the shin below it, so with the left thigh and the right shin gone
    // no shin is left to pull and the pelvis takes over.
    const Case cases[] = {
        {{}, {"Left Leg", "Right Leg"}},
        {{"Left Leg"}, {"Right Leg"}},
        {{"Right Thigh"}, {"Left Leg"}},
        {{"Left Thigh", "Right Leg"}, {"Hips"}},
        {{"X Hand"}, {"Hips"}},  // a lost hand: the pelvis, not the legs
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Without ground and gravity the drag is the only thing that sets the body moving.
        Destroy(ground);
        Physics::gravity = Vec3::zero;
        for (const char* t : c.torn) {
            std::string name = t;
            // Only one arm can tear, so the placeholder is replaced by the hand on that side.
            if (name == "X Hand") name = RightArmBreakable() ? "Right Hand" : "Left Hand";
            Tear(name.c_str());
        }
        Frames(1);
        // Cleared after the tear and one frame, so that motion caused by the break is not mistaken
        // for the pull.
        SetAll(Vec3::zero);
        for (Rigidbody* rb : Bodies()) rb->SetAngularVelocity(Vec3::zero);
        // In the air: the pull is applied as given, a large push back.
        man->DragBackward({0, 0, -2000});
        Frames(1);
        // What was pulled moves back fastest; every other part only follows through its joints.
        float slowestPulled = 0, fastestOther = 0;
        for (Rigidbody* rb : Bodies()) {
            bool pulled = false;
            for (const char* p : c.pulled) pulled |= rb->gameObject().name == p;
            // Backwards is -z, so the sign is flipped and a larger value means a stronger pull.
            float back = -rb->velocity().z;
            if (pulled)
                slowestPulled = slowestPulled == 0 ? back : std::min(slowestPulled, back);
            else
                fastestOther = std::max(fastestOther, back);
        }
        // Only the order of speeds is checked, since the joints pass part of the pull on to the
        // other bodies within the same frame.
        EXPECT_GT(slowestPulled, fastestOther) << c.pulled[0] << " after " << c.torn.size();
    }
}
