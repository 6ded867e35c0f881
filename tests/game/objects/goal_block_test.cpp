// Breakable goal blocks: what enters, how a block shatters into pieces that tile it, and what the
// pieces do.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "tests/game/objects/goal_fixture.h"

namespace {

using namespace wm;
using test::GoalScene;

using GoalBlockBreak = GoalScene;

TEST_F(GoalBlockBreak, EntrantsNotTaggedPlayerLeaveTheBlockWhole) {
    auto& cameras = scene->GetSubsystem<VirtualCameraSystem>();
    for (const char* tag : {"Untagged", "Ground", "Goal", "player"}) {
        SCOPED_TRACE(tag);
        GoalBlock* block = MakeBlock({0, 1, 10}, 2);
        SphereCollider* other = MakePart({0, 50, 0}, {0, 0, 30}, tag);
        size_t impulses = cameras.runningImpulseCount();
        block->OnTriggerEnter(*other);
        EXPECT_TRUE(block->gameObject().activeSelf());
        EXPECT_EQ(course->transform().childCount(), 1) << "nothing was cut";
        EXPECT_EQ(cameras.runningImpulseCount(), impulses);
        EXPECT_FALSE(Se(0).Busy());
        Destroy(&block->gameObject());
        Destroy(&other->gameObject());
        Frame();
    }
}

// The first cut keeps the block as one half; every later cut replaces what it cuts by two new
// halves: seven generations leave up to 2^7 pieces (fewer where a plane misses a sliver).
TEST_F(GoalBlockBreak, APartShattersTheBlockIntoPiecesThatFillIt) {
    for (bool meshOnChild : {false, true}) {
        SCOPED_TRACE(meshOnChild ? "mesh on a child" : "mesh on the block");
        GoalBlock* block = MakeBlock({3, 1, 10}, 2, meshOnChild);
        SphereCollider* part = MakePart({0, 50, 0}, {0, 0, 40});
        block->OnTriggerEnter(*part);
        EXPECT_FALSE(block->gameObject().activeSelf());

        std::vector<GameObject*> pieces = FlyingPieces();
        ASSERT_LE(pieces.size(), 128u);
        ASSERT_GE(pieces.size(), 64u);
        double volume = 0;
        for (GameObject* p : pieces) {
            EXPECT_EQ(p->transform().parent(), &course->transform());
            volume += WorldVolume(*p);
            Bounds b = p->GetComponent<MeshRenderer>()->bounds();
            // Within the block's box: 2 units around (3, 1, 10).
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(b.min()[k], Vector3(2, 0, 9)[k] - 1e-3f);
                EXPECT_LE(b.max()[k], Vector3(4, 2, 11)[k] + 1e-3f);
            }
        }
        EXPECT_NEAR(volume, 8, 1e-3) << "the pieces tile the 2 x 2 x 2 block";
        Ref<GameObject> blockObject(&block->gameObject());
        Frame();  // what was cut again is gone at the end of the frame
        // A block that is its own mesh was cut again itself.
        EXPECT_EQ(bool(blockObject), meshOnChild);
        EXPECT_EQ(size_t(course->transform().childCount()), pieces.size() + (meshOnChild ? 1 : 0))
            << "the pieces and a switched-off block, nothing else";

        for (GameObject* p : pieces) Destroy(p);
        if (blockObject) Destroy(blockObject.Get());
        Destroy(&part->gameObject());
        Frame();
    }
}

// Whichever part of the character enters, the pieces take the character's velocity (its
// pelvis'), and the break says so in the log.
TEST_F(GoalBlockBreak, PiecesAreLightShadowlessConvexBodiesFlyingOnWithTheCharacter) {
    std::vector<std::string> lines;
    int listener = Log::AddListener([&](LogLevel, std::string_view m, std::string_view) {
        if (m.starts_with("goal break:")) lines.emplace_back(m);
    });
    WobbelMan* man = MakeCharacter({0, 50, 0}, {3, 4, 40});
    ASSERT_TRUE(man);
    const Vector3 hand{0, -30, 5};
    man->leftHand->SetVelocity(hand);
    struct Entrant {
        const char* name;
        Rigidbody* part;
    };
    const Entrant entrants[] = {{"pelvis", man->hips.Get()}, {"hand", man->leftHand.Get()}};
    float z = 10;
    for (const Entrant& e : entrants) {
        SCOPED_TRACE(e.name);
        lines.clear();
        GoalBlock* block = MakeBlock({0, 1, z += 10}, 2);
        auto* collider = e.part->GetComponent<Collider>();
        ASSERT_TRUE(collider);
        ASSERT_TRUE(collider->CompareTag("Player"));
        // The pelvis' velocity, which the joints have bent a little after a frame.
        const Vector3 v = man->hips->velocity();
        ASSERT_GT(glm::length(v), 35);
        ASSERT_GT(glm::length(v - hand), 35);
        block->OnTriggerEnter(*collider);

        std::vector<GameObject*> pieces = FlyingPieces();
        ASSERT_GE(pieces.size(), 64u);
        float least = 2, most = 0;
        double speeds = 0;
        for (GameObject* p : pieces) {
            auto* body = p->GetComponent<Rigidbody>();
            EXPECT_FLOAT_EQ(body->mass, 0.1f);
            EXPECT_FLOAT_EQ(body->drag, 0.15f);
            EXPECT_EQ(body->collisionDetectionMode, CollisionDetectionMode::Discrete);
            auto* mesh = p->GetComponent<MeshCollider>();
            ASSERT_TRUE(mesh);
            EXPECT_TRUE(mesh->convex);
            EXPECT_FALSE(mesh->isTrigger);
            EXPECT_EQ(p->GetComponent<MeshRenderer>()->shadowCastingMode, ShadowCastingMode::Off);
            // Along the character's velocity, 0.8 to 1 times as fast.
            Vector3 u = body->velocity();
            float r = glm::length(u) / glm::length(v);
            EXPECT_NEAR(glm::length(glm::cross(u, v)), 0, 1e-3f * glm::dot(v, v));
            EXPECT_GE(r, 0.8f - 1e-5f);
            EXPECT_LE(r, 1 + 1e-5f);
            least = std::min(least, r);
            most = std::max(most, r);
            speeds += double(glm::length(u));
        }
        EXPECT_GT(most - least, 0.1f) << "each piece draws its own share";
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  fmt::format("goal break: {} pieces, mean speed {:.2f}, character "
                              "speed {:.2f}",
                              pieces.size(), speeds / double(pieces.size()), glm::length(v)));
        for (GameObject* p : pieces) Destroy(p);
        Frame();
    }
    Log::RemoveListener(listener);
}

TEST_F(GoalBlockBreak, ABreakShakesTheCameraAndPlaysBreakOnce) {
    auto& cameras = scene->GetSubsystem<VirtualCameraSystem>();
    size_t impulses = cameras.runningImpulseCount();
    GoalBlock* block = MakeBlock({0, 1, 10}, 2);
    block->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 30}));
    EXPECT_EQ(cameras.runningImpulseCount(), impulses + 1);
    EXPECT_EQ(Se(0).ClipName(), "break");
    EXPECT_FALSE(Se(0).Looping());
    EXPECT_FLOAT_EQ(Se(0).BaseVolume(), 0);
    EXPECT_FALSE(Se(1).Busy());
}

TEST_F(GoalBlockBreak, WithoutMainOrSoundManagerTheBlockStillBreaks) {
    Destroy(&main->gameObject());
    Destroy(&sound->gameObject());
    sound = nullptr;
    scene->Frame(kStep);
    ASSERT_EQ(Main::EffectManager(), nullptr);
    ASSERT_EQ(Drumo::SoundManager::Instance(), nullptr);
    GoalBlock* block = MakeBlock({0, 1, 10}, 2);
    block->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 30}));
    EXPECT_FALSE(block->gameObject().activeSelf());
    EXPECT_GE(FlyingPieces().size(), 64u);
    scene->Frame(kStep);
}

// A part tagged "Player" that belongs to no character still breaks the block; its pieces fall
// from rest.
TEST_F(GoalBlockBreak, PiecesOfNoCharacterStartAtRest) {
    GoalBlock* block = MakeBlock({0, 1, 10}, 2);
    block->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 30}));
    std::vector<GameObject*> pieces = FlyingPieces();
    ASSERT_GE(pieces.size(), 64u);
    for (GameObject* p : pieces) EXPECT_EQ(p->GetComponent<Rigidbody>()->velocity(), Vector3(0));
}

// A shattered block collapses into a pile whose smallest pieces rock on for long: pieces sleep
// when slow for their size, soon after the pile has settled. A piece that fell off the course is
// removed, one on its way down is not.
TEST_F(GoalBlockBreak, RestingPiecesSleepSoonAndThoseFallenOffTheCourseGo) {
    wm::Time::fixedDeltaTime = 0.02f;
    Physics::gravity = {0, -9.81f, 0};
    GameObject* ground = scene->CreateGameObject("Ground");
    ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
    ground->transform().SetPosition({0, -0.5f, 10});
    GoalBlock* block = MakeBlock({0, 1, 10}, 2);
    block->OnTriggerEnter(*MakePart({0, 50, 0}));
    std::vector<GameObject*> pieces = FlyingPieces();
    ASSERT_GE(pieces.size(), 64u);
    for (int i = 0; i < 350; ++i) Frame(0.02f);  // 7 s: the pile has collapsed and settled
    size_t asleep = 0;
    for (GameObject* p : pieces) asleep += p->GetComponent<Rigidbody>()->IsSleeping();
    EXPECT_EQ(asleep, pieces.size());

    Ref<GameObject> fallen = pieces[0], falling = pieces[1];
    fallen->transform().SetPosition({30, -(GoalBlock::pieceFallDepth + 0.5f), 10});
    falling->transform().SetPosition({30, -(GoalBlock::pieceFallDepth - 1), 10});
    for (int i = 0; i < 2; ++i) Frame(0.02f);
    EXPECT_FALSE(fallen) << "below the course";
    EXPECT_TRUE(falling) << "still on its way down";
    EXPECT_EQ(FlyingPieces().size(), pieces.size() - 1);
}

// Real contacts: the shipped character flies into the block's trigger; several of its parts enter
// in the same step, the block breaks once, and the pieces fly on along the course.
TEST_F(GoalBlockBreak, TheCharacterFlyingThroughBreaksTheBlockOnce) {
    wm::Time::fixedDeltaTime = 0.02f;
    GoalBlock* block = MakeBlock({0, 1.5f, 10}, 2.4f);
    WobbelMan* man = MakeCharacter({0, 1.5f, 4}, {0, 0, 50});
    ASSERT_TRUE(man);
    auto& cameras = scene->GetSubsystem<VirtualCameraSystem>();
    size_t impulses = cameras.runningImpulseCount();
    Ref<GameObject> blockObject(&block->gameObject());
    int frames = 0;
    while (blockObject && frames < 10) {
        scene->Frame(0.02);
        ++frames;
    }
    ASSERT_FALSE(blockObject) << "cut again, so gone";
    EXPECT_EQ(cameras.runningImpulseCount(), impulses + 1);
    std::vector<GameObject*> pieces = FlyingPieces();
    ASSERT_GE(pieces.size(), 64u);
    for (int i = 0; i < 10; ++i) scene->Frame(0.02);
    // 0.8 to 1 times 50 units a second for 0.2 s: at least 8 units on, less what the body and
    // the pieces take from each other.
    float meanZ = 0;
    for (GameObject* p : pieces) meanZ += p->GetComponent<MeshRenderer>()->bounds().center.z;
    EXPECT_GT(meanZ / float(pieces.size()), 10 + 5) << "the pieces fly on along the course";
}

// The slicing by itself: generations, which objects count as pieces, and when it stops.
using GoalBlockSlicing = GoalScene;

// A cut through the middle of a box always halves it, so the first two generations cut every
// piece. Later pieces may be slivers whose box centre lies outside them; a plane through it can
// miss the piece, which then stays whole. Either way each cut turns one object into two.
TEST_F(GoalBlockSlicing, EachGenerationCutsEveryPieceOfTheLast) {
    struct Case {
        int count;
        bool keepVictim;
        size_t collected;  // the new objects of every cut, when every cut halves its piece
        size_t left;       // alive at the end of the frame, likewise
    };
    // Keeping: 1 new half at the first cut, then 2^k new at generation k. Not keeping: 2^k.
    const Case cases[] = {{1, true, 1, 2},     {2, true, 5, 4},  {3, true, 13, 8},
                          {7, true, 253, 128}, {1, false, 2, 2}, {3, false, 14, 8}};
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.count) + (c.keepVictim ? " keeping" : " replacing") +
                         ", seed " + std::to_string(seed));
            Random::InitState(seed);
            GoalBlock* block = MakeBlock({0, 1, 10}, 2);
            auto* target = block->Renderer();
            std::vector<Ref<GameObject>> pieces;
            GoalBlock::Cut(target, target->sharedMaterial(), c.count, c.keepVictim, pieces);
            Ref<GameObject> cut(&block->gameObject());
            EXPECT_EQ(std::count(pieces.begin(), pieces.end(), cut), 0)
                << "the cut object is never a piece";
            Frame();
            size_t alive = 0;
            double volume = 0;
            for (int i = 0; i < course->transform().childCount(); ++i) {
                ++alive;
                volume += WorldVolume(course->transform().GetChild(i)->gameObject());
            }
            // Every cut added two objects and took one away, the kept first one excepted.
            size_t cuts = (pieces.size() + (c.keepVictim ? 1 : 0)) / 2;
            EXPECT_EQ(alive, 1 + cuts);
            if (c.count <= 2) {
                EXPECT_EQ(pieces.size(), c.collected);
                EXPECT_EQ(alive, c.left);
            } else {
                EXPECT_LE(pieces.size(), c.collected);
                EXPECT_GE(alive, c.left * 3 / 4) << "most pieces are cut again";
            }
            EXPECT_NEAR(volume, 8, 1e-3) << "the pieces fill the block";
            EXPECT_EQ(bool(cut), c.keepVictim && c.count == 1);
            for (int i = course->transform().childCount() - 1; i >= 0; --i)
                Destroy(&course->transform().GetChild(i)->gameObject());
            Frame();
        }
    }
}

TEST_F(GoalBlockSlicing, CapsUseTheGivenMaterialWithoutAddingOnePerGeneration) {
    GoalBlock* block = MakeBlock({0, 1, 10}, 2);
    auto* target = block->Renderer();
    std::shared_ptr<Material> own = target->sharedMaterial();
    std::vector<Ref<GameObject>> pieces;
    GoalBlock::Cut(target, own, 4, true, pieces);
    for (const Ref<GameObject>& p : pieces) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterials.size(), 1u);
    }
}

TEST_F(GoalBlockSlicing, NothingToCutGivesNoPieces) {
    // A renderer without a mesh: the slicer declines, the object stays as it was.
    GameObject* empty = scene->CreateGameObject("Empty", &course->transform());
    auto* renderer = empty->AddComponent<MeshRenderer>();
    std::vector<Ref<GameObject>> pieces;
    GoalBlock::Cut(renderer, nullptr, 7, true, pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(empty->activeSelf());
    GoalBlock::Cut(nullptr, nullptr, 7, true, pieces);
    EXPECT_TRUE(pieces.empty());
}

// The same seed gives the same planes: a break is reproducible.
TEST_F(GoalBlockSlicing, TheSameSeedCutsTheSameWay) {
    std::vector<double> volumes[2];
    for (auto& run : volumes) {
        Random::InitState(7);
        GoalBlock* block = MakeBlock({0, 1, 10}, 2);
        std::vector<Ref<GameObject>> pieces;
        GoalBlock::Cut(block->Renderer(), nullptr, 3, false, pieces);
        Frame();
        for (const Ref<GameObject>& p : pieces)
            if (p) run.push_back(WorldVolume(*p));
        for (const Ref<GameObject>& p : pieces)
            if (p) Destroy(p.Get());
        Frame();
    }
    ASSERT_GE(volumes[0].size(), 6u);
    EXPECT_EQ(volumes[0], volumes[1]);
}

}  // namespace
