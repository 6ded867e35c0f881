// Same seed and frame length give the same run: the whole engine, not one facility.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace wm {
namespace {

// Drops a chain of 13 capsules, joined by springs, onto a box while a routine on each one kicks it
// at random times in random directions. PlayOnce seeds the generator, builds the scene, steps 400
// frames and returns the parts' end state as floats; the test compares two runs of one seed and
// one of another. Start positions and kicks draw from the same global generator, so one draw out
// of order changes those that follow.
struct Tumbler : Component {
    int kicks = 0;
    Routine CoKick() {
        for (;;) {
            co_await WaitForSeconds(Random::Range(0.1f, 0.4f));
            if (auto* rb = GetComponent<Rigidbody>())
                rb->AddForce(Random::onUnitSphere() * 20.0f, ForceMode::Impulse);
            ++kicks;
        }
    }
    void Start() override { (void)StartRoutine(CoKick()); }
};

std::vector<float> PlayOnce(uint32_t seed) {
    Physics::gravity = {0, -37, 0};
    // Comes before the scene is built, as the start positions already draw from the generator.
    Random::InitState(seed);
    Scene scene;
    GameObject* ground = scene.CreateGameObject("ground");
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    ground->transform().SetPosition({0, -0.5f, 0});
    Rigidbody* previous = nullptr;
    std::vector<GameObject*> parts;
    for (int i = 0; i < 13; ++i) {
        GameObject* g = scene.CreateGameObject("part");
        g->transform().SetPosition(
            {Random::Range(-2.0f, 2.0f), 1.0f + i * 0.6f, Random::Range(-2.0f, 2.0f)});
        g->AddComponent<CapsuleCollider>()->radius = 0.25f;
        auto* rb = g->AddComponent<Rigidbody>();
        rb->drag = 0.5f;
        g->AddComponent<Tumbler>();
        // The first part has no predecessor to hold on to, so 13 parts get 12 springs.
        if (previous) {
            auto* j = g->AddComponent<SpringJoint>();
            j->connectedBody = previous;
            j->spring = 600;
            j->damper = 5;
        }
        previous = rb;
        parts.push_back(g);
    }
    for (int f = 0; f < 400; ++f) {
        // Frames 150 to 169 run slowed; going back to 1 also leaves the global scale normal for
        // the next run.
        if (f == 150) Time::timeScale = 0.1f;  // a slow-motion stretch, as after a tear
        if (f == 170) Time::timeScale = 1;
        scene.Frame(1.0f / 60);
    }
    std::vector<float> out;
    for (GameObject* g : parts) {
        Vector3 p = g->transform().position();
        out.insert(out.end(), {p.x, p.y, p.z, float(g->GetComponent<Tumbler>()->kicks)});
    }
    Physics::gravity = {0, -9.81f, 0};
    return out;
}

TEST(Determinism, SameSeedAndFrameLengthGiveTheSameRun) {
    std::vector<float> a = PlayOnce(7), b = PlayOnce(7), c = PlayOnce(8);
    ASSERT_EQ(a.size(), b.size());
    // Tells even 0.0 from -0.0, which == would not; the size check above keeps the read inside b.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);  // bit for bit
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace wm
