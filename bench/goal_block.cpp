// One goal block broken by a body part, as in play: the seven generations of cuts, then the
// pieces made into bodies with convex colliders, and the physics step that follows, in which the
// world builds the pieces' hulls. Beside it the same seeds cut without bodies (the slicing alone):
// the ratio is what turning the pieces into bodies costs on top of cutting them. The block is on
// the game's "GoalPiece" layer, whose pieces do not collide with each other.

#include "game/objects/goal_block.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace {

struct Course {
    std::unique_ptr<wm::Scene> scene = std::make_unique<wm::Scene>();
    GoalBlock* block = nullptr;
    wm::Collider* part = nullptr;

    Course() {
        wm::Physics::LoadSettings(std::string(WM_ASSET_DIR) + "/ProjectSettings/Physics.json");
        wm::GameObject* root = scene->CreateGameObject("Course");
        wm::GameObject* go =
            wm::CreatePrimitive(*scene, wm::PrimitiveType::Cube, &root->transform());
        go->transform().SetPosition({0, 1.2f, 50});
        go->transform().SetLocalScale(wm::Vector3(2.4f));
        go->layer = wm::LayerMask::NameToLayer("GoalPiece");
        go->AddComponent<wm::BoxCollider>()->isTrigger = true;
        block = go->AddComponent<GoalBlock>();
        block->renderer = go->GetComponent<wm::MeshRenderer>();
        wm::GameObject* p = scene->CreateGameObject("Part");
        p->tag = "Player";
        p->transform().SetPosition({0, 1, 40});
        p->AddComponent<wm::Rigidbody>()->SetVelocity({0, 0, 40});
        part = p->AddComponent<wm::SphereCollider>();
    }
};

void BreakWithBodies(benchmark::State& state, int steps) {
    wm::Time::Reset();
    wm::Time::fixedDeltaTime = 0.02f;
    uint32_t seed = 0;
    double pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Course course;
        wm::Random::InitState(++seed);
        state.ResumeTiming();
        course.block->OnTriggerEnter(*course.part);
        for (int i = 0; i < steps; ++i) course.scene->FixedStep();
        state.PauseTiming();
        pieces += double(course.scene->GetSubsystem<wm::PhysicsWorld>().bodyCount() - 1);
        course.scene.reset();
        state.ResumeTiming();
    }
    state.counters["bodies"] = pieces / double(seed);
}

void SliceOnly(benchmark::State& state) {
    wm::Time::Reset();
    uint32_t seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Course course;
        wm::Random::InitState(++seed);
        std::vector<wm::Ref<wm::GameObject>> pieces;
        wm::MeshRenderer* r = course.block->Renderer();
        state.ResumeTiming();
        GoalBlock::Cut(r, r->sharedMaterial(), GoalBlock::sliceGenerations, true, pieces);
        benchmark::DoNotOptimize(pieces.data());
        state.PauseTiming();
        course.scene.reset();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BreakWithBodies, alone, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BreakWithBodies, then_step, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BreakWithBodies, then_half_a_second, 25)->Unit(benchmark::kMillisecond);
BENCHMARK(SliceOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Bodies' convex colliders take the pieces' meshes, as the program connects them.
    wm::MeshCollider::SetMeshSource([](wm::GameObject& go) {
        auto* filter = go.GetComponent<wm::MeshFilter>();
        if (!filter || !filter->sharedMesh) return std::shared_ptr<const wm::CollisionMesh>();
        auto m = std::make_shared<wm::CollisionMesh>();
        m->vertices = filter->sharedMesh->vertices;
        m->indices = filter->sharedMesh->triangles;
        return std::shared_ptr<const wm::CollisionMesh>(m);
    });
    GoalBlock::SetCharacterVelocitySource(
        [](const wm::GameObject& part) -> std::optional<wm::Vector3> {
            if (auto* body = part.GetComponent<wm::Rigidbody>()) return body->velocity();
            return std::nullopt;
        });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("goal_block_break_vs_slice", "BreakWithBodies/then_step", "SliceOnly");
    benchmark::Shutdown();
    return 0;
}
