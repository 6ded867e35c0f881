// Splash pieces, the row that spaces them, and the goal's fade.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/objects/effect_follow_player.h"
#include "game/objects/goal.h"
#include "game/objects/goal_child.h"
#include "game/objects/goals.h"
#include "tests/game/objects/goal_fixture.h"

namespace {

using namespace wm;
using test::GoalScene;

// A splash as the templates make them: a follower root with a system, and a second system below.
constexpr const char* kSplash = R"({
  "name": "Splash",
  "components": [{"type": "EffectFollowPlayer"},
                 {"type": "ParticleSystem", "fields": {"looping": false, "rateOverTime": 0}}],
  "children": [{"name": "Drops", "children": [
    {"name": "Spray", "components": [{"type": "ParticleSystem", "fields": {"looping": false}}]}]}]
})";
// A follower root with no particle system on it or below it, so the colouring step finds nothing
// to colour. Only the follower lets Splashes() count it.
constexpr const char* kBareSplash =
    R"({"name": "Bare", "components": [{"type": "EffectFollowPlayer"}]})";

// Pieces hang under the course, and a splash is made beside its piece, so the course's children
// show what a contact produced. Most tests call OnTriggerEnter directly with a part placed at y =
// 50, far from the piece at y = 2, so that the physics step adds no contact of its own.
class SplashPiece : public GoalScene {
protected:
    void SetUp() override {
        GoalScene::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a scene or course that may be null.
        if (HasFatalFailure()) return;
        splash = Parse(kSplash);
        tint = std::make_shared<Material>();
        // The four channels differ and none is 1, so a swapped channel, a dropped alpha or an
        // untinted system would show in the colour checks.
        tint->color = {0.9f, 0.2f, 0.4f, 0.6f};
        piece = MakePiece({0, 2, 30});
    }
    // A parse failure is recorded but does not stop the test: the caller then holds a null
    // template, which a GoalChild treats as having no splash to make.
    static std::shared_ptr<Template> Parse(const char* text) {
        std::string error;
        auto t = Template::Parse(text, "test splash", error);
        EXPECT_TRUE(t) << error;
        return t;
    }
    // Each piece starts with the fixture's template and material. A test that needs another effect
    // replaces effectPrefab before the first contact, since the splash is made during that call.
    GoalChild* MakePiece(Vector3 at) {
        GameObject* go = scene->CreateGameObject("Piece", &course->transform());
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider>()->isTrigger = true;
        auto* child = go->AddComponent<GoalChild>();
        child->effectPrefab = splash;
        child->effectMaterial = tint;
        return child;
    }
    /// The splashes made so far: the course's children that follow a player.
    std::vector<EffectFollowPlayer*> Splashes() const {
        std::vector<EffectFollowPlayer*> out;
        // Looks at direct children only. The pieces are children of the course too, but they carry
        // no EffectFollowPlayer and so are not counted.
        for (int i = 0; i < course->transform().childCount(); ++i)
            if (auto* f = course->transform()
                              .GetChild(i)
                              ->gameObject()
                              .GetComponent<EffectFollowPlayer>())
                out.push_back(f);
        return out;
    }

    std::shared_ptr<Template> splash;
    std::shared_ptr<Material> tint;
    GoalChild* piece = nullptr;
};

TEST_F(SplashPiece, EntrantsNotTaggedPlayerChangeNothing) {
    // The Ref turns false once the object is destroyed, which the raw piece pointer could not
    // tell.
    Ref<GameObject> pieceObject(&piece->gameObject());
    for (const char* tag : {"Untagged", "Ground", "Water"}) {
        piece->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 20}, tag));
    }
    // One default frame already outlasts the 0.05 s delay, as the next test relies on, so four
    // give a wrongly requested destruction ample time to show.
    for (int i = 0; i < 4; ++i) Frame();
    // Fatal, because the next line reads through piece, which is usable only while its object
    // lives.
    ASSERT_TRUE(pieceObject);
    EXPECT_FALSE(piece->hasShowEffect);
    EXPECT_TRUE(Splashes().empty());
}

TEST_F(SplashPiece, TwoPartsInOneStepMakeOneSplashAndOneDestruction) {
    Ref<GameObject> pieceObject(&piece->gameObject());
    piece->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 20}));
    piece->OnTriggerEnter(*MakePart({1, 50, 0}, {0, 0, 30}));
    EXPECT_TRUE(piece->hasShowEffect);
    ASSERT_EQ(Splashes().size(), 1u);
    // 0.9 of the first part's 20 is 18. Had the second contact overwritten it, this would read 27.
    EXPECT_EQ(Splashes()[0]->playerVelocity, Vector3(0, 0, 18))
        << "the first part's, not the second's";
    Frame();
    EXPECT_FALSE(pieceObject);
    EXPECT_EQ(Splashes().size(), 1u) << "the splash outlives its piece";
}

// Destruction comes 0.05 s after the first contact; a later request does not put it off.
TEST_F(SplashPiece, GoesAFiftiethOfASecondAfterTheFirstContact) {
    Ref<GameObject> pieceObject(&piece->gameObject());
    SphereCollider* part = MakePart({0, 50, 0});
    piece->OnTriggerEnter(*part);
    // Steps of 0.02 s instead of the default frame, which would jump over the whole delay at once
    // and hide the moment of destruction.
    scene->Frame(0.02);
    scene->Frame(0.02);
    ASSERT_TRUE(pieceObject) << "0.04 s in";
    // This contact comes at 0.04 s. If it restarted the delay, the piece would last until 0.09 s
    // and still be there at the check at 0.06 s.
    piece->OnTriggerEnter(*part);
    scene->Frame(0.02);
    EXPECT_FALSE(pieceObject) << "0.06 s in";
}

TEST_F(SplashPiece, TheSplashStartsBehindThePartUnturnedBesideThePiece) {
    // With the course turned, a splash that merely kept an identity local rotation would be turned
    // 90 degrees in the world, giving w of about 0.71 instead of 1. An offset taken along the
    // course's axes would move x and not z.
    course->transform().SetRotation(Quaternion(glm::radians(Vector3(0, 90, 0))));
    piece->OnTriggerEnter(*MakePart({4, 3, 29}, {2, 4, 30}));
    ASSERT_EQ(Splashes().size(), 1u);
    Transform& t = Splashes()[0]->transform();
    EXPECT_EQ(t.parent(), &course->transform());
    Vector3 p = t.position();
    EXPECT_NEAR(p.x, 4, 1e-4f);
    EXPECT_NEAR(p.y, 3, 1e-4f);
    // One unit behind the part along world z: 29 - 1 = 28. The piece's own position plays no part
    // in it.
    EXPECT_NEAR(p.z, 28, 1e-4f);
    Quaternion q = t.rotation();
    // The absolute value is taken because q and -q are the same rotation; w of 1 or -1 means no
    // turn.
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-5f) << "no rotation in the world";
    // 0.9 of the part's body velocity.
    Vector3 v = Splashes()[0]->playerVelocity;
    EXPECT_NEAR(v.x, 1.8f, 1e-5f);
    EXPECT_NEAR(v.y, 3.6f, 1e-5f);
    EXPECT_NEAR(v.z, 27, 1e-4f);
}

TEST_F(SplashPiece, EverySystemOfTheSplashStartsInThePiecesColourAndTurnsWhite) {
    piece->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 20}));
    ASSERT_EQ(Splashes().size(), 1u);
    std::vector<ParticleSystem*> systems = Splashes()[0]->GetComponentsInChildren<ParticleSystem>();
    // One system sits on the root and one on Spray, two levels down below Drops, which has none. A
    // search of the root or its direct children alone would miss the second.
    ASSERT_EQ(systems.size(), 2u);
    for (ParticleSystem* s : systems) {
        SCOPED_TRACE(s->gameObject().name);
        EXPECT_EQ(s->startColor, (Color{0.9f, 0.2f, 0.4f, 0.6f}));
        EXPECT_TRUE(s->colorOverLifetime);
        EXPECT_EQ(s->colorOverLifetimeEnd, (Color{1, 1, 1, 1}));
        // Half-way through its life a particle is half-way to white.
        ParticleSystem::Particle p;
        p.color = s->startColor;
        p.lifetime = 2;
        p.age = 1;
        Color c = s->CurrentColor(p);
        // Each channel is the mean of the start colour and 1: red (0.9 + 1) / 2 = 0.95, green 0.6,
        // blue 0.7. Alpha goes the same way, from 0.6 to 0.8, so the particle grows more opaque as
        // it whitens.
        EXPECT_NEAR(c.r, 0.95f, 1e-5f);
        EXPECT_NEAR(c.g, 0.6f, 1e-5f);
        EXPECT_NEAR(c.b, 0.7f, 1e-5f);
        EXPECT_NEAR(c.a, 0.8f, 1e-5f);
    }
}

// The end of the piece must not hang on the effect: the bare template still yields a splash and
// the null one yields none, yet both set the flag and destroy the piece.
TEST_F(SplashPiece, ASplashWithoutSystemsOrWithoutTemplateStillEndsThePiece) {
    struct Case {
        const char* name;
        std::shared_ptr<Template> effect;
        size_t splashes;
    };
    const Case cases[] = {{"no systems", Parse(kBareSplash), 1}, {"no template", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalChild* p = MakePiece({0, 2, 60});
        p->effectPrefab = c.effect;
        Ref<GameObject> pieceObject(&p->gameObject());
        // Counted just before the contact, with no frame in between, so splashes left from an
        // earlier case do not disturb the difference.
        size_t before = Splashes().size();
        p->OnTriggerEnter(*MakePart({0, 50, 0}, {0, 0, 20}));
        EXPECT_TRUE(p->hasShowEffect);
        EXPECT_EQ(Splashes().size(), before + c.splashes);
        Frame();
        EXPECT_FALSE(pieceObject);
    }
}

TEST_F(SplashPiece, TintingNoSystemWarns) {
    std::vector<std::string> warnings;
    // The listener writes to the local vector by reference, so it has to be removed before this
    // test returns.
    int id = Log::AddListener([&](LogLevel level, std::string_view m, std::string_view) {
        if (level == LogLevel::Warning) warnings.emplace_back(m);
    });
    GoalChild::SetParticleColors(nullptr, {1, 0, 0, 1});
    Log::RemoveListener(id);
    ASSERT_EQ(warnings.size(), 1u);
    // The text is compared exactly; it says that no particle system was found.
    EXPECT_EQ(warnings[0], "パーティクルシステムが見つかりませんでした！");
}

// Real contacts: two balls side by side fly through the piece in the same physics step.
TEST_F(SplashPiece, TwoBodiesThroughThePieceTogetherSplashOnce) {
    // Matches the frame length used below, so that each frame advances physics by one step.
    Time::fixedDeltaTime = 0.02f;
    // One unit deep, more than the 0.8 a ball covers per step (40 * 0.02), so neither can skip
    // over it. Six wide, it takes in both balls at x = -1 and x = 1.
    piece->GetComponent<BoxCollider>()->size = {6, 3, 1};
    Ref<GameObject> pieceObject(&piece->gameObject());
    MakePart({-1, 2, 27}, {0, 0, 40});
    MakePart({1, 2, 27}, {0, 0, 40});
    // The balls' centres need 0.075 s for the 3 units to the piece. Ten frames make 0.2 s, which
    // leaves more than the 0.05 s delay after the contact.
    for (int i = 0; i < 10; ++i) scene->Frame(0.02);
    EXPECT_FALSE(pieceObject);
    EXPECT_EQ(Splashes().size(), 1u);
}

using GoalsRow = GoalScene;

// The piece at index i moves by i * interval from its own z. In the second case the pieces at z 3,
// 3 and 0 with interval 6 end at 3, 3 + 6 = 9 and 0 + 12 = 12.
TEST_F(GoalsRow, SpacesThePiecesAlongTheWorldZAxisOnceAtCreation) {
    struct Case {
        const char* name;
        float parentYaw;  // the row's parent turned: the pieces still move along world z
        int interval;
        std::vector<Vector3> from;
        std::vector<bool> present;
        std::vector<Vector3> to;
    };
    const Case cases[] = {
        {"four at z 100",
         0,
         50,
         {{0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}},
         {true, true, true, true},
         {{0, 0, 100}, {0, 0, 150}, {0, 0, 200}, {0, 0, 250}}},
        {"x and y kept, under a turned parent",
         90,
         6,
         {{1, 2, 3}, {-4, 5, 3}, {7, -1, 0}},
         {true, true, true},
         {{1, 2, 3}, {-4, 5, 9}, {7, -1, 12}}},
        {"an empty slot keeps its place in the count",
         0,
         10,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {true, false, true},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 20}}},
        {"negative interval", 0, -5, {{0, 0, 0}, {0, 0, 0}}, {true, true}, {{0, 0, 0}, {0, 0, -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* rowRoot = scene->CreateGameObject("Row");
        rowRoot->transform().SetRotation(Quaternion(glm::radians(Vector3(0, c.parentYaw, 0))));
        std::vector<GameObject*> pieces;
        {
            Scene::ConstructionScope building(*scene);  // as a template builds: fields first
            auto* row = rowRoot->AddComponent<Goals>();
            row->goalInterval = c.interval;
            for (size_t i = 0; i < c.from.size(); ++i) {
                GameObject* p = scene->CreateGameObject("Piece", &rowRoot->transform());
                p->transform().SetPosition(c.from[i]);
                pieces.push_back(p);
                // For an absent piece the slot is null but the object still exists, so the check
                // below also shows that the row leaves it where it was.
                row->goalsList.emplace_back(c.present[i] ? p : nullptr);
            }
        }
        // No frame has run yet: the row has done its spacing by the time the construction scope
        // closes.
        for (size_t i = 0; i < pieces.size(); ++i) {
            Vector3 p = pieces[i]->transform().position();
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.to[i][k], 1e-4f) << i;
        }
        Frame();
        Frame();
        // Were the spacing repeated each frame, the last piece of the first case would move on
        // from 250 to 400 and then 550.
        EXPECT_NEAR(pieces.back()->transform().position().z, c.to.back().z, 1e-4f) << "only once";
        Destroy(rowRoot);
        Frame();
    }
}

using GoalFade = GoalScene;

TEST_F(GoalFade, InitializeHidesTheGoalAndTakesItsRenderer) {
    GameObject* go = CreatePrimitive(*scene, PrimitiveType::Cube);
    auto* goal = go->AddComponent<Goal>();
    goal->Initialize();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(goal->GoalRenderer(), go->GetComponent<MeshRenderer>());
}

// Two cubes share one material, so a fade written into the shared object would show on the other
// cube and in the template's colour.
TEST_F(GoalFade, SetAlphaChangesOnlyTheGoalsOwnAlpha) {
    auto shared = std::make_shared<Material>();
    shared->shader = MaterialShader::Transparent;
    shared->color = {0.3f, 0.6f, 0.9f, 1};
    GameObject* go = CreatePrimitive(*scene, PrimitiveType::Cube);
    GameObject* other = CreatePrimitive(*scene, PrimitiveType::Cube);
    go->GetComponent<MeshRenderer>()->SetSharedMaterial(shared);
    other->GetComponent<MeshRenderer>()->SetSharedMaterial(shared);
    auto* goal = go->AddComponent<Goal>();
    goal->Initialize();

    struct Step {
        float alpha;
        float expected;
    };
    // Positive values take over; zero and below leave the last one.
    const Step steps[] = {{0.2f, 0.2f}, {0.45f, 0.45f}, {0, 0.45f}, {-1, 0.45f}, {0.7f, 0.7f}};
    // The steps build on one another: 0 and -1 must leave the 0.45 set before them, and 0.7 then
    // shows that the goal still takes new values.
    for (const Step& s : steps) {
        goal->SetAlpha(s.alpha);
        // Read through the renderer each time, because after SetAlpha it no longer holds the
        // shared material, whose alpha stays 1.
        Color c = goal->GoalRenderer()->sharedMaterial()->color;
        EXPECT_FLOAT_EQ(c.a, s.expected) << s.alpha;
        EXPECT_FLOAT_EQ(c.r, 0.3f);
        EXPECT_FLOAT_EQ(c.g, 0.6f);
        EXPECT_FLOAT_EQ(c.b, 0.9f);
    }
    EXPECT_FLOAT_EQ(shared->color.a, 1) << "the template's material is not touched";
    EXPECT_EQ(other->GetComponent<MeshRenderer>()->sharedMaterial(), shared);
}

TEST_F(GoalFade, SetAlphaBeforeInitializeDoesNothing) {
    GameObject* go = CreatePrimitive(*scene, PrimitiveType::Cube);
    auto* goal = go->AddComponent<Goal>();
    goal->SetAlpha(0.5f);
    // The renderer is taken in Initialize, so there is nothing to fade yet. The pointer check
    // would catch a needless copy, the alpha check below a write into the default material itself.
    EXPECT_EQ(go->GetComponent<MeshRenderer>()->sharedMaterial(), DefaultMaterial());
    EXPECT_FLOAT_EQ(DefaultMaterial()->color.a, 1);
}

}  // namespace

namespace {

using namespace wm;

// The shipped template, headless: every piece wired to what it needs.
using GoalTemplate = test::GoalScene;

TEST_F(GoalTemplate, HoldsTheArchTheVolumeTheWallAndTheRow) {
    auto t = Resources::Load<Template>("Prefabs/Goal");
    ASSERT_TRUE(t);
    // The goal stands at z = 100 and unturned (the quaternion's w comes first); the z values
    // expected below are counted from there.
    GameObject* root = Instantiate(*t, &course->transform(), {0, 0, 100}, Quaternion{1, 0, 0, 0});
    ASSERT_TRUE(root);
    auto* goal = root->GetComponent<Goal>();
    ASSERT_TRUE(goal);
    ASSERT_TRUE(root->GetComponent<MeshRenderer>());
    EXPECT_TRUE(root->GetComponent<MeshRenderer>()->sharedMaterial()->isTransparent())
        << "the fade shows";

    std::vector<GameObject*> volumes;
    for (Collider* c : root->GetComponentsInChildren<Collider>())
        if (c->CompareTag("Goal")) {
            EXPECT_TRUE(c->isTrigger);
            volumes.push_back(&c->gameObject());
        }
    EXPECT_EQ(volumes.size(), 1u);

    std::vector<GoalBlock*> blocks = root->GetComponentsInChildren<GoalBlock>();
    EXPECT_EQ(blocks.size(), 9u);
    for (GoalBlock* b : blocks) {
        ASSERT_TRUE(b->Renderer()) << b->gameObject().name;
        auto* trigger = b->GetComponent<BoxCollider>();
        ASSERT_TRUE(trigger);
        EXPECT_TRUE(trigger->isTrigger);
        // The wall stands before the arch.
        EXPECT_LT(b->transform().position().z, 100);
    }

    std::vector<GoalChild*> pieces = root->GetComponentsInChildren<GoalChild>();
    // Fatal, since the code below uses pieces[0] without another check.
    ASSERT_EQ(pieces.size(), 6u);
    // Relies on the pieces being found in the row's order: index 0 at z = 60, index 5 at 60 + 30 =
    // 90. They are already spaced, as no frame has run since the template was built.
    for (size_t i = 0; i < pieces.size(); ++i) {
        GoalChild* p = pieces[i];
        SCOPED_TRACE(p->gameObject().name);
        ASSERT_TRUE(p->effectPrefab);
        ASSERT_TRUE(p->effectMaterial);
        EXPECT_TRUE(p->GetComponent<Collider>() && p->GetComponent<Collider>()->isTrigger);
        // Six apart, from 40 before the arch.
        EXPECT_NEAR(p->transform().position().z, 60 + 6 * float(i), 1e-4f);
    }
    // Each bubble splashes in its own colour.
    for (size_t i = 1; i < pieces.size(); ++i)
        EXPECT_NE(pieces[i]->effectMaterial, pieces[i - 1]->effectMaterial);

    // The splash follows, and removes itself once its longest-lived system is done.
    GameObject* splash = Instantiate(*pieces[0]->effectPrefab, &course->transform());
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->GetComponent<EffectFollowPlayer>());
    auto* main = splash->GetComponent<ParticleSystem>();
    ASSERT_TRUE(main);
    // The root system's end removes the whole splash, children included, so the loop below checks
    // that no other system could outlast it.
    EXPECT_EQ(main->stopAction, ParticleStopAction::Destroy);
    for (ParticleSystem* s : splash->GetComponentsInChildren<ParticleSystem>()) {
        EXPECT_FALSE(s->looping);
        // Duration plus the longest lifetime bounds the moment a system's last particle dies. A
        // child with a larger sum would be cut off in mid-flight.
        EXPECT_LE(s->duration + s->startLifetime.max, main->duration + main->startLifetime.max);
    }
    Ref<GameObject> splashObject(splash);
    // Twenty default frames make the 1.25 s, 0.0625 s each; the loop stops early once the splash
    // is gone.
    for (int i = 0; i < 20 && splashObject; ++i) Frame();
    EXPECT_FALSE(splashObject) << "gone within 1.25 s";
}

}  // namespace
