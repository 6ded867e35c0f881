// Animals and stones from their spawners, fans, fountains, fragile props, shuttles, spinners and
// knock-away props, each on its own in a headless scene.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/objects/bison.h"
#include "game/objects/fan.h"
#include "game/objects/fountain.h"
#include "game/objects/fragile_object.h"
#include "game/objects/simple_motion.h"
#include "game/objects/smash.h"
#include "game/objects/stone.h"
#include "obstacles_fixture.h"
#include "tests/support/expect_near.h"

namespace {

using test::ObstacleScene;
using wm::Vector3;
using wm::test::ExpectNear;

// The template holds nothing but a name, so a spawned copy has no behaviour that could move or
// remove it, and a spawner's child count equals the number of spawns so far.
constexpr const char* kMarker = R"({"name": "Marker"})";

/// The contact record a handler gets from a part of the character or anything else.
wm::Collision ContactWith(wm::Rigidbody& other) {
    // Lets a test call OnCollisionEnter directly, with an exactly known velocity on the other body
    // and no solver response mixed in. The fields not set here keep their defaults.
    wm::Collision c;
    c.gameObject = &other.gameObject();
    c.transform = &other.transform();
    c.rigidbody = &other;
    c.collider = other.GetComponent<wm::Collider>();
    return c;
}

// ---- animals ----

class Animals : public ObstacleScene {
protected:
    /// A running animal: a unit box on a body kept upright, with an animator.
    Bison* MakeBison(const Vector3& at, float yaw, float speed) {
        // Drag is zero so that a velocity, once set, holds until something sets another. Rotation
        // is frozen from the start, which lets the hit tests recognise a hit by the constraints
        // dropping to None.
        wm::GameObject* go = scene->CreateGameObject("Bison");
        go->transform().SetPosition(at);
        go->transform().SetRotation(wm::Quat::Euler(0, yaw, 0));
        go->AddComponent<wm::BoxCollider>();
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->useGravity = false;
        body->drag = 0;
        body->constraints = wm::RigidbodyConstraints::FreezeRotation;
        go->AddComponent<wm::Animator>();
        auto* bison = go->AddComponent<Bison>();
        bison->speed = speed;
        return bison;
    }
};

TEST_F(Animals, RunAlongTheirForwardAxis) {
    // At 8 units per second one second covers 8 units, so both the velocity and the distance along
    // +x are checked.
    Bison* bison = MakeBison({0, 0, 0}, 90, 8);  // +z turned towards +x
    Run(1);
    auto* body = bison->GetComponent<wm::Rigidbody>();
    ExpectNear(body->velocity(), {8, 0, 0}, 1e-4f);
    ExpectNear(bison->transform().position(), {8, 0, 0}, 1e-3f, "16 steps of 0.5");
}

// The expected flight is 200 units per second along the normalized velocity of the part: (3, 0, 4)
// has length 5, giving (0.6, 0, 0.8) x 200 = (120, 0, 160). The speeds 0.00002 and 0.000005 lie on
// either side of the cut-off below which a velocity has no direction and the flight is zero.
TEST_F(Animals, AHitFlingsThemAlongThePartsMotionAndTheyVanishASecondLater) {
    struct Case {
        const char* what;
        Vector3 partVelocity;
        Vector3 flight;
    } cases[] = {
        {"head-on", {0, 0, -30}, {0, 0, -200}},
        {"a 3-4-5 push", {3, 0, 4}, {120, 0, 160}},
        {"just above the threshold", {0.00002f, 0, 0}, {200, 0, 0}},
        {"near-zero speed", {0.000005f, 0, 0}, {0, 0, 0}},
        {"a standing part", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wm::GameObject* herd = scene->CreateGameObject("Herd");
        Bison* bison = MakeBison({0, 0, 0}, 180, 8);
        // The parent is there so that the later null check on it shows the hit taking the animal
        // out of its herd.
        bison->transform().SetParent(&herd->transform());
        // The part floats 50 units up, out of reach, so the one contact is the one delivered by
        // hand below.
        wm::Rigidbody* part = Ball("Player", {0, 50, 0}, c.partVelocity);
        // The hit comes after a frame of running, at 8 units per second towards -z. The cases with
        // zero flight therefore show that the hit replaces the running velocity instead of adding
        // to it.
        Frame();
        bison->OnCollisionEnter(ContactWith(*part));

        auto* body = bison->GetComponent<wm::Rigidbody>();
        auto* animator = bison->GetComponent<wm::Animator>();
        EXPECT_TRUE(bison->dead);
        EXPECT_FALSE(bison->enabled());
        EXPECT_EQ(bison->transform().parent(), nullptr);
        EXPECT_EQ(body->constraints, wm::RigidbodyConstraints::None);
        EXPECT_FALSE(body->useGravity);
        EXPECT_FALSE(animator->enabled());
        EXPECT_EQ(animator->speed, 0);
        ExpectNear(body->velocity(), c.flight, 1e-3f);

        // The reference turns false once the object is destroyed, which a raw pointer could not
        // tell. It is asserted before body is used again, because body dies with the object.
        wm::Ref<wm::GameObject> go(&bison->gameObject());
        // 0.9375 s is 15 steps of 1/16 s and the 0.125 s below adds two more, so the removal is
        // pinned between step 15 and step 17 after the hit.
        Run(0.9375f);
        ASSERT_TRUE(go);
        ExpectNear(body->velocity(), c.flight, 1e-3f, "no longer driven");
        Run(0.125f);
        EXPECT_FALSE(go);
        // The bison has left the herd and is already gone, so the herd and the part are what
        // remains to clear before the next case.
        wm::Destroy(herd);
        wm::Destroy(&part->gameObject());
        Frame();
    }
}

// The real contact is used here. The unit box and the ball of radius 0.5 start 2 units apart,
// which takes 0.25 s or about 4 steps at 8 units per second; the limit of 32 frames merely ends
// the loop if they never meet.
TEST_F(Animals, RunningIntoAStandingPartStopsThemAndTheyStillVanish) {
    Bison* bison = MakeBison({0, 0, 0}, 0, 8);
    // A kinematic body is not pushed by the impact, so its velocity stays zero and the fling it
    // causes is zero as well.
    Ball("Player", {0, 0, 3}, {0, 0, 0}, /*kinematic=*/true);
    wm::Ref<wm::GameObject> go(&bison->gameObject());
    int frames = 0;
    while (!bison->dead && frames < 32) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(bison->dead) << "never met the part";
    EXPECT_LT(wm::Vec3::Magnitude(bison->GetComponent<wm::Rigidbody>()->velocity()), 1e-3f);
    Run(0.9375f);
    EXPECT_TRUE(go);
    Run(0.125f);
    EXPECT_FALSE(go);
}

TEST_F(Animals, UntaggedObjectsInTheWayDoNotStopThem) {
    Bison* bison = MakeBison({0, 0, 0}, 0, 8);
    Ball("Untagged", {0, 0, 3}, {0, 0, 0}, /*kinematic=*/true);
    // The gap is 2 units and a second of running is worth 8, so the bison does reach the ball
    // within this time.
    Run(1);
    EXPECT_FALSE(bison->dead);
    EXPECT_TRUE(bison->enabled());
    EXPECT_EQ(bison->GetComponent<wm::Rigidbody>()->constraints,
              wm::RigidbodyConstraints::FreezeRotation);
}

// The second hit comes 0.5 s after the first and the last check another 0.5625 s later. That is
// 1.0625 s after the first hit but just 0.5625 s after the second, so a removal timer restarted by
// the second hit would leave the object alive and fail the test.
TEST_F(Animals, EveryHitFlingsAgainWhileTheFirstRemovalStands) {
    Bison* bison = MakeBison({0, 0, 0}, 0, 8);
    wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 1});
    Frame();
    bison->OnCollisionEnter(ContactWith(*part));
    Run(0.5f);
    part->SetVelocity({0, -2, 0});
    bison->OnCollisionEnter(ContactWith(*part));
    // The direction is that of the part's new velocity, and nothing of the earlier (0, 0, 200) is
    // left: a repeated hit sets the velocity afresh.
    ExpectNear(bison->GetComponent<wm::Rigidbody>()->velocity(), {0, -200, 0}, 1e-3f);
    wm::Ref<wm::GameObject> go(&bison->gameObject());
    Run(0.5625f);
    EXPECT_FALSE(go) << "gone one second after the first hit";
}

TEST_F(Animals, HerdsSpawnAtWholeOffsetsFromMinusFiveToFourEveryTenthToHalfSecond) {
    wm::GameObject* go = scene->CreateGameObject("Herd");
    // A position away from the origin on all three axes shows that spawns are placed relative to
    // the herd object; x = 10 is taken off again before an offset is recorded.
    go->transform().SetPosition({10, 2, 30});
    auto* herd = go->AddComponent<BisonsManager>();
    herd->bison = MakeTemplate(kMarker);
    herd->initRotation = wm::Quat::Euler(0, 180, 0);
    // The step is much finer than the shortest gap of 0.1 s, so gaps can be measured to about a
    // frame. 3000 frames make 30 s of game time.
    constexpr float dt = 0.01f;
    std::vector<float> spawnTimes;
    std::set<int> offsets;
    float t = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        int before = go->transform().childCount();
        Frame(dt);
        t += dt;
        int after = go->transform().childCount();
        // The shortest gap spans about ten frames, so two spawns in one frame would break the
        // timing rule. It also guarantees that the last child is the one spawn to examine.
        ASSERT_LE(after - before, 1);
        if (after == before) continue;
        spawnTimes.push_back(t);
        wm::Transform* spawned = go->transform().GetChild(after - 1);
        Vector3 p = spawned->position();
        // The herd stands at a whole x, so a whole world x means a whole offset, and floats hold
        // such small integers exactly.
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_EQ(p.y, 2);
        EXPECT_EQ(p.z, 30);
        offsets.insert(int(p.x) - 10);
        ExpectNear(spawned->forward(), {0, 0, -1}, 1e-5f, "initRotation");
    }
    EXPECT_EQ(offsets, (std::set<int>{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4}));
    // 30 s divided by the longest gap of 0.5 s gives 60 spawns at the very least. That is also
    // what makes it reasonable to expect all ten offsets to have turned up.
    ASSERT_GE(spawnTimes.size(), 60u);
    EXPECT_GE(spawnTimes[0], 0.1f - dt);
    EXPECT_LE(spawnTimes[0], 0.5f + dt);
    // A spawn is noticed at the end of a frame, so each time stamp can be late by up to one frame.
    // The extra half frame absorbs the rounding that builds up in t.
    for (size_t i = 1; i < spawnTimes.size(); ++i) {
        EXPECT_GE(spawnTimes[i] - spawnTimes[i - 1], 0.1f - 1.5f * dt);
        EXPECT_LE(spawnTimes[i] - spawnTimes[i - 1], 0.5f + 1.5f * dt);
    }
}

// ---- stones ----

TEST_F(ObstacleScene, StonesComeInTheFirstFrameThenEveryIntervalNeverAtPlusThree) {
    wm::GameObject* go = scene->CreateGameObject("Stones");
    go->transform().SetPosition({0, 20, 5});
    auto* stones = go->AddComponent<StonesManager>();
    stones->stone = MakeTemplate(kMarker);
    stones->interval = 2;
    Frame();
    ASSERT_EQ(go->transform().childCount(), 1) << "the first frame after start";
    // The quaternion constructor takes w first, so this is the identity: stones appear unrotated.
    EXPECT_EQ(go->transform().GetChild(0)->rotation(), wm::Quaternion(1, 0, 0, 0));
    // 31 steps here and one more Frame() below make 32 steps of 1/16 s, exactly the interval of 2.
    // The second stone must be absent after step 31 and present after step 32.
    Run(1.9375f);
    EXPECT_EQ(go->transform().childCount(), 1);
    Frame();
    EXPECT_EQ(go->transform().childCount(), 2) << "two seconds after the first";

    std::set<int> offsets;
    // 600 frames of a third of a second make about 200 s, or some hundred stones at one every 2 s,
    // enough for each of the six offsets to come up.
    for (int i = 0; i < 600; ++i) Frame(2);  // a third of a second of game time each
    for (int i = 0; i < go->transform().childCount(); ++i) {
        Vector3 p = go->transform().GetChild(i)->position();
        EXPECT_EQ(p.y, 20);
        offsets.insert(int(p.x));
    }
    // The range is lopsided: -3 occurs and +3 does not, as with an integer draw whose upper end is
    // excluded.
    EXPECT_EQ(offsets, (std::set<int>{-3, -2, -1, 0, 1, 2}));
}

TEST_F(ObstacleScene, SpawnedThingsRemoveThemselvesAfterTheirDeathTime) {
    struct Case {
        const char* what;
        bool animal;
        int deathTime;
    } cases[] = {
        {"stone by default", false, 5},
        {"stone of one second", false, 1},
        {"animal by default", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wm::GameObject* go = scene->CreateGameObject("Spawned");
        if (c.animal) {
            // The animal gets a body without gravity but no collider, so nothing can hit it and
            // its own lifetime is the one thing that can end it.
            auto* body = go->AddComponent<wm::Rigidbody>();
            body->useGravity = false;
            auto* bison = go->AddComponent<Bison>();
            EXPECT_EQ(bison->deathTime, c.deathTime);
        } else {
            auto* stone = go->AddComponent<Stone>();
            // The value is written before the first frame runs, so the countdown has to pick up
            // the changed field for the one second case to pass.
            if (c.deathTime != stone->deathTime) stone->deathTime = c.deathTime;
        }
        wm::Ref<wm::GameObject> ref(go);
        // The object must still exist one step before its time and be gone one step after it. For
        // 5 s that means alive after 79 steps and gone after 81.
        Run(float(c.deathTime) - kStep);
        EXPECT_TRUE(ref);
        Run(2 * kStep);
        EXPECT_FALSE(ref);
    }
}

// ---- fans ----

class Fans : public ObstacleScene {
protected:
    // The trigger box turns together with the push direction. With half an edge of 5, bodies at
    // the centre and 2 units beside it are inside whichever way the fan is tipped.
    Fan* MakeFan(const Vector3& euler, float force) {
        wm::GameObject* go = Volume({0, 0, 0}, 10);
        go->transform().SetRotation(wm::Quat::Euler(euler));
        auto* fan = go->AddComponent<Fan>();
        fan->force = force;
        return fan;
    }
};

TEST_F(Fans, AccelerateEveryBodyInTheVolumeAlongTheirUpAxisWhateverItsMassOrTag) {
    struct Case {
        const char* what;
        Vector3 euler;
        Vector3 gainPerStep;  // force 16 x step 1/16 along the fan's up
    } cases[] = {
        {"upright", {0, 0, 0}, {0, 1, 0}},
        {"tipped over to -x", {0, 0, 90}, {-1, 0, 0}},
        {"tipped forward", {90, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fan* fan = MakeFan(c.euler, 16);
        wm::Rigidbody* part = Ball("Player", {0, 0, 0}, {0, 0, 0});
        wm::Rigidbody* crate = Ball("Untagged", {2, 0, 0}, {0, 0, 0});
        // With equal gains on masses 1 and 40 the push can't be a plain force, which would move
        // the crate 40 times less; it acts as an acceleration.
        crate->mass = 40;
        Frame();
        Frame();  // in the volume from the first step on
        // The gain of a single later step is compared rather than the total velocity, so it does
        // not matter in which step the fan first noticed the bodies. The bodies have drifted less
        // than a unit by then and are still well inside.
        Vector3 partBefore = part->velocity(), crateBefore = crate->velocity();
        Frame();
        ExpectNear(part->velocity() - partBefore, c.gainPerStep, 1e-4f, "the part");
        ExpectNear(crate->velocity() - crateBefore, c.gainPerStep, 1e-4f, "the heavy crate");
        // Each body is held once, although it has been in the volume for several steps.
        EXPECT_EQ(fan->rigidbodies.size(), 2u);
        wm::Destroy(&fan->gameObject());
        wm::Destroy(&part->gameObject());
        wm::Destroy(&crate->gameObject());
        Frame();
    }
}

TEST_F(Fans, PushOnlyBodiesOnTheEnteringCollidersOwnObject) {
    Fan* fan = MakeFan({0, 0, 0}, 16);
    // A compound: the body's own collider is outside, a child's collider reaches into the volume.
    wm::Rigidbody* body = Ball("Player", {0, 0, 20}, {0, 0, 0});
    // The world position puts the arm at the centre of the volume while its parent body stays 20
    // units away. Physics counts this collider as part of that body, yet the arm's own object has
    // no Rigidbody, so the fan finds nothing to push.
    wm::GameObject* arm = scene->CreateGameObject("Arm", &body->transform());
    arm->transform().SetPosition({0, 0, 0});
    arm->AddComponent<wm::SphereCollider>();
    for (int i = 0; i < 4; ++i) Frame();
    ExpectNear(body->velocity(), {0, 0, 0}, 1e-6f);
    EXPECT_TRUE(fan->rigidbodies.empty());
    EXPECT_EQ(effects->FindLoopSe("wind"), nullptr) << "nothing blown, no wind";
}

TEST_F(Fans, KeepTheWindSoundGoingWhileTheyBlow) {
    MakeFan({0, 0, 0}, 16);
    // The previous test shows that a fan with nothing to blow has no wind loop, so it is this ball
    // in the volume that brings the loop about.
    Ball("Player", {0, 0, 0}, {0, 0, 0});
    for (int i = 0; i < 3; ++i) Frame();
    const LoopSeController* wind = effects->FindLoopSe("wind");
    ASSERT_NE(wind, nullptr);
}

// One seed shows that a single fan is left on; the set over 24 seeds shows that the choice varies
// and that none of the three indices is out of reach.
TEST_F(ObstacleScene, FanManagersLeaveOneOfTheirFansOn) {
    std::set<int> chosen;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        wm::Random::InitState(seed);
        wm::GameObject* go = scene->CreateGameObject("Fans");
        auto* manager = go->AddComponent<FanManager>();
        // The fans are created and listed before the first frame, which is when the manager makes
        // its choice. Being children of the manager's object, they are destroyed along with it.
        for (int i = 0; i < 3; ++i)
            manager->fans.emplace_back(scene->CreateGameObject("Fan", &go->transform()));
        Frame();
        int active = 0;
        for (int i = 0; i < 3; ++i)
            if (manager->fans[size_t(i)]->activeSelf()) {
                ++active;
                chosen.insert(i);
            }
        EXPECT_EQ(active, 1);
        wm::Destroy(go);
        Frame();
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2}));
}

// ---- fountains ----

TEST_F(ObstacleScene, FountainsSplashWhereverAnythingEnters) {
    wm::GameObject* go = Volume({0, 0, 0}, 10);
    // The fountain is turned by 45 degrees so that the check for a forward of (0, 0, 1) can tell
    // an unrotated splash from one that takes over the fountain's rotation.
    go->transform().SetRotation(wm::Quat::Euler(0, 45, 0));
    go->AddComponent<Fountain>()->particle = MakeTemplate(kMarker);
    Ball("Player", {1, 2, 3}, {0, 0, 0});
    Ball("Untagged", {-2, 0, 1}, {0, 0, 0});
    Frame();
    // Both balls enter in the same step and each gets a splash of its own, in the order in which
    // the balls were created.
    ASSERT_EQ(go->transform().childCount(), 2);
    ExpectNear(go->transform().GetChild(0)->position(), {1, 2, 3}, 1e-5f);
    ExpectNear(go->transform().GetChild(1)->position(), {-2, 0, 1}, 1e-5f);
    for (int i = 0; i < 2; ++i)
        ExpectNear(go->transform().GetChild(i)->forward(), {0, 0, 1}, 1e-5f, "unrotated");
    // The balls rest inside the volume for another second, so a splash made on staying rather than
    // on entering would raise the count.
    Run(1);
    EXPECT_EQ(go->transform().childCount(), 2) << "once per entry";
}

// ---- fragile objects ----

class FragileObjects : public ObstacleScene {
protected:
    void SetUp() override {
        ObstacleScene::SetUp();
        // A fatal assertion in the base set-up leaves just that function, so without this check
        // the code below would go on with a half-built scene.
        if (HasFatalFailure()) return;
        clips->Add("Sounds/break", 1);
        burst = wm::Resources::Load<wm::Template>("Prefabs/Effects/Burst");
        ASSERT_TRUE(burst);
        wm::GameObject* cam = scene->CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<wm::Camera>();
        cam->transform().SetPosition({0, 10, -10});
        // The camera is pitched and turned so that a burst facing along it can't be confused with
        // one left in its default orientation.
        cam->transform().SetRotation(wm::Quat::Euler(30, 10, 0));
    }
    FragileObject* MakeProp(bool withEffect, bool withSound) {
        // The uneven scale and the unusual colour are there to be found again on the burst. The
        // collider scales too, making the trigger 2 x 3 x 2 around (5, 1, 7).
        wm::GameObject* go = Volume({5, 1, 7}, 1);
        go->transform().SetLocalScale({2, 3, 2});
        auto* look = go->AddComponent<wm::MeshRenderer>();
        auto material = std::make_shared<wm::Material>();
        material->color = {0.25f, 0.5f, 0.75f, 1};
        look->SetSharedMaterial(material);
        auto* prop = go->AddComponent<FragileObject>();
        if (withEffect) {
            prop->effectPrefab = burst;
            prop->syncEffectColorRenderer = look;
        }
        if (withSound) prop->seName = "break";
        return prop;
    }
    // Counts the particle systems found on objects whose name starts with "Burst". As a side
    // effect it points last at the final match, or at null when there is none, so last is
    // meaningful just after a call.
    int ActiveBursts() {
        wm::ParticleSystem* probe = nullptr;
        int n = 0;
        for (const auto& go : scene->GetRootGameObjects())
            for (auto* ps : go->GetComponentsInChildren<wm::ParticleSystem>())
                if (ps->gameObject().name.starts_with("Burst")) ++n, probe = ps;
        last = probe;
        return n;
    }
    int BreakPlays() {
        int n = 0;
        // A channel may still name the clip after it has finished, so it must also be busy to
        // count.
        for (const auto& ch : sound->seChannels())
            if (ch.ClipName() == "break" && ch.Busy()) ++n;
        return n;
    }

    std::shared_ptr<wm::Template> burst;
    wm::ParticleSystem* last = nullptr;
};

TEST_F(FragileObjects, BurstAtTheFirstTouchOfAnything) {
    struct Case {
        const char* what;
        const char* tag;
        bool kinematic;
        bool effect, sound;
    } cases[] = {
        {"a part of the character", "Player", false, true, true},
        {"an untagged stone", "Untagged", false, true, true},
        {"a kinematic shuttle", "Untagged", true, true, true},
        {"no effect, no sound", "Player", false, false, false},
        {"a sound only", "Untagged", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FragileObject* prop = MakeProp(c.effect, c.sound);
        // The counts are taken before the entrant exists and compared as differences, so anything
        // left over from an earlier case does not matter.
        int burstsBefore = ActiveBursts(), playsBefore = BreakPlays();
        // The ball appears at the centre of the prop, so the two overlap from the first physics
        // step on.
        wm::Rigidbody* entrant = Ball(c.tag, {5, 1, 7}, {0, 0, 0}, c.kinematic);
        Frame();
        EXPECT_FALSE(prop->gameObject().activeSelf());
        EXPECT_EQ(ActiveBursts(), burstsBefore + (c.effect ? 1 : 0));
        if (c.effect) {
            ASSERT_NE(last, nullptr);
            ExpectNear(last->transform().position(), {5, 1, 7}, 1e-5f);
            ExpectNear(last->transform().localScale(), {2, 3, 2}, 1e-6f);
            wm::Quaternion camera = wm::Camera::main()->transform().rotation();
            // Comparing the forward vectors checks where the burst faces but leaves its roll
            // around that axis open.
            ExpectNear(last->transform().forward(), camera * wm::Vec3::forward, 1e-5f, "faces");
            // The three channels are exact binary fractions, so they can be compared without a
            // tolerance.
            EXPECT_EQ(last->startColor.r, 0.25f);
            EXPECT_EQ(last->startColor.g, 0.5f);
            EXPECT_EQ(last->startColor.b, 0.75f);
        }
        EXPECT_EQ(BreakPlays(), playsBefore + (c.sound ? 1 : 0));
        wm::Destroy(&entrant->gameObject());
        Run(2);  // the burst ends and goes back to its pool
    }
}

// Both balls overlap the prop when the step begins, so a second entry can arrive after the first
// has already broken it. That one must not release another burst.
TEST_F(FragileObjects, TwoEntrantsInOneStepBurstThemOnce) {
    FragileObject* prop = MakeProp(true, false);
    Ball("Player", {5, 1, 7}, {0, 0, 0});
    Ball("Untagged", {5, 1.2f, 7}, {0, 0, 0});
    Frame();
    EXPECT_FALSE(prop->gameObject().activeSelf());
    EXPECT_EQ(ActiveBursts(), 1);
}

// ---- shuttles ----

class Shuttles : public ObstacleScene {
protected:
    // The shuttle travels from x = 1 to x = 5. With linear easing it is at x = 3 halfway through a
    // leg, which is what the tracking test samples.
    SimpleMoveLoop* MakeShuttle(bool loop, bool hitAndStop) {
        wm::GameObject* go = scene->CreateGameObject("Shuttle");
        go->transform().SetPosition({1, 0, 0});
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->isKinematic = true;
        go->AddComponent<wm::BoxCollider>();
        auto* shuttle = go->AddComponent<SimpleMoveLoop>();
        shuttle->loop = loop;
        shuttle->hitAndStop = hitAndStop;
        shuttle->_move = {4, 0, 0};
        shuttle->_duration = 1;
        shuttle->startDelay = 0.5f;
        shuttle->delay1 = 0.5f;
        shuttle->delay2 = 1;
        shuttle->_ease = wm::Ease::Linear;
        return shuttle;
    }
    /// x at the given times since the start.
    std::vector<float> Track(SimpleMoveLoop* shuttle, std::initializer_list<float> times) {
        // The times are absolute and must not decrease, since each Run covers the difference from
        // the previous one. Run rounds to whole steps, so times that are multiples of 1/16 s add
        // up without drift.
        std::vector<float> xs;
        float t = 0;
        for (float at : times) {
            Run(at - t);
            t = at;
            xs.push_back(shuttle->transform().position().x);
        }
        return xs;
    }
};

TEST_F(Shuttles, GoOutAndBackWithTheirDelays) {
    // start delay 0.5 + delay1 0.5: out over [1, 2]; delay2 1: back over [3, 4]; delay1: out
    // again over [4.5, 5.5]. Mid-leg samples may be one step off.
    struct Case {
        const char* what;
        bool loop;
        float x[6];  // at 0.75, 1.5, 2.5, 3.5, 4.25, 5
    } cases[] = {
        {"looping", true, {1, 3, 5, 3, 1, 3}},
        {"once", false, {1, 3, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleMoveLoop* shuttle = MakeShuttle(c.loop, false);
        std::vector<float> xs = Track(shuttle, {0.75f, 1.5f, 2.5f, 3.5f, 4.25f, 5});
        // The speed is 4 units per second, or 0.25 per step, so samples in mid-leg may be off by
        // 0.26. The samples at 0.75, 2.5 and 4.25 fall into pauses, where the position has to be
        // nearly exact.
        const float tolerance[6] = {1e-5f, 0.26f, 1e-4f, 0.26f, 1e-4f, 0.26f};
        for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(xs[i], c.x[i], tolerance[i]) << "sample " << i;
        // startPos and pos hold the two ends of the way as positions: 1 and 1 + 4 = 5 on x.
        EXPECT_EQ(shuttle->startPos, Vector3(1, 0, 0));
        EXPECT_EQ(shuttle->pos, Vector3(5, 0, 0));
        wm::Destroy(&shuttle->gameObject());
        Frame();
    }
}

TEST_F(Shuttles, AHitByTheCharacterStopsThoseThatStopOnHits) {
    struct Case {
        const char* what;
        bool hitAndStop;
        const char* tag;
        bool stops;
    } cases[] = {
        {"stops on hits, hit by the character", true, "Player", true},
        {"stops on hits, hit by something else", true, "Untagged", false},
        {"goes on whatever hits it", false, "Player", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleMoveLoop* shuttle = MakeShuttle(true, c.hitAndStop);
        wm::Rigidbody* other = Ball(c.tag, {0, 50, 0}, {0, 0, 0});
        // A stopping hit removes the SimpleMoveLoop component, so shuttle must not be used after
        // it. Everything below goes through the object, which survives.
        wm::GameObject* go = &shuttle->gameObject();
        // At 1.5 s the shuttle is in the middle of its outward leg, near x = 3. One that goes on
        // has nearly 2 units left before x = 5, more than the 1 unit asked for below, and it
        // pauses there until 3 s.
        Run(1.5f);
        shuttle->OnCollisionEnter(ContactWith(*other));
        Frame();
        const float x = go->transform().position().x;
        EXPECT_EQ(go->GetComponent<SimpleMoveLoop>() == nullptr, c.stops);
        Run(1);
        if (c.stops)
            EXPECT_EQ(go->transform().position().x, x) << "stays where it was hit";
        else
            EXPECT_GT(go->transform().position().x, x + 1);
        wm::Destroy(go);
        wm::Destroy(&other->gameObject());
        Frame();
    }
}

// ---- spinners ----

class Spinners : public ObstacleScene {
protected:
    SimpleRotation* MakeSpinner(const Vector3& offset, float duration, wm::LoopType loopType,
                                bool hitAndStop = false) {
        wm::GameObject* go = scene->CreateGameObject("Spinner");
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->isKinematic = true;
        go->AddComponent<wm::BoxCollider>();
        auto* spinner = go->AddComponent<SimpleRotation>();
        spinner->_rotation = offset;
        spinner->_duration = duration;
        spinner->_loopType = loopType;
        spinner->_ease = wm::Ease::Linear;
        spinner->delay = 0.5f;
        spinner->hitAndStop = hitAndStop;
        return spinner;
    }
    // The direction that forward takes at a given yaw: 0 is +z and 90 is +x. Angles beyond 360
    // wrap by themselves, so 450 gives the same heading as 90.
    static Vector3 Heading(float yawDegrees) {
        float a = glm::radians(yawDegrees);
        return {std::sin(a), 0, std::cos(a)};
    }
};

TEST_F(Spinners, TurnByTheirOffsetEachCycleAsTheirLoopTypeSays) {
    // Sampled 1.25 s after the 0.5 s delay: a quarter into the second cycle of 1 s.
    struct Case {
        const char* what;
        float offset;
        float duration;
        wm::LoopType loopType;
        float yaw;
    } cases[] = {
        {"restart", 90, 1, wm::LoopType::Restart, 22.5f},
        {"back and forth", 90, 1, wm::LoopType::Yoyo, 67.5f},
        {"incremental", 90, 1, wm::LoopType::Incremental, 112.5f},
        {"two turns per cycle, past 360", 720, 2, wm::LoopType::Restart, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleRotation* spinner = MakeSpinner({0, c.offset, 0}, c.duration, c.loopType);
        // With 1.25 s of turning at 90 degrees per cycle, Restart begins again and is at 22.5,
        // Yoyo runs back to 90 - 22.5 = 67.5 and Incremental goes on to 90 + 22.5 = 112.5. The 2 s
        // cycle is at 1.25 / 2 x 720 = 450. A turn by the shortest way would not move at all
        // there, since 720 degrees ends where it began.
        Run(1.75f);
        // One step of slack: 90 degrees per second is 5.6 per step.
        const float slack = c.offset / c.duration * kStep * 1.1f;
        // For unit vectors the dot product is the cosine of the angle between them, so a value
        // above cosSlack means an angle below the slack. The fastest case turns 22.5 degrees per
        // step, which allows 24.75.
        const float cosSlack = std::cos(glm::radians(slack));
        EXPECT_GT(glm::dot(spinner->transform().forward(), Heading(c.yaw)), cosSlack);
        EXPECT_EQ(spinner->rotation, Vector3(0, c.offset, 0));
        wm::Destroy(&spinner->gameObject());
        Frame();
    }
}

TEST_F(Spinners, AHitByTheCharacterStopsThoseThatStopOnHits) {
    SimpleRotation* spinner = MakeSpinner({0, 90, 0}, 1, wm::LoopType::Restart, true);
    wm::GameObject* go = &spinner->gameObject();
    wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 0});
    Run(1);
    spinner->OnCollisionEnter(ContactWith(*part));
    Frame();
    EXPECT_EQ(go->GetComponent<SimpleRotation>(), nullptr);
    // The heading is recorded after the frame in which the component disappeared, so a last update
    // in that frame can't count as further turning.
    const Vector3 facing = go->transform().forward();
    Run(1);
    ExpectNear(go->transform().forward(), facing, 1e-6f);
}

// ---- knock-away props ----

class KnockAway : public ObstacleScene {
protected:
    /// A prop of mass 2 frozen in place under a "Props" parent, scaled 1.5.
    template <class T>
    T* MakeProp(float destroyTime) {
        // The parent gives the puff a place to be looked for. The prop carries both a box and a
        // sphere so that the collider variant can show which one it releases.
        wm::GameObject* parent = scene->CreateGameObject("Props");
        parent->transform().SetPosition({0, 0, 10});
        wm::GameObject* go = scene->CreateGameObject("Barrel", &parent->transform());
        go->transform().SetLocalPosition({1, 0, 0});
        go->transform().SetLocalScale(wm::Vector3(1.5f));
        go->AddComponent<wm::BoxCollider>();
        go->AddComponent<wm::SphereCollider>();
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->mass = 2;
        body->useGravity = false;
        body->constraints = wm::RigidbodyConstraints::FreezeAll;
        go->AddComponent<wm::Animator>();
        auto* prop = go->AddComponent<T>();
        // The vector has length 1, so the impulse is (0, 0.6, 0.8) x 10 = (0, 6, 8), and on mass 2
        // it gives a velocity of (0, 3, 4).
        prop->forceVec = {0, 0.6f, 0.8f};
        prop->forcePower = 10;
        prop->destroyTime = destroyTime;
        return prop;
    }
    // Searches the direct children alone, so a puff is found when it was put beside the prop,
    // under the same parent, and not elsewhere in the scene.
    wm::GameObject* Puff(wm::Transform& parent) {
        for (int i = 0; i < parent.childCount(); ++i)
            if (parent.GetChild(i)->gameObject().name == "Poof_generic")
                return &parent.GetChild(i)->gameObject();
        return nullptr;
    }
};

TEST_F(KnockAway, AHitThrowsThePropAndItVanishesInAPuffAfterItsDestroyTime) {
    struct Case {
        const char* what;
        float destroyTime;
        bool removed;
    } cases[] = {
        {"after one second", 1, true},
        {"destroyTime 0: never", 0, false},
        {"a negative destroyTime: never", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Smash* prop = MakeProp<Smash>(c.destroyTime);
        wm::Transform* parent = prop->transform().parent();
        wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 0});
        Frame();
        // MakeProp leaves effectPrefab alone, so after one frame the prop must have come by it
        // without help from the test.
        ASSERT_TRUE(prop->effectPrefab) << "the shipped puff";
        prop->OnCollisionEnter(ContactWith(*part));
        auto* body = prop->GetComponent<wm::Rigidbody>();
        EXPECT_EQ(body->constraints, wm::RigidbodyConstraints::None);
        ExpectNear(body->velocity(), {0, 3, 4}, 1e-5f, "impulse (0, 6, 8) on mass 2");
        EXPECT_FALSE(prop->GetComponent<wm::Animator>()->enabled());
        wm::Ref<wm::GameObject> go(&prop->gameObject());
        Run(0.9375f);
        ASSERT_TRUE(go);
        // Taken 15 steps after the hit, one step before the removal is due. The puff is therefore
        // expected one step of flight further on, at last + (0, 3, 4) / 16 = last + (0, 0.1875,
        // 0.25).
        Vector3 last = go->transform().position();
        Run(0.125f);
        EXPECT_EQ(!go, c.removed);
        wm::GameObject* puff = Puff(*parent);
        EXPECT_EQ(puff != nullptr, c.removed);
        if (puff) {
            ExpectNear(puff->transform().position(), last + Vector3(0, 3, 4) * kStep, 1e-3f);
            ExpectNear(puff->transform().localScale(), wm::Vector3(1.5f), 1e-6f);
            wm::Ref<wm::GameObject> puffRef(puff);
            Run(0.5f);
            EXPECT_FALSE(puffRef) << "half a second later";
        } else {
            // Together with the runs above this makes about five seconds after the hit, so zero
            // and negative times are shown to mean no removal rather than an immediate one.
            Run(4);
            EXPECT_TRUE(go);
        }
        // The prop, if it is still there, goes together with its parent.
        wm::Destroy(&parent->gameObject());
        wm::Destroy(&part->gameObject());
        Frame();
    }
}

TEST_F(KnockAway, OnlyTheCharacterKnocksThemAway) {
    Smash* prop = MakeProp<Smash>(1);
    wm::Rigidbody* stone = Ball("Untagged", {0, 50, 0}, {0, 0, 0});
    Frame();
    prop->OnCollisionEnter(ContactWith(*stone));
    auto* body = prop->GetComponent<wm::Rigidbody>();
    EXPECT_EQ(body->constraints, wm::RigidbodyConstraints::FreezeAll);
    EXPECT_TRUE(prop->GetComponent<wm::Animator>()->enabled());
    // The removal is a delayed call scheduled under this name. A contact that does not count must
    // leave none pending, or the prop would vanish later without having been thrown.
    EXPECT_FALSE(prop->IsInvoking("DestroyObject"));
}

TEST_F(KnockAway, TheColliderVariantLetsGoOfItsBoxButNotOfItsSphere) {
    Smash* plain = MakeProp<Smash>(0);
    // Both props are handled as Smash, so the call below must reach the override of the derived
    // type for the variant to behave differently. A destroyTime of 0 keeps both in the scene to be
    // inspected.
    Smash* variant = MakeProp<SmashWithRemovingCollider>(0);
    wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 0});
    Frame();
    plain->OnCollisionEnter(ContactWith(*part));
    variant->OnCollisionEnter(ContactWith(*part));
    EXPECT_TRUE(plain->GetComponent<wm::BoxCollider>()->enabled());
    EXPECT_FALSE(variant->GetComponent<wm::BoxCollider>()->enabled());
    EXPECT_TRUE(variant->GetComponent<wm::SphereCollider>()->enabled());
}

TEST_F(KnockAway, ACharacterPartRunningIntoAFrozenPropThrowsIt) {
    Smash* prop = MakeProp<Smash>(0);
    const Vector3 at = prop->transform().position();
    // The scaled prop reaches 0.75 from its centre and the ball 0.5, leaving a gap of 1.75 units.
    // At 20 units per second, or 1.25 per step, they meet in about the second step, well within
    // the 8 frames allowed.
    Ball("Player", at + Vector3(-3, 0, 0), {20, 0, 0});
    for (int i = 0; i < 8 && prop->GetComponent<wm::Rigidbody>()->constraints !=
                                 wm::RigidbodyConstraints::None;
         ++i)
        Frame();
    auto* body = prop->GetComponent<wm::Rigidbody>();
    ASSERT_EQ(body->constraints, wm::RigidbodyConstraints::None) << "never hit";
    // The throw, plus whatever the contact itself gave the freed body in later steps.
    EXPECT_GT(body->velocity().y, 2.5f);
    EXPECT_GT(body->velocity().z, 3.5f);
}

TEST_F(KnockAway, OnceHitTheColliderVariantFallsThroughTheGround) {
    // The fixture switches gravity off for its tests, so it is set here and put back by TearDown.
    // The ball from Ball() ignores gravity and stays up at y = 50.
    wm::Physics::gravity = {0, -37, 0};
    wm::GameObject* ground = scene->CreateGameObject("Ground");
    ground->transform().SetPosition({0, -1, 0});
    // With its centre at -1 and a height of 1, the top of the ground is at -0.5, exactly under the
    // unit crate at the origin. The plain crate should therefore stay where it is once freed.
    ground->AddComponent<wm::BoxCollider>()->size = {20, 1, 20};
    struct Case {
        const char* what;
        bool variant;
        bool fallsThrough;
    } cases[] = {{"the plain prop lands", false, false}, {"the variant drops", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wm::GameObject* go = scene->CreateGameObject("Crate");
        go->AddComponent<wm::BoxCollider>();
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->constraints = wm::RigidbodyConstraints::FreezeAll;
        // The cast gives both branches of the conditional the same pointer type, which the
        // operator needs here.
        Smash* prop = c.variant ? static_cast<Smash*>(go->AddComponent<SmashWithRemovingCollider>())
                                : go->AddComponent<Smash>();
        prop->forceVec = {0, 0, 1};
        // With no power the hit merely frees the body and, for the variant, releases its box, so
        // gravity alone decides where the crate ends up.
        prop->forcePower = 0;
        wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 0});
        Frame();
        prop->OnCollisionEnter(ContactWith(*part));
        Run(1);
        // Free fall for a second: 37 / 2 units, far below the ground's top at -0.5.
        if (c.fallsThrough)
            EXPECT_LT(go->transform().position().y, -10);
        else
            EXPECT_NEAR(go->transform().position().y, 0, 0.1f);
        wm::Destroy(go);
        wm::Destroy(&part->gameObject());
        Frame();
    }
    // The counter runs over the whole test, so this also covers errors logged while a crate was
    // hit or fell.
    EXPECT_EQ(errors, 0);
}

TEST_F(KnockAway, AKnockedShuttleStopsShuttling) {
    Smash* prop = MakeProp<Smash>(0);
    prop->GetComponent<wm::Rigidbody>()->useGravity = false;
    // The shuttle shares the object with the prop, so both would move the same transform. Its way
    // of 50 units in a second is far longer than the throw's, so any shuttling after the hit would
    // stand out.
    auto* shuttle = prop->gameObject().AddComponent<SimpleMoveLoop>();
    shuttle->loop = true;
    shuttle->_move = {0, 0, 50};
    shuttle->_duration = 1;
    wm::Rigidbody* part = Ball("Player", {0, 50, 0}, {0, 0, 0});
    Run(0.5f);
    prop->OnCollisionEnter(ContactWith(*part));
    // Here the component is switched off and stays on the object, unlike a shuttle stopped by
    // hitAndStop, which is removed.
    EXPECT_FALSE(shuttle->enabled());
    const Vector3 at = prop->transform().position();
    Run(0.5f);
    // Half a second at (0, 3, 4) is a shift of (0, 1.5, 2), with neither gravity nor a remaining
    // tween adding to it.
    ExpectNear(prop->transform().position(), at + Vector3(0, 3, 4) * 0.5f, 1e-3f,
               "only the throw moves it");
}

}  // namespace
