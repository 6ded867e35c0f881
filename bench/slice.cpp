// One goal block broken as the game breaks it: seven generations of cuts through the centre of
// each piece's world bounds at a random angle, up to 127 cuts, on a 12-triangle box and on a
// 500-triangle mesh. Beside them, making the same 254 pieces with plain copies of the mesh (what
// the objects cost without any cutting). The budget is 4 ms per 500-triangle block.

#include "engine/slice/slice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

namespace {

constexpr double kBudgetMs = 4;

// 25 segments, 11 stacks: 2 * 25 pole triangles and 9 * 50 between, 500 in all.
std::shared_ptr<wm::Mesh> Sphere500() {
    using namespace wm;
    constexpr int segments = 25, stacks = 11;
    auto m = std::make_shared<Mesh>();
    auto add = [&](Vector3 dir, Vector2 uv) {
        m->vertices.push_back(dir * 0.5f);
        m->normals.push_back(dir);
        m->uv.push_back(uv);
    };
    add(Vec3::down, {0.5f, 0});
    std::vector<Vector3> around(static_cast<size_t>(segments));
    for (int r = 1; r < stacks; ++r) {
        float phi = (float(r) / stacks - 0.5f) * Mathf::PI;
        for (int s = 0; s < segments; ++s) {
            float a = float(s) / segments * 2 * Mathf::PI;
            around[size_t(s)] = {std::cos(phi) * std::sin(a), std::sin(phi),
                                 std::cos(phi) * std::cos(a)};
        }
        for (int s = 0; s <= segments; ++s)
            add(around[size_t(s % segments)], {float(s) / segments, float(r) / stacks});
    }
    add(Vec3::up, {0.5f, 1});
    uint32_t row = segments + 1, top = uint32_t(m->vertices.size() - 1);
    uint32_t last = 1 + uint32_t(stacks - 2) * row;
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
        m->triangles.insert(m->triangles.end(), {0, 1 + s, 2 + s});
        m->triangles.insert(m->triangles.end(), {top, last + s + 1, last + s});
        for (uint32_t r = 0; r + 2 < uint32_t(stacks); ++r) {
            uint32_t a = 1 + r * row + s, b = a + 1, c = a + row, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    }
    m->OrientTrianglesToNormals();
    m->RecalculateBounds();
    return m;
}

// The game's recursion: the normal is drawn inside the piece's world box and turned by its
// rotation; only the first cut keeps its target.
void Break(wm::MeshRenderer& target, const std::shared_ptr<wm::Material>& cap, int count,
           bool keepVictim, std::vector<wm::GameObject*>& pieces, int& cuts) {
    using namespace wm;
    Bounds b = target.bounds();
    Vector3 e = b.extents;
    Vector3 dir = Vec3::Normalized(
        {Random::Range(-e.x, e.x), Random::Range(-e.y, e.y), Random::Range(-e.z, e.z)});
    Vector3 normal = target.transform().rotation() * dir;
    GameObject* self = &target.gameObject();
    ++cuts;
    std::vector<GameObject*> result = MeshSlicer::Cut(self, b.center, normal, cap, keepVictim);
    for (GameObject* go : result)
        if (go != self) pieces.push_back(go);
    if (count - 1 <= 0 || result.empty()) return;
    for (GameObject* go : result)
        Break(*go->GetComponent<MeshRenderer>(), cap, count - 1, false, pieces, cuts);
}

wm::GameObject* MakeBlock(wm::Scene& scene, const std::shared_ptr<wm::Mesh>& mesh,
                          const std::shared_ptr<wm::Material>& material) {
    wm::GameObject* block = scene.CreateGameObject("Block");
    block->transform().SetPosition({0, 1, 300});
    block->transform().SetEulerAngles({10, 35, 0});
    block->transform().SetLocalScale({2, 1.5f, 1});
    block->AddComponent<wm::MeshFilter>()->sharedMesh = mesh;
    block->AddComponent<wm::MeshRenderer>()->SetSharedMaterial(material);
    return block;
}

void SliceBlock(benchmark::State& state, std::shared_ptr<wm::Mesh> mesh) {
    wm::Time::Reset();
    auto material = std::make_shared<wm::Material>();
    double cuts = 0, pieces = 0, blocks = 0, leafTriangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<wm::Scene>();
        wm::GameObject* block = MakeBlock(*scene, mesh, material);
        wm::Random::InitState(uint32_t(blocks) + 1);
        std::vector<wm::GameObject*> collected;
        int n = 0;
        state.ResumeTiming();
        Break(*block->GetComponent<wm::MeshRenderer>(), material, 7, true, collected, n);
        benchmark::DoNotOptimize(collected.data());
        state.PauseTiming();
        cuts += n;
        pieces += double(collected.size());
        for (wm::GameObject* go : collected)
            if (go->activeSelf())
                leafTriangles +=
                    double(go->GetComponent<wm::MeshFilter>()->sharedMesh->triangles.size() / 3);
        ++blocks;
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["cuts"] = cuts / blocks;
    state.counters["pieces"] = pieces / blocks;
    state.counters["triangles"] = double(mesh->triangles.size() / 3);
    // Triangles of the final pieces, all together: caps add to it at every generation.
    state.counters["leaf_tris"] = leafTriangles / blocks;
}

// As many pieces as a full break collects, each with its own copy of the mesh.
void CopyPieces(benchmark::State& state, std::shared_ptr<wm::Mesh> mesh) {
    wm::Time::Reset();
    auto material = std::make_shared<wm::Material>();
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<wm::Scene>();
        wm::GameObject* block = MakeBlock(*scene, mesh, material);
        state.ResumeTiming();
        for (int i = 0; i < 254; ++i) {
            wm::GameObject* go = scene->CreateGameObject(block->name, block->transform().parent());
            go->AddComponent<wm::MeshFilter>()->sharedMesh = mesh->Clone();
            go->AddComponent<wm::MeshRenderer>()->SetSharedMaterial(material);
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

const auto box12 = wm::Mesh::Primitive(wm::PrimitiveType::Cube);
const auto mesh500 = Sphere500();

BENCHMARK_CAPTURE(SliceBlock, box_12, box12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SliceBlock, mesh_500, mesh500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CopyPieces, mesh_500, mesh500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    return bench::Run(argc, argv, reporter, [&] {
        // The time unit of these runs is the millisecond.
        for (auto [name, run] : {std::pair{"slice_block_500", "SliceBlock/mesh_500"},
                                 std::pair{"slice_block_12", "SliceBlock/box_12"}})
            if (reporter.time.count(run))
                std::printf("ratio %s %.2f\n", name, reporter.time[run] / kBudgetMs);
        reporter.PrintRatio("slice_block_500_vs_copies", "SliceBlock/mesh_500",
                            "CopyPieces/mesh_500");
    });
}
