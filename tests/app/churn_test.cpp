// Many facilities at once under churn: objects made, hit, switched, re-parented and destroyed from
// every callback kind, with a fixed seed. Catches lifetime faults between the facilities (the
// sanitizers report them); the checks at the end only say the world stayed sane.

#include <gtest/gtest.h>

#include <vector>

#include "app/bridges.h"
#include "app/setup.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

// Mesa's software driver leaks when multisampled buffers are freed; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its name and drops the leaks whose call stack matches the
    // pattern.
    return "leak:swrast_dri.so\n";
}

namespace wm {
namespace {

// The static holds the clip for the rest of the process, so all pieces share one and unloading
// unused assets cannot free it between two spawns.
std::shared_ptr<AudioClip> Beep() {
    static auto clip = AudioClip::Create("beep", 1, 8000, std::vector<int16_t>(800, 1000));
    return clip;
}

// Declared ahead because the two need each other: Mischief spawns pieces, and each piece carries a
// Mischief.
GameObject* Spawn(Scene& scene, Transform* parent);
// Kept outside the pieces, whose own counts vanish with them.
int totalHits = 0;

/// On contact, does one of the things game code does in such callbacks.
struct Mischief : Component {
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override {
        ++hits;
        ++totalHits;
        GameObject* other = c.gameObject ? c.gameObject : nullptr;
        switch (Random::Range(0, 8)) {
            case 0:
                Destroy(&gameObject());
                break;
            case 1:
                // The ground is spared, or later pieces would have nothing to land on. With a
                // delay, the other object may already be gone by another route when its time
                // comes.
                if (other && other->tag != "Ground") Destroy(other, Random::Range(0.0f, 0.2f));
                break;
            case 2:
                // Adds a body, a collider and a further Mischief from inside a collision callback.
                Spawn(scene(), nullptr);
                break;
            case 3:
                gameObject().SetActive(false);
                break;
            case 4:
                if (auto* rb = GetComponent<Rigidbody>()) rb->isKinematic = !rb->isKinematic;
                break;
            case 5:
                gameObject().layer = Random::Range(0, 2) ? 8 : 9;
                break;
            case 6:
                // The body stays without its collider, so it can fall past the ground until CoLife
                // destroys the piece.
                if (auto* col = GetComponent<Collider>()) Destroy(col);
                break;
            default:
                if (auto* a = GetComponent<AudioSource>()) a->Play();
                break;
        }
    }
    // Gives a piece a limited life, so that destruction also comes from a resumed routine and not
    // just from contacts. The two waits add up to between 0.7 and 5 seconds.
    Routine CoLife() {
        co_await WaitForSeconds(Random::Range(0.2f, 2.0f));
        // A child piece leaves its parent here, but the spring joint made in Spawn still names the
        // old parent's body.
        if (Random::Range(0, 2)) transform().SetParent(nullptr, true);
        co_await WaitForFixedUpdate();
        if (auto* rb = GetComponent<Rigidbody>())
            rb->AddForce(Random::onUnitSphere() * 30.0f, ForceMode::VelocityChange);
        co_await WaitForSeconds(Random::Range(0.5f, 3.0f));
        Destroy(&gameObject());
    }
    void Start() override { (void)StartRoutine(CoLife()); }
};

// Makes a piece with a random collider and everything the churn exercises: body, mesh, sound and
// Mischief. The position is set in world space even for a child, which can therefore start several
// units from its parent, with the spring pulling between them.
GameObject* Spawn(Scene& scene, Transform* parent) {
    GameObject* g = scene.CreateGameObject("piece", parent);
    g->transform().SetPosition(
        {Random::Range(-3.0f, 3.0f), Random::Range(1.0f, 6.0f), Random::Range(-3.0f, 3.0f)});
    switch (Random::Range(0, 3)) {
        case 0:
            g->AddComponent<SphereCollider>()->radius = Random::Range(0.1f, 0.6f);
            break;
        case 1:
            g->AddComponent<BoxCollider>()->size = Vector3(Random::Range(0.2f, 1.0f));
            break;
        default:
            g->AddComponent<CapsuleCollider>()->radius = 0.2f;
            break;
    }
    auto* rb = g->AddComponent<Rigidbody>();
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Sphere);
    g->AddComponent<MeshRenderer>();
    g->AddComponent<AudioSource>()->SetClip(Beep());
    g->AddComponent<Mischief>();
    // Comes after the piece has its own Rigidbody, the body at this end of the joint.
    if (parent) {
        if (auto* body = parent->gameObject().GetComponent<Rigidbody>()) {
            auto* j = g->AddComponent<SpringJoint>();
            j->connectedBody = body;
            j->spring = 300;
        }
    }
    return g;
}

// Runs 900 frames of 1/60 s, 15 seconds in all, with a new piece every sixth frame: 150 from this
// loop, besides their children and those spawned on contact. Drawing only adds a camera and a
// light; the rest is the same code for both tests.
void Churn(uint32_t seed, bool draw) {
    app::RegisterAllTypes();
    Physics::gravity = {0, -37, 0};
    Random::InitState(seed);
    {
        // The inner block destroys the scene while pieces, joints and routines are still alive, so
        // its teardown is exercised as well, before the globals are put back.
        Scene scene;
        if (draw) {
            GameObject* cam = scene.CreateGameObject("Main Camera");
            cam->tag = "MainCamera";
            cam->AddComponent<Camera>();
            cam->transform().SetPosition({0, 6, -14});
            cam->transform().LookAt({0, 1, 0});
            scene.CreateGameObject("Sun")->AddComponent<Light>();
        }
        GameObject* ground = scene.CreateGameObject("ground");
        ground->tag = "Ground";
        ground->AddComponent<BoxCollider>()->size = {30, 1, 30};
        ground->transform().SetPosition({0, -0.5f, 0});
        int peak = 0, peakDraws = 0;
        for (int f = 0; f < 900; ++f) {
            if (f % 6 == 0) {
                GameObject* p = Spawn(scene, nullptr);
                if (Random::Range(0, 3) == 0) Spawn(scene, &p->transform());
            }
            // At scale 0.1 a frame advances the game by only 1/600 s, so several frames can pass
            // between physics steps.
            if (f % 50 == 0) Time::timeScale = Random::Range(0, 4) == 0 ? 0.1f : 1.0f;
            scene.Frame(1.0f / 60);
            peak = std::max(peak, int(scene.objectCount()));
            if (auto* r = scene.FindSubsystem<RenderSystem>())
                peakDraws = std::max(peakDraws, r->stats().meshesDrawn);
            // 97 is no multiple of 6, so the unloading drifts through the spawn cycle: frames 97,
            // 194 and 291 come 1, 2 and 3 frames after a spawn.
            if (f % 97 == 0) Resources::UnloadUnusedAssets();
        }
        // Low floors that only show the run was busy; a world where nothing spawned or collided
        // would otherwise pass.
        EXPECT_GT(peak, 20);
        EXPECT_GT(totalHits, 100);
        if (draw) {
            EXPECT_GT(peakDraws, 10);
        }
        for (GameObject* r : scene.GetRootGameObjects()) {
            Vector3 p = r->transform().position();
            // Checks for finite values rather than a range, because a piece without its collider
            // may rightly be far below the ground.
            EXPECT_TRUE(Vec3::IsFinite(p)) << r->name;
        }
    }
    // Gravity and time scale are global and would carry over into the next test of this program.
    Physics::gravity = {0, -9.81f, 0};
    Time::timeScale = 1;
}

TEST(Churn, FacilitiesSurviveObjectsComingAndGoingFromEveryCallback) {
    Churn(1234, false);
}

TEST(Churn, AndTheRendererDrawsThroughIt) {
    DisplayOptions options;
    options.offscreen = true;
    std::string error;
    // Kept for the process: Mesa does not give back all it takes when a context closes.
    static Display* display = Display::Open(options, error).release();
    if (!display) GTEST_SKIP() << "no GL context can be had here: " << error;
    Churn(99, true);
}

}  // namespace
}  // namespace wm
