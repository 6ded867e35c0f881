// One goal block broken by a body part, as in play: the seven generations of cuts, then the
// pieces made into bodies with convex colliders, and the physics step that follows, in which the
// world builds the pieces' hulls. Beside it the same seeds cut without bodies (the slicing alone):
// the ratio is what turning the pieces into bodies costs on top of cutting them. The block is on
// the game's "GoalPiece" layer, whose pieces do not collide with each other; the part that breaks
// it is the shipped character's pelvis, and the program's registration connects what the pieces
// need (their colliders' meshes, the character's velocity).

#include "game/objects/goal_block.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "bench/ratio_reporter.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/character/wobbel_man.h"
#include "game/player/player.h"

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
        static std::shared_ptr<wm::Template> character =
            wm::Resources::Load<wm::Template>("Prefabs/Player");
        wm::GameObject* man = wm::Instantiate(*character, nullptr, {0, 1, 40}, wm::Quat::identity);
        man->GetComponent<Player>()->SetEnabled(false);
        wm::Rigidbody* hips = man->GetComponent<WobbelMan>()->hips.Get();
        for (auto* body : man->GetComponentsInChildren<wm::Rigidbody>())
            body->SetVelocity({0, 0, 40});
        part = hips->GetComponent<wm::Collider>();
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
        auto& world = course.scene->GetSubsystem<wm::PhysicsWorld>();
        const size_t before = world.bodyCount();
        state.ResumeTiming();
        course.block->OnTriggerEnter(*course.part);
        for (int i = 0; i < steps; ++i) course.scene->FixedStep();
        state.PauseTiming();
        pieces += double(world.bodyCount() - before);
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
    wm::app::RegisterAllTypes();
    wm::Resources::SetRoot(WM_ASSET_DIR);
    wm::Log::SetEchoLevel(wm::LogLevel::Warning);
    bench::RatioReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        reporter.PrintRatio("goal_block_break_vs_slice", "BreakWithBodies/then_step", "SliceOnly");
    });
}
