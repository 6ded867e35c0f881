/*
 * Tears the ragdoll apart and checks what is left of it. Most tests plant damage on a part or hand
 * it a made-up collision, run either that part's own check or the man's fixed step, which also
 * prunes the body list, and then read the flags, tags, joints and list. Which arm can tear depends
 * on the random seed, so tests ask for the breakable side before naming a part. Breaking slows the
 * global time scale, and that has to be set back before later steps rely on normal time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/character/contrail.h"
#include "game/character/rigidbody_event_notifier.h"
#include "tests/game/character/character_fixture.h"

using namespace wm;
using character_test::CharacterScene;

namespace {

// The order matters: the set-up test compares both of the man's lists with this table index by
// index.
const char* const kPartNames[] = {"Hips",      "Left Thigh", "Left Leg",  "Right Thigh",
                                  "Right Leg", "Body",       "Left Arm",  "Left Forearm",
                                  "Left Hand", "Head",       "Right Arm", "Right Forearm",
                                  "Right Hand"};

}  // namespace

TEST_F(CharacterScene, SetUpListsTheThirteenPartsInOrderOnTheBodyLayer) {
    // Both sizes are asserted first because the loop below indexes up to 12 and would read past
    // the end of a shorter list.
    ASSERT_EQ(man->manParts.size(), 13u);
    ASSERT_EQ(man->rigidbodyList.size(), 13u);
    int body = LayerMask::NameToLayer("Body");
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(man->manParts[i]->gameObject().name, kPartNames[i]);
        EXPECT_EQ(man->rigidbodyList[i]->gameObject().name, kPartNames[i]);
        EXPECT_EQ(man->rigidbodyList[i]->gameObject().layer, body) << kPartNames[i];
        EXPECT_FLOAT_EQ(man->rigidbodyList[i]->drag, WobbelMan::rigidbodyDrag) << kPartNames[i];
        EXPECT_EQ(man->rigidbodyList[i]->gameObject().tag, "Player") << kPartNames[i];
    }
    // The array of arm objects runs from the left upper arm at 0 to the right hand at 5; only its
    // two ends are checked.
    EXPECT_EQ(man->arms[0], &man->leftArm->gameObject());
    EXPECT_EQ(man->arms[5], &man->rightHand->gameObject());
}

TEST_F(CharacterScene, SetUpFreezesOnlyTheArmsTurnAboutTheVertical) {
    for (Rigidbody* rb :
         {man->leftArm.Get(), man->leftForearm.Get(), man->rightArm.Get(), man->rightForearm.Get()})
        EXPECT_EQ(rb->constraints, RigidbodyConstraints::FreezeRotationY) << rb->gameObject().name;
    // A sample of the other bodies: a hand, the hips and a shin keep every rotation free.
    for (Rigidbody* rb : {man->leftHand.Get(), man->hips.Get(), man->leftLeg.Get()})
        EXPECT_EQ(rb->constraints, RigidbodyConstraints::None) << rb->gameObject().name;
}

TEST_F(CharacterScene, SetUpHangsATrailThreeNodesDownEachLegAndHand) {
    for (Rigidbody* rb :
         {man->leftLeg.Get(), man->rightLeg.Get(), man->leftHand.Get(), man->rightHand.Get()}) {
        Transform* inner = WobbelMan::FindInnerNode(&rb->transform(), 3);
        // The search returns its starting node when it finds no child, so this stops the test
        // before the three parent steps below climb above the limb.
        ASSERT_NE(inner, &rb->transform());
        // Climbing exactly three parents back to the limb proves the full depth was reached and
        // not a shallower node.
        EXPECT_EQ(inner->parent()->parent()->parent(), &rb->transform());
        Contrail* trail = inner->gameObject().GetComponentInChildren<Contrail>();
        ASSERT_TRUE(trail) << rb->gameObject().name;
        EXPECT_EQ(trail->Body(), rb);
        EXPECT_EQ(trail->transform().localPosition(), Vec3::zero);
    }
}

TEST_F(CharacterScene, SetUpDampsTheArmSpringsAndShowsTheJointObject) {
    ASSERT_EQ(man->springJoints.size(), 6u);
    for (const Ref<SpringJoint>& s : man->springJoints) {
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(s->damper, 400);
    }
    ASSERT_TRUE(man->joint);
    EXPECT_TRUE(man->joint->activeSelf());
}

TEST(InnerNode, DescendsIntoTheFirstActiveChildUpToTheDepth) {
    Scene scene;
    GameObject* root = scene.CreateGameObject("Root");
    GameObject* off = scene.CreateGameObject("Off", &root->transform());
    // This is the first child in order, so a search that ignored the active flag would end here
    // and never reach A.
    off->SetActive(false);
    GameObject* a = scene.CreateGameObject("A", &root->transform());
    GameObject* b = scene.CreateGameObject("B", &a->transform());
    GameObject* c = scene.CreateGameObject("C", &b->transform());
    scene.CreateGameObject("D", &c->transform());
    // Three steps from Root: Off is skipped, then A, B and C. D lies one level too deep.
    EXPECT_EQ(WobbelMan::FindInnerNode(&root->transform(), 3), &c->transform());
    EXPECT_EQ(WobbelMan::FindInnerNode(&root->transform(), 1), &a->transform());
    // Fewer levels than asked: the deepest found.
    EXPECT_EQ(WobbelMan::FindInnerNode(&b->transform(), 3), &scene.Find("D")->transform());
    // With no child to enter, the result is the starting node itself, not null. The start's own
    // inactive state does not matter.
    EXPECT_EQ(WobbelMan::FindInnerNode(&off->transform(), 3), &off->transform());
}

class OneArmUnbreakable : public CharacterScene, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        // The seed has to be in place before the base set-up, which seeds the generator with it
        // and then creates the character that makes the random pick.
        seed = GetParam();
        CharacterScene::SetUp();
    }
};

TEST_P(OneArmUnbreakable, ExactlyOneWholeChain) {
    // Here "right" means the side that was kept. It is read from the right hand's threshold alone,
    // so the loop is what proves that the forearm and upper arm of that side agree with the hand.
    bool right = !RightArmBreakable();
    const char* kept[3] = {"Right Hand", "Right Forearm", "Right Arm"};
    const char* other[3] = {"Left Hand", "Left Forearm", "Left Arm"};
    // Swaps the two arrays name by name, so index i still means the same joint on both sides.
    if (!right) std::swap(kept, other);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(Part(kept[i])->damageThreshold, ManPart::unbreakableThreshold) << kept[i];
        EXPECT_LT(Part(other[i])->damageThreshold, 1e6f) << other[i];
    }
    // Making one arm unbreakable at set-up must not look like the loss of a hand, which is what
    // raises this flag.
    EXPECT_FALSE(man->hasKeepJoint);
}

INSTANTIATE_TEST_SUITE_P(Seeds, OneArmUnbreakable, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST(OneArmUnbreakableSeeds, BothSidesComeUp) {
    // The pick is a fair coin: over a few seeds each side is chosen at least once.
    int rights = 0, lefts = 0;
    for (uint32_t s = 1; s <= 16; ++s) {
        // Seeding before each draw makes the sixteen results fixed, so this test cannot pass on
        // one run and fail on the next.
        Random::InitState(s);
        (Random::Range(0, 2) == 0 ? rights : lefts)++;
    }
    EXPECT_GT(rights, 0);
    EXPECT_GT(lefts, 0);
}

// Impact damage on a lone part: mass 2, threshold 200, so a hit at 10 units/s is exactly 200.

class LonePart : public ::testing::Test {
protected:
    // The part gets only a body and a threshold, with no band, relay or joints, so breaking has to
    // cope with all of these being absent.
    void SetUp() override {
        GameObject* go = scene.CreateGameObject("Part");
        rb = go->AddComponent<Rigidbody>();
        rb->mass = 2;
        part = go->AddComponent<ManPart>();
        part->rb = rb;
        part->damageThreshold = 200;
    }
    // A break leaves the global time scale lowered, which would leak into the next test.
    void TearDown() override { Time::Reset(); }
    void Hit(float speed) {
        Collision c;
        // The direction (0, 0.6, 0.8) has length 1, so the speed passed in is the length of the
        // velocity. At 10 it is (0, 6, 8), and code that looked at one axis only would get a
        // smaller hit.
        c.relativeVelocity = {0, speed * 0.6f, speed * 0.8f};
        part->OnCollisionEnter(c);
    }
    Scene scene;
    Rigidbody* rb = nullptr;
    ManPart* part = nullptr;
};

TEST_F(LonePart, DamageCountsOnlyHardHitsAndBreaksPastTheThreshold) {
    struct Case {
        std::vector<float> speeds;
        bool restrict;
        float damage;
        bool broken;
    };
    // Damage per hit is mass times speed squared. 9.9 gives 196.02, under 200, so it is dropped
    // and not stored; 10.5 gives 220.5 and breaks at once; two hits of 10 add up to 400. The
    // immune hit of 20 would have been 800.
    const Case cases[] = {
        {{10}, false, 200, false},              // exactly at the threshold: counted, not broken
        {{9.9f, 9.9f, 9.9f}, false, 0, false},  // soft knocks never add up
        {{10, 10}, false, 400, true},
        {{10.5f}, false, 220.5f, true},
        {{20}, true, 0, false},  // immune: a strong hit leaves nothing behind
    };
    for (const Case& c : cases) {
        // One part serves all the cases, so damage and the broken flag have to be cleared or a
        // broken case would decide the next one.
        part->damage = 0;
        part->hasBroken = false;
        part->restrictBreak = c.restrict;
        for (float s : c.speeds) Hit(s);
        // Immunity is lifted before the check. Otherwise an unbroken part could mean that the
        // damage was stored and merely held back, not ignored.
        part->restrictBreak = false;
        part->ManualFixedUpdate();
        EXPECT_NEAR(part->damage, c.damage, 1e-3f) << c.speeds.size() << " x " << c.speeds[0];
        EXPECT_EQ(part->hasBroken, c.broken) << c.speeds.size() << " x " << c.speeds[0];
        Time::timeScale = 1;
    }
}

TEST_F(LonePart, KeepJointMakesItUnbreakable) {
    part->KeepJoint();
    // This hit is worth 2 x 1000 x 1000 = 2,000,000, ten thousand times the threshold the part
    // started with.
    Hit(1000);
    part->ManualFixedUpdate();
    EXPECT_FALSE(part->hasBroken);
}

TEST_F(LonePart, RestrictedPartDoesNotBreak) {
    part->damage = 1000;
    part->restrictBreak = true;
    // Calls the break directly, past the damage comparison, so the refusal must sit in the break
    // itself.
    part->BreakJoint();
    EXPECT_FALSE(part->hasBroken);
    // A refused break must not start the slow motion either.
    EXPECT_EQ(Time::timeScale, 1);
}

TEST_F(CharacterScene, TheTemplatesThresholdIsAnImpactThePartSurvivesAndASecondTearsIt) {
    struct Case {
        const char* part;
        float speed;  // the template's threshold is mass x speed^2
        std::vector<const char*> removed;
    } cases[] = {{"Left Thigh", 72, {"Left Thigh", "Left Leg"}}, {"Right Leg", 68, {"Right Leg"}}};
    for (const Case& c : cases) {
        // Each case needs an undamaged character. Tearing down first also puts gravity back; a
        // second set-up on its own would save the test's gravity as the value to restore.
        TearDown();
        SetUp();
        ManPart* part = Part(c.part);
        // Compared exactly, since the rest of the case depends on one hit landing precisely on the
        // threshold.
        ASSERT_EQ(part->damageThreshold, part->rb->mass * c.speed * c.speed) << c.part;
        Collision hit;
        // A velocity along one axis keeps its length free of rounding, unlike a slanted one.
        hit.relativeVelocity = {0, 0, c.speed};
        part->OnCollisionEnter(hit);
        man->FixedUpdate();
        EXPECT_EQ(part->damage, part->damageThreshold) << c.part << ": counted in full";
        EXPECT_FALSE(part->hasBroken) << c.part << ": exactly the threshold holds";
        EXPECT_EQ(man->rigidbodyList.size(), 13u);
        // Damage is kept between steps, so an equal second hit doubles it: for the thigh, from
        // 5184 to 10368 times its mass.
        part->OnCollisionEnter(hit);
        man->FixedUpdate();
        EXPECT_TRUE(part->hasBroken) << c.part;
        for (const char* r : c.removed) EXPECT_FALSE(Listed(Part(r)->rb)) << c.part << " " << r;
        EXPECT_EQ(man->rigidbodyList.size(), 13 - c.removed.size()) << c.part;
        Time::timeScale = 1;
    }
}

TEST_F(CharacterScene, BreakingTearsTheOwnJointsHidesTheBandAndSlowsTimeBriefly) {
    // The forearm of the other arm carries the unbreakable threshold, so the test takes the side
    // that can tear.
    ManPart* forearm = Part(RightArmBreakable() ? "Right Forearm" : "Left Forearm");
    ASSERT_TRUE(forearm->gom);
    ASSERT_TRUE(forearm->notifier);
    ASSERT_TRUE(forearm->GetComponent<SpringJoint>());
    forearm->damage = forearm->damageThreshold * 1.01f;
    // Runs only the part's own check, not the man's step, so no pruning takes place here.
    forearm->ManualFixedUpdate();
    EXPECT_TRUE(forearm->hasBroken);
    EXPECT_FALSE(forearm->gom->activeSelf());
    EXPECT_EQ(forearm->gameObject().tag, "Untagged");
    EXPECT_FLOAT_EQ(Time::timeScale, 0.1f);
    // The flag, band, tag and time scale change within the call, while the spring and the relay
    // are looked for only after a frame has passed.
    Frames(1);
    EXPECT_FALSE(forearm->GetComponent<SpringJoint>());
    EXPECT_FALSE(forearm->notifier);
    Frames(4);  // 0.1 s of real time
    EXPECT_FLOAT_EQ(Time::timeScale, 0.1f);
    // Thirteen frames of 0.02 s make 0.26 s. At a scale of 0.1 that is only 0.026 s of game time,
    // so the slow motion has to be timed by the real clock.
    Frames(8);  // past 0.2 s
    EXPECT_FLOAT_EQ(Time::timeScale, 1);
}

TEST_F(CharacterScene, ABrokenLegTearsItsCharacterJoint) {
    ManPart* thigh = Part("Left Thigh");
    // The legs hang on character joints where the arms use springs, so a break has to remove
    // either kind.
    ASSERT_TRUE(thigh->GetComponent<CharacterJoint>());
    thigh->damage = thigh->damageThreshold + 1;
    thigh->ManualFixedUpdate();
    Frames(1);
    EXPECT_FALSE(thigh->GetComponent<CharacterJoint>());
    // The shin still hangs on the thigh: only the part's own joint goes.
    EXPECT_TRUE(Part("Left Leg")->GetComponent<CharacterJoint>());
}

// Pruning.

struct PruneCase {
    const char* broken;  // "X" stands for the breakable side, "Left" or "Right"
    // Includes the broken part itself, so the list must shrink by exactly this many.
    std::vector<const char*> removed;
    // True when a hand goes with the part, which holds for any break along an arm.
    bool handLost;
};

class Pruning : public CharacterScene, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(Pruning, RemovesThePartAndWhatHangsOnIt) {
    const PruneCase& c = GetParam();
    // The breakable side is known only once the character exists, but the cases are built before
    // that; hence the X in their names.
    std::string side = RightArmBreakable() ? "Right" : "Left";
    auto name = [&](const char* n) {
        std::string s = n;
        // Replaces the X and keeps the space: "X Forearm" becomes "Right Forearm". Names without
        // the prefix, such as "Head", pass unchanged.
        if (s.rfind("X ", 0) == 0) s = side + s.substr(1);
        return s;
    };
    ManPart* part = Part(name(c.broken).c_str());
    part->damage = part->damageThreshold + 1;
    man->FixedUpdate();  // the damage check, then the pruning, in the same step
    EXPECT_TRUE(part->hasBroken);
    EXPECT_TRUE(part->hasRemoved);
    EXPECT_EQ(man->rigidbodyList.size(), 13 - c.removed.size());
    for (const char* r : c.removed) {
        ManPart* gone = Part(name(r).c_str());
        EXPECT_FALSE(Listed(gone->rb)) << name(r);
        EXPECT_EQ(gone->gameObject().tag, "Untagged") << name(r);
        // Parts dragged along leave the list and lose their tag, but their own flags stay clear:
        // they did not break, and may still do so later.
        if (gone != part) {
            EXPECT_FALSE(gone->hasBroken) << name(r);
            EXPECT_FALSE(gone->hasRemoved) << name(r);
        }
    }
    EXPECT_EQ(man->hasKeepJoint, c.handLost);
    EXPECT_EQ(man->hasDestroyedLeftHand(), c.handLost && side == "Left");
    EXPECT_EQ(man->hasDestroyedRightHand(), c.handLost && side == "Right");
    Time::timeScale = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pruning,
    ::testing::Values(PruneCase{"Left Thigh", {"Left Thigh", "Left Leg"}, false},
                      PruneCase{"Right Thigh", {"Right Thigh", "Right Leg"}, false},
                      PruneCase{"Right Leg", {"Right Leg"}, false},
                      PruneCase{"Head", {"Head"}, false},
                      PruneCase{"X Arm", {"X Arm", "X Forearm", "X Hand"}, true},
                      PruneCase{"X Forearm", {"X Forearm", "X Hand"}, true},
                      PruneCase{"X Hand", {"X Hand"}, true}));

TEST_F(CharacterScene, WithBothHandsAttachedNoHandFlagIsSet) {
    // Runs the pruning pass with nothing broken, to show that the pass alone raises no flag.
    man->UpdateRigidbodyList();
    EXPECT_FALSE(man->hasKeepJoint);
    EXPECT_FALSE(man->hasDestroyedLeftHand());
    EXPECT_FALSE(man->hasDestroyedRightHand());
}

TEST_F(CharacterScene, LosingAHandMakesTheOtherChainUnbreakable) {
    // Read before the break, so that nothing the break does to the thresholds can change which
    // names are used.
    bool right = RightArmBreakable();
    ManPart* hand = Part(right ? "Right Hand" : "Left Hand");
    hand->damage = hand->damageThreshold + 1;
    man->FixedUpdate();
    for (const char* n : {"Hand", "Forearm", "Arm"}) {
        std::string other = std::string(right ? "Left " : "Right ") + n;
        // The set-up already gave this chain the threshold, so the loss of the hand must at least
        // leave it in place.
        EXPECT_FLOAT_EQ(Part(other.c_str())->damageThreshold, ManPart::unbreakableThreshold);
    }
    Time::timeScale = 1;
}

TEST_F(CharacterScene, ADependantThatBreaksLaterFindsNothingMoreToRemove) {
    ManPart* thigh = Part("Left Thigh");
    thigh->damage = thigh->damageThreshold + 1;
    man->FixedUpdate();
    ManPart* leg = Part("Left Leg");
    leg->damage = leg->damageThreshold + 1;
    // The shin is already off the body list, yet its damage is still checked. It is marked as
    // removed, and the list stays at the 11 that the thigh left.
    man->FixedUpdate();
    EXPECT_TRUE(leg->hasRemoved);
    EXPECT_EQ(man->rigidbodyList.size(), 11u);
    Time::timeScale = 1;
}

TEST_F(CharacterScene, RestrictBreakFollowsTheHandsLettingGo) {
    // The argument says whether the hands have let go, so the sense is inverted: false makes the
    // parts immune and true frees them.
    man->RestrictBreak(false);
    for (const Ref<ManPart>& p : man->manParts) EXPECT_TRUE(p->restrictBreak);
    man->RestrictBreak(true);
    for (const Ref<ManPart>& p : man->manParts) EXPECT_FALSE(p->restrictBreak);
}

// Relays.

TEST_F(CharacterScene, RelayPassesContactsUntilThePartBreaks) {
    ManPart* leg = Part("Right Leg");
    RigidbodyEventNotifier* relay = leg->notifier.Get();
    ASSERT_TRUE(relay);
    int contacts = 0, enters = 0, exits = 0;
    relay->onCollisionEnter.AddListener([&](const Collision&) { ++contacts; });
    relay->onTriggerEnter.AddListener([&](Collider*) { ++enters; });
    relay->onTriggerExit.AddListener([&](Collider*) { ++exits; });
    Collision c;
    // The ground's collider merely serves as something to pass along; no physical contact happens.
    Collider* other = ground->GetComponent<Collider>();
    relay->OnCollisionEnter(c);
    relay->OnTriggerEnter(*other);
    relay->OnTriggerExit(*other);
    EXPECT_EQ(contacts, 1);
    // Sets the flag by hand because a real break would also remove the relay. Only contacts stop
    // at this flag; both trigger events still get through, so they count to 2.
    leg->hasBroken = true;
    relay->OnCollisionEnter(c);
    relay->OnTriggerEnter(*other);
    relay->OnTriggerExit(*other);
    EXPECT_EQ(contacts, 1);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(exits, 2);
}

TEST_F(CharacterScene, RelaysAreWiredToThePlayer) {
    for (const Ref<ManPart>& p : man->manParts) {
        ASSERT_TRUE(p->notifier) << p->gameObject().name;
        // No frame has run yet, so this reflects the wiring and not contacts that happened. A
        // second listener would handle each hit twice.
        EXPECT_EQ(p->notifier->onCollisionEnter.callCount(), 1) << p->gameObject().name;
    }
}
