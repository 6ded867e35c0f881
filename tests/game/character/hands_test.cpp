/*
 * Exercises the character's hands by setting up a wall state and hand positions, calling the
 * character's hand methods directly, and reading back velocities, joints and flags. Wall state
 * goes in first, because both the spread-or-grab decision and the reach of the left ground probe
 * depend on it. Ground flags come from explicit probes, which tests run before the methods that
 * act on planted or airborne hands. A grab leaves state behind (anchors, locked joints, an effect
 * flag) that needs both a release and a flag reset before the next grab. Frames are stepped only
 * where an effect is delayed or spread over time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/character/character_fixture.h"
#include "tests/support/expect_near.h"

using namespace wm;
using character_test::CharacterScene;
using test::ExpectNear;

class Hands : public CharacterScene {
protected:
    /// Both hands still, `d` apart across x, resting on the ground ahead of the body.
    void PlaceHands(float d) {
        // The hands sit symmetrically about x = 0, so d = 5 puts them at -2.5 and 2.5. Height and
        // depth are equal, which makes d the full distance between them.
        Move(man->leftHand.Get(), {-d / 2, 0.3f, 2});
        Move(man->rightHand.Get(), {d / 2, 0.3f, 2});
        // Velocities are cleared so that whatever a hand moves at afterwards comes from the method
        // under test.
        man->leftHand->SetVelocity(Vec3::zero);
        man->rightHand->SetVelocity(Vec3::zero);
    }
    // The angle is in degrees. The setting stays in force for later calls, so a test that changes
    // walls midway must call this again before probing.
    void Walls(bool left, bool right, float angle) { man->CheckWallFlag(left, right, angle); }
};

struct SpreadCase {
    bool left, right;
    float angle, d;
    bool grab;
    Vector3 rightDv, leftDv;  // in units of forceMagnitude: impulse / 40
};

// Each case makes one decision: hands closer than the threshold are pushed apart, hands at or
// beyond it grab and receive no push. The threshold is 4.5 without a wall or with one up to 30
// degrees, and 3.5 with a steeper one.
class SpreadOrGrab : public Hands, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadOrGrab, PushesApartBelowTheThresholdAndGrabsAtIt) {
    const SpreadCase& c = GetParam();
    Walls(c.left, c.right, c.angle);
    PlaceHands(c.d);
    man->KeepAwayHand();
    // The effect flag and the anchor must agree: a grab sets both, a push sets neither.
    EXPECT_EQ(man->hasDisplayEffect(), c.grab);
    EXPECT_EQ(bool(man->rightHandFixPoint), c.grab);
    // An impulse changes velocity by impulse / mass. The hands start at rest, so their velocity
    // after the call is exactly that change, and the tolerance scales with the same unit.
    float unit = float(man->forceMagnitude) / man->rightHand->mass;
    ExpectNear(man->rightHand->velocity(), c.rightDv * unit, 1e-3f * unit, "right hand");
    ExpectNear(man->leftHand->velocity(), c.leftDv * unit, 1e-3f * unit, "left hand");
}

// The unturned push is (1, 0, 1) for the right hand and (-1, 0, 1) for the left. At strength 3 and
// turned 45 degrees away from a left wall, the right one becomes (0, 0, 3 * sqrt(2)) and the left
// one (-3 * sqrt(2), 0, 0). A right wall turns them the other way.
constexpr float kR = 4.2426407f;  // 3 * sqrt(2)
// Above 45 degrees the turn is 60 degrees at strength 5. For a left wall, (5, 0, 5) has x = 5 *
// (0.5 - 0.866) = -1.83 and z = 5 * (0.866 + 0.5) = 6.83.
constexpr float kA = 1.8301270f;  // 5 * (sin 60 - cos 60)
constexpr float kB = 6.8301270f;  // 5 * (sin 60 + cos 60)

// Cases come in pairs on either side of a limit, such as 4.5 and 4.49 or 45 and 46 degrees, so
// turning a strict comparison into an inclusive one makes a case fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadOrGrab,
    ::testing::Values(SpreadCase{false, false, 0, 4.5f, true, {0, 0, 0}, {0, 0, 0}},
                      SpreadCase{false, false, 0, 4.49f, false, {1, 0, 1}, {-1, 0, 1}},
                      // A wall at exactly 30 degrees keeps the wide threshold.
                      SpreadCase{true, false, 30, 4.0f, false, {0, 0, kR}, {-kR, 0, 0}},
                      SpreadCase{true, false, 31, 3.5f, true, {0, 0, 0}, {0, 0, 0}},
                      SpreadCase{true, false, 31, 3.49f, false, {0, 0, kR}, {-kR, 0, 0}},
                      // Exactly 45: still the 45 degree turn at strength 3.
                      SpreadCase{true, false, 45, 3.0f, false, {0, 0, kR}, {-kR, 0, 0}},
                      SpreadCase{true, false, 46, 3.0f, false, {-kA, 0, kB}, {-kB, 0, -kA}},
                      SpreadCase{false, true, 45, 3.0f, false, {kR, 0, 0}, {0, 0, kR}},
                      SpreadCase{false, true, 60, 3.0f, false, {kB, 0, -kA}, {kA, 0, kB}},
                      // Both walls: no turn and strength 1, but the narrow threshold.
                      SpreadCase{true, true, 60, 3.0f, false, {1, 0, 1}, {-1, 0, 1}},
                      SpreadCase{true, true, 60, 3.6f, true, {0, 0, 0}, {0, 0, 0}}));

TEST_F(Hands, AGrabPinsBothHandsToKinematicAnchors) {
    Walls(false, false, 0);
    PlaceHands(5);
    man->KeepAwayHand();
    // These stop the test on failure because the anchors are dereferenced right after.
    ASSERT_TRUE(man->leftHandFixPoint);
    ASSERT_TRUE(man->rightHandFixPoint);
    EXPECT_EQ(man->leftHandFixPoint->name, "LeftHandFixPoint");
    EXPECT_EQ(man->rightHandFixPoint->name, "RightHandFixPoint");
    // The anchors hang from the root, not from the hands, so they do not follow the bodies they
    // hold.
    EXPECT_EQ(man->rightHandFixPoint->transform().parent(), &root->transform());
    ExpectNear(man->rightHandFixPoint->transform().position(), {2.5f, 0.3f, 2}, 1e-5f, "anchor");
    auto* anchor = man->rightHandFixPoint->GetComponent<Rigidbody>();
    ASSERT_TRUE(anchor);
    EXPECT_TRUE(anchor->isKinematic);
    EXPECT_EQ(man->rightHandJoint->connectedBody.Get(), anchor);
    EXPECT_EQ(man->leftHandJoint->connectedBody.Get(),
              man->leftHandFixPoint->GetComponent<Rigidbody>());
    for (ConfigurableJoint* j : {man->leftHandJoint.Get(), man->rightHandJoint.Get()}) {
        EXPECT_EQ(j->xMotion, ConfigurableJointMotion::Locked);
        EXPECT_EQ(j->yMotion, ConfigurableJointMotion::Locked);
        EXPECT_EQ(j->zMotion, ConfigurableJointMotion::Locked);
    }
    // The damper is 500 while grabbing and goes back to 400 on release.
    for (const Ref<SpringJoint>& s : man->springJoints) EXPECT_FLOAT_EQ(s->damper, 500);
    // The rotation freezes a tenth of a second later.
    EXPECT_EQ(man->leftHand->constraints, RigidbodyConstraints::None);
    // At 0.02 s a frame, six frames cover 0.12 s, just past the delay of 0.1 s.
    Frames(6);
    EXPECT_EQ(man->leftHand->constraints, RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(man->rightHand->constraints, RigidbodyConstraints::FreezeRotation);
}

TEST_F(Hands, EachPressGrabsOnceUntilTheFlagIsReset) {
    Walls(false, false, 0);
    PlaceHands(5);
    man->KeepAwayHand();
    // Kept only to compare identity; it is not dereferenced after the release.
    GameObject* first = man->rightHandFixPoint.Get();
    PlaceHands(5);
    // An odd velocity shows that the second call neither grabs nor pushes: it must come through
    // unchanged.
    man->leftHand->SetVelocity({1, 2, 3});
    man->KeepAwayHand();
    EXPECT_EQ(man->rightHandFixPoint.Get(), first);
    EXPECT_EQ(man->leftHand->velocity(), Vector3(1, 2, 3));
    man->ReleaseHands();
    // Releasing alone does not allow another grab. The flag has to be cleared too, after which the
    // same hand positions grab again with a new anchor.
    man->ResetEffectFlag();
    EXPECT_FALSE(man->hasDisplayEffect());
    man->KeepAwayHand();
    EXPECT_TRUE(man->hasDisplayEffect());
    EXPECT_TRUE(man->rightHandFixPoint);
    EXPECT_NE(man->rightHandFixPoint.Get(), first);
}

TEST_F(Hands, ReleaseFreesTheHandsAndDestroysTheAnchors) {
    Walls(false, false, 0);
    PlaceHands(5);
    man->KeepAwayHand();
    // Waits until the delayed rotation freeze has taken hold; otherwise the check for no
    // constraints would pass without the release undoing anything.
    Frames(6);
    man->ReleaseHands();
    // A frame passes before the anchors are looked for, so callers should not count on them being
    // gone as soon as ReleaseHands returns.
    Frames(1);
    EXPECT_FALSE(man->leftHandFixPoint);
    EXPECT_FALSE(man->rightHandFixPoint);
    EXPECT_EQ(root->transform().Find("RightHandFixPoint"), nullptr);
    for (ConfigurableJoint* j : {man->leftHandJoint.Get(), man->rightHandJoint.Get()}) {
        EXPECT_FALSE(j->connectedBody);
        EXPECT_EQ(j->xMotion, ConfigurableJointMotion::Free);
        EXPECT_EQ(j->yMotion, ConfigurableJointMotion::Free);
        EXPECT_EQ(j->zMotion, ConfigurableJointMotion::Free);
    }
    EXPECT_EQ(man->leftHand->constraints, RigidbodyConstraints::None);
    EXPECT_EQ(man->rightHand->constraints, RigidbodyConstraints::None);
    for (const Ref<SpringJoint>& s : man->springJoints) EXPECT_FLOAT_EQ(s->damper, 400);
}

TEST_F(Hands, SpringsAreStiffFromAReleaseToTheNextPress) {
    // The press sets the soft value and the release the stiff one, five times as high.
    man->ResetSpringForce();
    for (const Ref<SpringJoint>& s : man->springJoints) EXPECT_FLOAT_EQ(s->spring, 1200);
    man->IncreaseSpringForce();
    for (const Ref<SpringJoint>& s : man->springJoints) EXPECT_FLOAT_EQ(s->spring, 6000);
}

TEST_F(Hands, MissingSpringEntriesAreSkipped) {
    // The empty entry goes in front, so the loops meet it first and the former first spring is now
    // at index 1.
    man->springJoints.insert(man->springJoints.begin(), Ref<SpringJoint>());
    man->ResetSpringForce();
    man->SetSpringJointParameter();
    EXPECT_FLOAT_EQ(man->springJoints[1]->spring, 1200);
}

TEST_F(Hands, ProbesSeeGroundOnlyWhenTaggedAndKeepTheirValueOnNothing) {
    Walls(false, false, 0);
    PlaceHands(4);
    man->CheckLeftHandsOnGround();
    EXPECT_TRUE(man->isLeftHandOnGround());
    // In the air the sphere still touches the hand's own collider: not ground.
    Move(man->leftHand.Get(), {-2, 30, 2});
    man->CheckLeftHandsOnGround();
    EXPECT_FALSE(man->isLeftHandOnGround());
    Move(man->rightHand.Get(), {2, 0.3f, 2});
    man->CheckRightHandsOnGround();
    EXPECT_TRUE(man->isRightHandOnGround());
    // Touching nothing at all: unchanged.
    Move(man->rightHand.Get(), {2, 30, 2});
    // With its own collider off, the hand's probe finds nothing. The flag was true from the probe
    // before, so staying true shows that an empty result leaves it alone and does not clear it.
    man->rightHand->GetComponent<Collider>()->SetEnabled(false);
    man->CheckRightHandsOnGround();
    EXPECT_TRUE(man->isRightHandOnGround());
}

TEST_F(Hands, TheLeftProbeWidensNextToAWallAndTheRightOneIsAlwaysWide) {
    // Wrist 0.6 above the ground: within 0.7, not within 0.5.
    Move(man->leftHand.Get(), {-2, 0.6f, 2});
    Move(man->rightHand.Get(), {2, 0.6f, 2});
    Walls(false, false, 0);
    man->CheckLeftHandsOnGround();
    man->CheckRightHandsOnGround();
    EXPECT_FALSE(man->isLeftHandOnGround());
    EXPECT_TRUE(man->isRightHandOnGround());
    // Both hands stay at 0.6; only the wall state changes, so the new result comes from the wider
    // reach of the left probe.
    Walls(false, true, 10);
    man->CheckLeftHandsOnGround();
    EXPECT_TRUE(man->isLeftHandOnGround());
}

TEST_F(Hands, ALostHandCountsAsPlantedSoTheOtherDecides) {
    bool right = RightArmBreakable();
    ManPart* hand = right ? man->rightHandManPart.Get() : man->leftHandManPart.Get();
    // One above the threshold is enough for the next step to tear the hand off.
    hand->damage = hand->damageThreshold + 1;
    man->FixedUpdate();
    // The time scale is global, so it is put back to 1 in case the break changed it.
    Time::timeScale = 1;
    Rigidbody* kept = right ? man->leftHand.Get() : man->rightHand.Get();
    Move(kept, {0, 30, 0});
    man->FixedUpdate();
    // The combined flag needs both hands. The lost one reads true, so the raised remaining hand
    // alone makes it false, and lowering that hand makes it true.
    EXPECT_FALSE(man->isHandsOnGround());
    EXPECT_TRUE(right ? man->isRightHandOnGround() : man->isLeftHandOnGround());
    Move(kept, {0, 0.3f, 3});
    man->FixedUpdate();
    EXPECT_TRUE(man->isHandsOnGround());
}

TEST_F(Hands, InTheAirHandsReturnToTheirRestAngles) {
    Vector3 rest = man->initLeftHandEulerAngles;
    Move(man->leftHand.Get(), {-2, 30, 2});
    man->leftHand->transform().SetLocalEulerAngles({10, 20, 30});
    // UpdateArmDir goes by the stored ground flag, so the probe must run first to mark the hand as
    // airborne.
    man->CheckLeftHandsOnGround();
    man->UpdateArmDir();
    ExpectNear(man->leftHand->transform().localEulerAngles(), rest, 1e-3f, "rest angles");
}

TEST_F(Hands, AfterTheGrabTheHandsKeepTheirTurn) {
    Walls(false, false, 0);
    PlaceHands(5);
    man->CheckLeftHandsOnGround();
    man->CheckRightHandsOnGround();
    man->KeepAwayHand();
    Quaternion held = man->rightHand->transform().rotation();
    // Moving the forearm changes the direction of the arm, so an unchanged hand rotation shows
    // that the turn is no longer recomputed after a grab.
    Move(man->rightForearm.Get(), {0, 5, -3});
    man->UpdateArmDir();
    EXPECT_NEAR(Quat::Angle(man->rightHand->transform().rotation(), held), 0, 1e-3f);
}

TEST_F(Hands, DownHandsHoldsPlantedHandsStill) {
    Walls(false, false, 0);
    PlaceHands(4);
    man->CheckLeftHandsOnGround();
    man->CheckRightHandsOnGround();
    man->leftHand->SetVelocity({5, 0, 0});
    man->rightHand->SetVelocity({0, 5, 0});
    man->DownHands();
    EXPECT_EQ(man->leftHand->velocity(), Vec3::zero);
    EXPECT_EQ(man->rightHand->velocity(), Vec3::zero);
}

TEST_F(Hands, CalmArmsHalvesOnlyRunawaySpeeds) {
    // Speeds are judged relative to the torso. The left hand's excess (300, 0, 0) is halved and
    // the torso's (0, 0, 10) added back, giving (150, 0, 10); the forearm's -260 becomes -130, and
    // so -120.
    man->body->SetVelocity({0, 0, 10});
    man->leftHand->SetVelocity({300, 0, 10});     // 300 faster: halved
    man->rightHand->SetVelocity({0, 200, 10});    // exactly 200: left alone
    man->leftForearm->SetVelocity({0, 0, -250});  // 260 slower: halved towards the torso
    man->CalmArms();
    ExpectNear(man->leftHand->velocity(), {150, 0, 10}, 1e-3f, "left hand");
    ExpectNear(man->rightHand->velocity(), {0, 200, 10}, 1e-3f, "right hand");
    ExpectNear(man->leftForearm->velocity(), {0, 0, -120}, 1e-3f, "left forearm");
}

TEST_F(Hands, ArmLengthIsTheDistanceFromHandToTorso) {
    Move(man->body.Get(), {0, 3, 0});
    // Offsets of 3 and 4 from the torso make a distance of 5.
    Move(man->leftHand.Get(), {-3, 3, 4});
    EXPECT_NEAR(man->leftArmLength(), 5, 1e-5f);
}

TEST_F(Hands, TheSizePulseRestoresTheExactScale) {
    Transform& hand = man->rightHand->transform();
    Vector3 rest = hand.localScale();
    man->StartRoutine(man->ChangeRightHandSize());
    EXPECT_TRUE(man->hasChangingRightHands);
    man->StartRoutine(man->ChangeRightHandSize());  // dropped while the first runs
    float widest = 0;
    for (int i = 0; i < 8; ++i) {
        Frames(1, 0.07f);  // frames longer than the pulse's halves
        widest = std::max(widest, hand.localScale().x);
        EXPECT_FLOAT_EQ(hand.localScale().y, rest.y);
    }
    EXPECT_FLOAT_EQ(widest, rest.x * 2.5f);
    // Compared without tolerance: the routine has to put the saved scale back, since undoing the
    // growth by arithmetic could leave a rounding error that builds up with each pulse.
    EXPECT_EQ(hand.localScale(), rest);
    EXPECT_FALSE(man->hasChangingRightHands);
}
