// Ragdolls of 13 capsules (12 character joints, 4 arm springs) on a ground slab, flung every two
// seconds: our physics layer against the same world built directly on Bullet, with the same
// spring method, so that the ratio is the cost of the layer itself. Prints
// "ratio ragdoll_<n> <ours / raw>" after the Google Benchmark runs.

#include "engine/physics/physics.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/core.h"

namespace {

constexpr float kDt = 0.02f;
// 5000 steps of 0.02 make 100 simulated seconds, with a fling every 100 steps, so 50 flings in a
// run.
constexpr int kSteps = 5000;
constexpr int kFlingEvery = 100;

struct Part {
    const char* name;
    int parent;  // index, -1 for the pelvis
    wm::Vector3 position;
    // The height includes both round caps, so RawWorld subtracts two radii before it makes a
    // Bullet capsule.
    float radius, height;
    int direction;  // capsule axis
    float mass;
};

// Standing pose; parents come before their children.
const Part kParts[13] = {
    {"Hips", -1, {0, 1.0f, 0}, 0.15f, 0.4f, 0, 3},
    {"LeftThigh", 0, {-0.12f, 0.68f, 0}, 0.08f, 0.45f, 1, 1.5f},
    {"LeftLeg", 1, {-0.12f, 0.25f, 0}, 0.07f, 0.45f, 1, 1},
    {"RightThigh", 0, {0.12f, 0.68f, 0}, 0.08f, 0.45f, 1, 1.5f},
    {"RightLeg", 3, {0.12f, 0.25f, 0}, 0.07f, 0.45f, 1, 1},
    {"Body", 0, {0, 1.42f, 0}, 0.17f, 0.55f, 1, 3},
    {"Left Arm", 5, {-0.36f, 1.6f, 0}, 0.06f, 0.32f, 0, 0.8f},
    {"Left Forearm", 6, {-0.66f, 1.6f, 0}, 0.055f, 0.3f, 0, 0.6f},
    {"Left Hand", 7, {-0.9f, 1.6f, 0}, 0.05f, 0.16f, 0, 0.3f},
    {"Head", 5, {0, 1.88f, 0}, 0.12f, 0.3f, 1, 1},
    {"Right Arm", 5, {0.36f, 1.6f, 0}, 0.06f, 0.32f, 0, 0.8f},
    {"Right Forearm", 10, {0.66f, 1.6f, 0}, 0.055f, 0.3f, 0, 0.6f},
    {"Right Hand", 11, {0.9f, 1.6f, 0}, 0.05f, 0.16f, 0, 0.3f},
};
// Arm springs: (part, to part).
const int kSprings[4][2] = {{8, 5}, {12, 5}, {7, 5}, {11, 5}};
// Forward and back in turn, so the ragdolls stay on the slab.
wm::Vector3 Fling(int step) {
    // Step 0 throws towards +z, step 100 towards -z, step 200 towards +z again.
    return {0, 18, (step / kFlingEvery) % 2 ? -20.0f : 20.0f};
}

wm::Vector3 Offset(int ragdoll) {
    // A ragdoll reaches 0.9 + 0.16 / 2 = 0.98 to each side, so a spacing of 3 leaves about one
    // unit between neighbours in the starting pose.
    return {3.0f * float(ragdoll), 0, 0};
}

// ------------------------------------------------------------------------------------------------
// Through our layer.

class OurWorld {
public:
    explicit OurWorld(int ragdolls) {
        wm::Time::Reset();
        // Gravity is a static of the physics layer, while RawWorld sets the same value on its own
        // world. The two must be changed together.
        wm::Physics::gravity = {0, -37, 0};
        scene = std::make_unique<wm::Scene>();
        wm::GameObject* ground = scene->CreateGameObject("Ground");
        // The slab is 1 thick, so its centre at -0.5 puts the top at height 0.
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<wm::BoxCollider>()->size = {400, 1, 400};
        for (int r = 0; r < ragdolls; ++r) Build(Offset(r));
        world = &scene->GetSubsystem<wm::PhysicsWorld>();
    }
    void Step(int i) {
        // A velocity change ignores mass, which matches the direct addition of velocity in
        // RawWorld::Step.
        if (i % kFlingEvery == 0)
            for (wm::Rigidbody* b : bodies) b->AddForce(Fling(i), wm::ForceMode::VelocityChange);
        // The physics subsystem is stepped directly and not through a scene frame, so the rest of
        // the engine stays out of the measurement.
        world->OnFixedStep(kDt);
    }
    float Height() const { return bodies[0]->transform().position().y; }

private:
    void Build(wm::Vector3 at) {
        wm::Rigidbody* rb[13];
        for (int i = 0; i < 13; ++i) {
            const Part& p = kParts[i];
            // The parent's entry in rb is already filled because kParts lists parents first.
            wm::Transform* parent = p.parent >= 0 ? &rb[p.parent]->transform() : nullptr;
            wm::GameObject* g = scene->CreateGameObject(p.name, parent);
            g->transform().SetPosition(at + p.position);
            auto* c = g->AddComponent<wm::CapsuleCollider>();
            c->radius = p.radius;
            c->height = p.height;
            c->direction = p.direction;
            rb[i] = g->AddComponent<wm::Rigidbody>();
            rb[i]->mass = p.mass;
            rb[i]->drag = 0.15f;
            bodies.push_back(rb[i]);
            if (p.parent >= 0) {
                auto* j = g->AddComponent<wm::CharacterJoint>();
                j->connectedBody = rb[p.parent];
                // Halfway to the parent's centre, seen from this part. LeftThigh at (-0.12, 0.68)
                // under Hips at (0, 1) gets (0.06, 0.16).
                j->anchor = (kParts[p.parent].position - p.position) * 0.5f;
            }
        }
        for (auto& s : kSprings) {
            auto* j = rb[s[0]]->gameObject().AddComponent<wm::SpringJoint>();
            j->connectedBody = rb[s[1]];
            // Stiffness and damping have to equal k and c in RawWorld::ApplySprings, or the two
            // worlds do different work.
            j->spring = 1200;
            j->damper = 400;
        }
    }

    std::unique_ptr<wm::Scene> scene;
    wm::PhysicsWorld* world = nullptr;
    std::vector<wm::Rigidbody*> bodies;
};

// ------------------------------------------------------------------------------------------------
// The same world on Bullet alone.

class RawWorld {
public:
    explicit RawWorld(int ragdolls) {
        world.setGravity(btVector3(0, -37, 0));
        // These solver settings decide how much work a step is, so the ratio means something only
        // while they agree with those of the physics layer.
        world.getSolverInfo().m_numIterations = 10;
        world.getSolverInfo().m_splitImpulse = 1;
        world.getSolverInfo().m_splitImpulsePenetrationThreshold = 1e30f;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2;
        world.setForceUpdateAllAabbs(false);
        // Half extents of the 400 by 1 by 400 slab in OurWorld.
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(200, 0.5f, 200)));
        // The ground takes index 0 of bodies, so the ragdolls start at 1 there, which Step and
        // Height rely on.
        Add(0, shapes.back().get(), btVector3(0, -0.5f, 0), btVector3(0, 0, 0));
        for (int r = 0; r < ragdolls; ++r) Build(Offset(r));
    }
    // The containers are destroyed before the world, so their objects must leave it first, and
    // constraints go before the bodies they join.
    ~RawWorld() {
        for (auto& c : constraints) world.removeConstraint(c.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void Step(int i) {
        if (i % kFlingEvery == 0)
            for (size_t b = 1; b < bodies.size(); ++b) {
                wm::Vector3 f = Fling(i);
                bodies[b]->setLinearVelocity(bodies[b]->getLinearVelocity() +
                                             btVector3(f.x, f.y, f.z));
                // A sleeping body would not be integrated, and the new velocity alone does not
                // wake it.
                bodies[b]->activate(true);
            }
        ApplySprings();
        world.stepSimulation(kDt, 0, kDt);
    }
    // Index 1 is the first ragdoll's Hips, the same part that OurWorld finds at index 0.
    float Height() const { return float(bodies[1]->getWorldTransform().getOrigin().y()); }

private:
    // A mass of 0 makes the body static. The shape is not owned here; it must already be in
    // shapes, which keeps it alive.
    btRigidBody* Add(float mass, btCollisionShape* shape, btVector3 at, btVector3 inertia) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Build(wm::Vector3 at) {
        btRigidBody* rb[13];
        for (int i = 0; i < 13; ++i) {
            const Part& p = kParts[i];
            // Hips, 0.4 high with radius 0.15, keep a cylinder of 0.1.
            float cylinder = std::max(0.0f, p.height - 2 * p.radius);
            if (p.direction == 0)
                shapes.push_back(std::make_unique<btCapsuleShapeX>(p.radius, cylinder));
            else
                shapes.push_back(std::make_unique<btCapsuleShape>(p.radius, cylinder));
            btVector3 inertia;
            shapes.back()->calculateLocalInertia(p.mass, inertia);
            wm::Vector3 w = at + p.position;
            rb[i] = Add(p.mass, shapes.back().get(), btVector3(w.x, w.y, w.z), inertia);
            rb[i]->setDamping(0.15f, 0.05f);
            // The radius is a capsule's smallest half extent. For Hips, moving more than 0.075 in
            // a step starts a sweep with a sphere of 0.12.
            rb[i]->setCcdMotionThreshold(p.radius * 0.5f);
            rb[i]->setCcdSweptSphereRadius(p.radius * 0.8f);
            if (p.parent >= 0) {
                wm::Vector3 mid = (kParts[p.parent].position - p.position) * 0.5f;
                btTransform a(btQuaternion::getIdentity(), btVector3(mid.x, mid.y, mid.z));
                // The same point seen from the parent. For LeftThigh it is (-0.12, 0.68) + (0.06,
                // 0.16) - (0, 1) = (-0.06, -0.16). No rotations are needed because the parts start
                // unrotated.
                wm::Vector3 inParent = p.position + mid - kParts[p.parent].position;
                btTransform b(btQuaternion::getIdentity(),
                              btVector3(inParent.x, inParent.y, inParent.z));
                auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*rb[i], *rb[p.parent], a,
                                                                          b, RO_XYZ);
                const float d = SIMD_PI / 180;
                c->setLinearLowerLimit(btVector3(0, 0, 0));
                c->setLinearUpperLimit(btVector3(0, 0, 0));
                // The first axis may turn from -20 to 70 degrees and the other two by 40 either
                // way, given in radians.
                c->setAngularLowerLimit(btVector3(-20 * d, -40 * d, -40 * d));
                c->setAngularUpperLimit(btVector3(70 * d, 40 * d, 40 * d));
                world.addConstraint(c.get(), true);
                constraints.push_back(std::move(c));
            }
        }
        for (auto& s : kSprings) {
            // The spring starts at the centre of its first part and ends where that centre now
            // lies in the second part's frame, so it is at rest in the starting pose. For Left
            // Hand on Body that is (-0.9, 0.18, 0).
            springs.push_back({rb[s[0]], rb[s[1]], btVector3(0, 0, 0),
                               rb[s[1]]->getWorldTransform().inverse() *
                                   rb[s[0]]->getWorldTransform().getOrigin()});
            // The springs are not Bullet constraints, so nothing else would keep the joined pair
            // from colliding.
            rb[s[0]]->setIgnoreCollisionCheck(rb[s[1]], true);
            rb[s[1]]->setIgnoreCollisionCheck(rb[s[0]], true);
        }
    }

    // The same backward-Euler spring our layer uses, written against Bullet bodies directly.
    void ApplySprings() {
        const float k = 1200, c = 400;
        for (const Spring& s : springs) {
            btVector3 pa = s.a->getWorldTransform() * s.anchorA;
            btVector3 pb = s.b->getWorldTransform() * s.anchorB;
            btVector3 d = pb - pa;
            btScalar dist = d.length();
            // Holds in the starting pose, where the anchors coincide and there is no direction to
            // pull along.
            if (!(dist > 1e-6f)) continue;
            btVector3 n = d / dist;
            btVector3 ra = pa - s.a->getCenterOfMassPosition();
            btVector3 rb = pb - s.b->getCenterOfMassPosition();
            auto w = [&](const btRigidBody& body, const btVector3& r) {
                btVector3 rn = r.cross(n);
                return body.getInvMass() + rn.dot(body.getInvInertiaTensorWorld() * rn);
            };
            btScalar inv = w(*s.a, ra) + w(*s.b, rb);
            btScalar rate =
                (s.b->getVelocityInLocalPoint(rb) - s.a->getVelocityInLocalPoint(ra)).dot(n);
            // No slack here: the whole distance is stretch. With dist 0.1, rate 0 and inv 1 the
            // impulse is 2.4 / 9.48 = 0.25; the divisor keeps a spring this stiff from
            // overshooting at this step length.
            btScalar j = kDt * (k * dist + (k * kDt + c) * rate) / (1 + kDt * (k * kDt + c) * inv);
            s.a->applyImpulse(n * j, ra);
            s.b->applyImpulse(-n * j, rb);
        }
    }

    struct Spring {
        btRigidBody* a;
        btRigidBody* b;
        btVector3 anchorA, anchorB;
    };
    std::vector<Spring> springs;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the four parts it points to, so they are built before it and destroyed after
    // it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
};

template <class World>
double Run(int ragdolls) {
    World w(ragdolls);
    // Started after the world is built, so set-up is not timed; the destructor runs after the
    // reading as well.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) w.Step(i);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Using a result of the simulation keeps the compiler from dropping work whose outcome nobody
    // reads.
    benchmark::DoNotOptimize(w.Height());
    return seconds;
}

template <class World>
void BM_Steps(benchmark::State& state) {
    for (auto _ : state) {
        // Building and destroying the world happen with the timer paused, so an iteration measures
        // its steps alone.
        state.PauseTiming();
        auto w = std::make_unique<World>(int(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) w->Step(i);
        benchmark::DoNotOptimize(w->Height());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    // Counts steps as items, so the reported rate is steps per second.
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK_TEMPLATE(BM_Steps, OurWorld)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Steps, RawWorld)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wm::Log::SetEcho(false);
    // Takes the library's own flags out of argv before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Interleaved runs, best of five, so both sides see the same machine state.
    for (int ragdolls : {1, 10}) {
        double ours = 1e30, raw = 1e30;
        for (int rep = 0; rep < 5; ++rep) {
            // Interruptions only ever add time, so the shortest run is the closest to the true
            // cost. Each side keeps its own best.
            ours = std::min(ours, Run<OurWorld>(ragdolls));
            raw = std::min(raw, Run<RawWorld>(ragdolls));
        }
        // Above 1 the layer costs more than plain Bullet: 1.2 means a fifth more time for the same
        // steps.
        std::printf("ratio ragdoll_%d %.3f\n", ragdolls, ours / raw);
    }
    return 0;
}
