// Frame time of a reference scene (100 lit meshes, one light with a shadow map, 200 particles)
// rendered offscreen at 540 x 960, against an empty clear-and-present frame of the same display.

#include "engine/render/render.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "engine/core/core.h"

namespace {

wm::Display* OpenDisplay() {
    static std::unique_ptr<wm::Display> display = [] {
        std::string error;
        wm::DisplayOptions options;
        options.offscreen = true;
        auto d = wm::Display::Open(options, error);
        if (!d) std::fprintf(stderr, "bench_render: %s\n", error.c_str());
        return d;
    }();
    return display.get();
}

std::shared_ptr<wm::Material> Lit(wm::Color c) {
    auto m = std::make_shared<wm::Material>();
    m->color = c;
    return m;
}

void BuildReferenceScene(wm::Scene& scene) {
    using namespace wm;
    GameObject* cam = scene.CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
    cam->transform().SetPosition({0, 12, -16});
    cam->transform().LookAt({0, 0, 4});
    GameObject* sun = scene.CreateGameObject("Sun");
    sun->AddComponent<Light>();
    sun->transform().SetRotation(Quat::Euler(50, -30, 0));
    GameObject* ground = CreatePrimitive(scene, PrimitiveType::Plane);
    ground->transform().SetLocalScale({3, 1, 3});
    ground->GetComponent<MeshRenderer>()->SetSharedMaterial(Lit({0.5f, 0.75f, 0.45f, 1}));
    auto a = Lit({0.9f, 0.5f, 0.2f, 1}), b = Lit({0.3f, 0.5f, 0.9f, 1});
    for (int i = 0; i < 99; ++i) {
        GameObject* go =
            CreatePrimitive(scene, i % 3 == 0 ? PrimitiveType::Sphere : PrimitiveType::Cube);
        go->transform().SetPosition({float(i % 11) * 2 - 10, 0.5f, float(i / 11) * 2 - 4});
        go->GetComponent<MeshRenderer>()->SetSharedMaterial(i % 2 ? a : b);
    }
    GameObject* fx = scene.CreateGameObject("Particles");
    fx->transform().SetPosition({0, 1, 0});
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->maxParticles = 200;
    ps->rateOverTime = 0;
    ps->bursts = {{0, 200, 1, 0}};
    ps->startLifetime = {1e6f, 1e6f};
    ps->startSpeed = {0, 0};
    ps->shape = ParticleShape::Sphere;
    ps->shapeRadius = 4;
    ps->startSize = {0.3f, 0.3f};
}

void Frame(benchmark::State& state, bool reference) {
    wm::Display* display = OpenDisplay();
    if (!display) {
        state.SkipWithError("no GL display");
        return;
    }
    wm::Time::Reset();
    wm::Scene scene;
    if (reference) {
        BuildReferenceScene(scene);
    } else {
        wm::GameObject* cam = scene.CreateGameObject("Main Camera");
        cam->AddComponent<wm::Camera>()->clearFlags = wm::CameraClearFlags::SolidColor;
    }
    scene.Frame(1.0f / 60);
    for (auto _ : state) {
        scene.Frame(1.0f / 60);
        display->Present();
        display->Finish();
    }
    const wm::RenderStats& stats = scene.GetSubsystem<wm::RenderSystem>().stats();
    state.counters["draw_calls"] = stats.drawCalls + stats.shadowDrawCalls;
    state.counters["shadow_draw_calls"] = stats.shadowDrawCalls;
}

void BM_EmptyClearAndPresent(benchmark::State& state) {
    Frame(state, false);
}
void BM_ReferenceScene(benchmark::State& state) {
    Frame(state, true);
}
BENCHMARK(BM_EmptyClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("render_reference_frame", "BM_ReferenceScene/real_time",
                        "BM_EmptyClearAndPresent/real_time");
    if (reporter.counters.count("BM_ReferenceScene/real_time"))
        std::printf("draw_calls render_reference_frame %.0f\n",
                    reporter.counters["BM_ReferenceScene/real_time"]["draw_calls"]);
    benchmark::Shutdown();
    return 0;
}
