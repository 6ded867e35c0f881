/*
 * Pins down when a scene calls its components and in what order, from Awake to OnDestroy. Most
 * tests attach recorders that append "label.Callback" to a shared journal, run some frames and
 * compare the journal with the expected sequence. Small components declared inside a test cover
 * what the journal can't show, such as the state of a reference during a callback. The rest deals
 * with fixed steps and game time, queries through the hierarchy, clock precision and reparenting.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace wm::test {
namespace {

using Journal = std::vector<std::string>;

// Sets its label in the constructor because AddComponent runs Awake before it returns; a label
// assigned afterwards would come too late for the first entries.
class LabelledRecorder : public Recorder {
public:
    LabelledRecorder() { label = "a"; }
};

TEST_F(SceneTest, AwakeAndOnEnableRunAtOnceStartBeforeFirstFixedUpdate) {
    GameObject* g = scene.CreateGameObject("g");
    g->AddComponent<LabelledRecorder>();
    EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable"}));
    journal.clear();
    scene.Frame(0.02f);
    EXPECT_EQ(journal, (Journal{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(SceneTest, InactiveObjectDefersAwakeUntilActivated) {
    GameObject* parent = scene.CreateGameObject("p");
    parent->SetActive(false);
    // The child is active itself and is held back by its parent alone, so this checks the state of
    // the whole chain.
    GameObject* child = scene.CreateGameObject("c", &parent->transform());
    child->AddComponent<LabelledRecorder>();
    scene.Frame(0.02f);
    EXPECT_TRUE(journal.empty());
    parent->SetActive(true);
    EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable"}));
    journal.clear();
    // The second round trip yields no Awake: it runs once in a component's life, while OnDisable
    // and OnEnable follow each change.
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(journal, (Journal{"a.OnDisable", "a.OnEnable"}));
}

TEST_F(SceneTest, ConstructionScopeRunsAwakeAfterEveryComponentExists) {
    struct Peer : Component {
        Ref<GameObject> other;
        bool sawOther = false;
        void Awake() override { sawOther = bool(other) && other->GetComponent<Recorder>(); }
    };
    Peer* peer;
    {
        // Awake waits until this scope ends. Without it, Peer's Awake would run inside
        // AddComponent, before other is assigned and before b has its Recorder.
        Scene::ConstructionScope scope(scene);
        GameObject* a = scene.CreateGameObject("a");
        GameObject* b = scene.CreateGameObject("b");
        peer = a->AddComponent<Peer>();
        peer->other = b;
        b->AddComponent<Recorder>();
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_TRUE(peer->sawOther);
    EXPECT_EQ(journal, (Journal{"r.Awake", "r.OnEnable"}));
}

TEST_F(SceneTest, DisabledComponentGetsStartOnlyWhenEnabled) {
    GameObject* g = scene.CreateGameObject("g");
    Recorder* r = Add(g, "a");
    // Awake and OnEnable have already run here, but no frame has, so Start is still due. It must
    // wait through the disabled frame and come after OnEnable.
    r->SetEnabled(false);
    journal.clear();
    scene.Frame(0.01f);
    EXPECT_TRUE(journal.empty());
    r->SetEnabled(true);
    scene.Frame(0.01f);
    EXPECT_EQ(journal,
              (Journal{"a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(SceneTest, FrameOrderAcrossComponentsAndRoutines) {
    struct Looper : Recorder {
        Routine CoLoop() {
            for (;;) {
                journal.push_back("routine");
                co_await NextFrame();
            }
        }
        void Start() override { StartRoutine(CoLoop()); }
    };
    GameObject* g = scene.CreateGameObject("g");
    Add(g, "a");
    g->AddComponent<Looper>()->label = "b";
    // The first frame contains the Start calls and the beginning of the routine. It is run and
    // cleared away so that the next one shows the steady order, with routines resuming between
    // Update and LateUpdate.
    scene.Frame(0.02f);
    journal.clear();
    scene.Frame(0.02f);
    EXPECT_EQ(journal, (Journal{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "routine",
                                "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(SceneTest, FixedStepsFollowScaledTime) {
    struct Counter : Component {
        int steps = 0;
        float lastDelta = 0;
        void FixedUpdate() override {
            ++steps;
            lastDelta = Time::deltaTime;
        }
    };
    auto* c = scene.CreateGameObject("g")->AddComponent<Counter>();
    // Steps are game time divided by 0.02: 60 frames of 1/60 s give 1 s and 50 steps, and 100
    // frames of 0.02 s at scale 0.1 give 0.2 s and 10. Three 1 s frames count as 1/3 s each, so
    // they also make 50.
    struct Case {
        float timeScale, frame;
        int frames, expectedSteps;
    };
    // A 1 s hitch runs only 1/3 s of game time, at any time scale.
    for (Case k : {Case{1, 0.02f, 50, 50}, Case{1, 1.0f / 60, 60, 50}, Case{0.1f, 0.02f, 100, 10},
                   Case{1, 1.0f, 3, 50}, Case{2, 1.0f, 3, 50}, Case{2, 0.1f, 5, 50}}) {
        c->steps = 0;
        Time::timeScale = k.timeScale;
        for (int i = 0; i < k.frames; ++i) scene.Frame(k.frame);
        // The scene is not reset between cases, so leftover time or rounding may shift one step
        // across a boundary.
        EXPECT_NEAR(c->steps, k.expectedSteps, 1)
            << "scale " << k.timeScale << " frame " << k.frame;
        // Inside FixedUpdate, deltaTime is the fixed step, whatever the time scale or frame
        // length.
        EXPECT_FLOAT_EQ(c->lastDelta, 0.02f);
    }
}

TEST_F(SceneTest, DestroyCompletesAtEndOfFrameAndHandlesReadNone) {
    struct Killer : Component {
        Ref<GameObject> victim;
        bool aliveAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            Destroy(victim.Get());
            // Read right after Destroy, where the reference must still hold; it turns empty when
            // the frame ends.
            aliveAfterDestroy = bool(victim);
        }
    };
    GameObject* victim = scene.CreateGameObject("victim");
    GameObject* child = scene.CreateGameObject("child", &victim->transform());
    Add(child, "c");
    // These handles point below the destroyed object, to show that destruction reaches its
    // children and their components.
    Ref<GameObject> childRef = child;
    Ref<Recorder> recRef = child->GetComponent<Recorder>();
    auto* k = scene.CreateGameObject("k")->AddComponent<Killer>();
    k->victim = victim;
    journal.clear();
    scene.Frame(0.02f);
    EXPECT_TRUE(k->aliveAfterDestroy);
    EXPECT_FALSE(k->victim);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recRef);
    EXPECT_EQ(journal.back(), "c.OnDestroy");
    // The object with the Killer is the one left; victim and child are both gone from the count.
    EXPECT_EQ(scene.objectCount(), 1u);
}

TEST_F(SceneTest, DelayedDestroyWaitsGameTime) {
    GameObject* g = scene.CreateGameObject("g");
    Ref<GameObject> ref = g;
    scene.Destroy(g, 0.5f);
    // At half speed a 0.02 s frame adds 0.01 s of game time, so the delay of 0.5 s takes about 50
    // frames. The first loop stops one short of that and the second goes well past it.
    Time::timeScale = 0.5f;
    for (int i = 0; i < 49; ++i) scene.Frame(0.02f);  // 0.49 s real = 0.245 s game
    EXPECT_TRUE(ref);
    for (int i = 0; i < 52; ++i) scene.Frame(0.02f);
    EXPECT_FALSE(ref);
}

TEST_F(SceneTest, DestroyingComponentKeepsObject) {
    GameObject* g = scene.CreateGameObject("g");
    Recorder* r = Add(g, "a");
    // Destroying a component also completes at the end of the frame, hence the frame before the
    // checks.
    scene.Destroy(r);
    scene.Frame(0.02f);
    EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(journal.back(), "a.OnDestroy");
}

TEST_F(SceneTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    std::vector<std::string> logged;
    int id = Log::AddListener([&](LogLevel l, std::string_view m, std::string_view trace) {
        // Message and trace are joined because the checks below look for the error text and the
        // callback's name without caring which part holds them.
        if (l == LogLevel::Exception) logged.push_back(std::string(m) + " | " + std::string(trace));
    });
    scene.CreateGameObject("bad")->AddComponent<Thrower>();
    Add(scene.CreateGameObject("good"), "g");
    scene.Frame(0.02f);
    Log::RemoveListener(id);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("boom"), std::string::npos);
    EXPECT_NE(logged[0].find("Update"), std::string::npos);
    // LateUpdate comes after the phase that threw, so this entry proves that the rest of the frame
    // still ran.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "g.LateUpdate"), journal.end());
}

TEST_F(SceneTest, ComponentQueriesSeeHierarchyAndActivity) {
    GameObject* root = scene.CreateGameObject("root");
    GameObject* a = scene.CreateGameObject("a", &root->transform());
    GameObject* b = scene.CreateGameObject("b", &a->transform());
    Recorder* ra = Add(a, "a");
    Recorder* rb = Add(b, "b");
    // The search starts at the object itself, so b finds its own recorder before the one on its
    // parent.
    EXPECT_EQ(b->GetComponentInParent<Recorder>(), rb);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), ra);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);
    b->SetActive(false);
    // Inactive objects are left out unless true is passed, as the next line does.
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(scene.Find("root/a/b"), nullptr);  // inactive
    // Unlike the search from the scene, a search from a transform also finds inactive objects.
    EXPECT_EQ(root->transform().Find("a/b"), &b->transform());
    EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
}

TEST_F(SceneTest, ClocksKeepAdvancingOnLongRuns) {
    // Six days in: a float clock no longer moves by a 60 fps frame.
    Time::unscaledTimeAsDouble = 6 * 86400.0;
    // Sixty frames must add up to one second within a nanosecond, although the clock starts from a
    // large value.
    for (int i = 0; i < 60; ++i) scene.Frame(1.0 / 60);
    EXPECT_NEAR(Time::unscaledTimeAsDouble, 6 * 86400.0 + 1, 1e-9);
    EXPECT_EQ(Time::frameCount, 60);

    // A run of fixed frames lasts exactly its number of frames.
    scene.Run(2000, 0.02);
    // 2000 s in steps of 0.02 s are 100000 frames; one frame more or less through accumulated
    // rounding would fail here.
    EXPECT_EQ(Time::frameCount, 60 + 100000);
    // Only the unscaled clock was set ahead above, so game time is the 1 s from the sixty frames
    // plus the 2000 s run.
    EXPECT_NEAR(Time::timeAsDouble, 1 + 2000, 1e-6);
    // The float clock must be the double one rounded, not a sum of its own that would drift away
    // from it.
    EXPECT_EQ(Time::time, float(Time::timeAsDouble));
}

TEST_F(SceneTest, ReparentingIntoInactiveParentDisables) {
    GameObject* off = scene.CreateGameObject("off");
    off->SetActive(false);
    GameObject* g = scene.CreateGameObject("g");
    Add(g, "g");
    // The object's own active flag is untouched; the new parent alone switches it off, and
    // OnDisable has to be called at once, without a frame.
    g->transform().SetParent(&off->transform());
    EXPECT_FALSE(g->activeInHierarchy());
    EXPECT_EQ(journal, (Journal{"g.OnDisable"}));
    // A cycle is refused.
    off->transform().SetParent(&g->transform());
    // The refused call must leave the old parent in place, which here is none.
    EXPECT_EQ(off->transform().parent(), nullptr);
}

}  // namespace
}  // namespace wm::test
