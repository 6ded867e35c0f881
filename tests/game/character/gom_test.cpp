/*
 * Checks a band that stretches from a start point to a target object and gets thinner as it
 * lengthens. One test builds a bare band in its own scene and calls Update by hand for a table of
 * target positions. The other takes the full character and checks that the bands on its arm parts
 * target those parts and stay attached while physics runs.
 */
#include "game/character/gom.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "tests/game/character/character_fixture.h"

using namespace wm;

namespace {

// The nodes form a chain, Start over Scale over End, so a change of thickness on the middle node
// also shifts the end below it.
struct Band {
    Scene scene;
    Gom* gom = nullptr;
    GameObject* target = nullptr;
    Band() {
        GameObject* start = scene.CreateGameObject("Start");
        GameObject* scale = scene.CreateGameObject("Scale", &start->transform());
        GameObject* end = scene.CreateGameObject("End", &scale->transform());
        target = scene.CreateGameObject("Target");
        gom = scene.CreateGameObject("Band")->AddComponent<Gom>();
        gom->startPos = &start->transform();
        gom->scale = &scale->transform();
        gom->endPos = &end->transform();
        gom->endObject = target;
    }
};

}  // namespace

TEST(Gom, ThinsAsItStretchesBeyondOneUnitAndNeverThickens) {
    struct Case {
        Vector3 target;
        Vector3 scale;
    };
    // Beyond one unit the thickness is 1 / distance: (0, 3, 4) is 5 away and gives 0.2, while 0.5
    // away stays at 1 instead of growing to 2.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}},    {{0.6f, 0, 0.8f}, {1, 1, 1}},  // one unit: still at rest
        {{0, 0.5f, 0}, {1, 1, 1}}, {{0, 0, 4}, {0.25f, 0.25f, 1}}, {{0, 3, 4}, {0.2f, 0.2f, 1}},
    };
    for (const Case& c : cases) {
        Band band;
        band.target->transform().SetPosition(c.target);
        band.gom->Update();
        EXPECT_EQ(band.gom->scale->localScale(), c.scale) << c.target.z;
        // The end hangs under the thickness node here, as in the character: once the stretch
        // holds, the next update finds it exactly on its object.
        band.gom->Update();
        EXPECT_NEAR(Vec3::Distance(band.gom->endPos->position(), c.target), 0, 1e-5f);
    }
}

using character_test::CharacterScene;

TEST_F(CharacterScene, EveryArmPartHasABandThatFollowsIt) {
    for (ManPart* p : {man->leftArmManPart.Get(), man->leftForearmManPart.Get(),
                       man->leftHandManPart.Get(), man->rightArmManPart.Get(),
                       man->rightForearmManPart.Get(), man->rightHandManPart.Get()}) {
        ASSERT_TRUE(p->gom) << p->gameObject().name;
        EXPECT_TRUE(p->gom->activeInHierarchy());
        EXPECT_EQ(p->gom->tag, "Gom");
        Gom* band = p->gom->GetComponent<Gom>();
        ASSERT_TRUE(band);
        EXPECT_EQ(band->endObject.Get(), &p->gameObject());
    }
    // The tolerance below is looser than in the bare test because the hand is simulated here.
    Frames(30);
    Gom* band = man->leftHandManPart->gom->GetComponent<Gom>();
    EXPECT_NEAR(Vec3::Distance(band->endPos->position(), man->leftHand->transform().position()), 0,
                0.05f);
}
