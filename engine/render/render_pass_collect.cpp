/*
 * Turns the scene's renderers into the frame's draw lists. Mesh and skinned renderers first become
 * one MeshDraw per sub-mesh, with the skinned ones' bone matrices appended to one array for the
 * whole frame. From these the opaque list is picked and sorted near to far, and the blended list
 * far to near, joined there by sprites, particles and trails. Both lists point into frame.meshes,
 * so they are built only once it is complete.
 */
#include <algorithm>
#include <limits>

#include "engine/core/transform.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_passes.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"

namespace wm::render_internal {

namespace {

// The renderer's material of sub-mesh `i`: the first where it has fewer, the default without.
Material* MaterialAt(Renderer* r, size_t i) {
    // An empty slot is treated like a missing one and falls back to the first material as well.
    Material* mat = i < r->sharedMaterials.size() ? r->sharedMaterials[i].get() : nullptr;
    if (!mat && !r->sharedMaterials.empty()) mat = r->sharedMaterials[0].get();
    return mat ? mat : DefaultMaterial().get();
}

// One draw per sub-mesh, each with its renderer's material of the same index.
void AddSubMeshes(MeshDraw d, FrameDraws& frame) {
    const FrameView& view = frame.view;
    d.distance = glm::dot(d.bounds.center - view.position, view.forward);
    d.inView = view.frustum.Overlaps(d.bounds);
    // A mesh that lists no sub-meshes still gets one draw, with index 0.
    size_t count = std::max<size_t>(1, d.mesh->subMeshes.size());
    for (size_t i = 0; i < count; ++i) {
        d.subMesh = int(i);
        d.material = MaterialAt(d.renderer, i);
        frame.meshes.push_back(d);
    }
}

// A skinned mesh's bones, placed this frame, and its box around the posed mesh.
void Pose(SkinnedMeshRenderer& sr, Mesh& mesh, MeshDraw& d, RenderDevice& device,
          std::vector<Matrix4x4>& bones) {
    const auto& bind = mesh.bindposes;
    size_t n =
        std::min<size_t>(SkinnedMeshRenderer::kMaxBones, std::max(bind.size(), sr.bones.size()));
    // The draw then stays rigid: its bone count remains 0 and its box is the one the caller set.
    if (n == 0 || mesh.boneWeights.empty()) return;
    // An index rather than a pointer, since `bones` may move in memory as later meshes append to
    // it.
    d.firstBone = uint32_t(bones.size());
    d.boneCount = uint32_t(n);
    for (size_t i = 0; i < n; ++i) {
        Transform* bone = i < sr.bones.size() ? sr.bones[i].Get() : nullptr;
        // A missing bone follows the renderer itself, and a missing bind pose counts as identity,
        // so the n matrices have no gaps.
        Matrix4x4 b = bone ? RenderSystem::DrawnMatrix(*bone) : d.model;
        bones.push_back(b * (i < bind.size() ? bind[i] : Matrix4x4(1)));
    }
    // Each vertex is a weighted mean of its bones' placings of it, so the boxes of the vertices
    // each bone moves, placed by that bone, hold the posed mesh.
    const std::vector<Bounds>& boneBounds = device.Buffers(mesh)->boneBounds;
    // Starts inside out, so the first box replaces both ends and lo.x > hi.x afterwards means that
    // none was added.
    Vector3 lo(std::numeric_limits<float>::max()), hi(-lo);
    for (size_t i = 0; i < n; ++i) {
        // A negative extent marks a bone without a box; transforming it would spoil the union.
        if (i >= boneBounds.size() || boneBounds[i].extents.x < 0) continue;
        Bounds b = TransformBounds(boneBounds[i], bones[d.firstBone + i]);
        lo = glm::min(lo, b.min());
        hi = glm::max(hi, b.max());
    }
    // With no bone box to go by, the bounds shrink to a point at the renderer's origin.
    if (lo.x > hi.x) lo = hi = Vector3(d.model[3]);
    d.bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void SortOpaque(FrameDraws& frame) {
    std::vector<const MeshDraw*>& opaque = frame.opaque;
    opaque.clear();
    for (const MeshDraw& d : frame.meshes) {
        // Left in frame.meshes, where the shadow pass still finds it as a caster.
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        Material* mat = d.material;
        if (!mat->isTransparent() && mat->shader != MaterialShader::Skybox && d.inView)
            opaque.push_back(&d);
    }
    // By queue, then near to far so that the depth test spares hidden pixels their shading.
    std::sort(opaque.begin(), opaque.end(), [](const MeshDraw* a, const MeshDraw* b) {
        if (a->material->renderQueue != b->material->renderQueue)
            return a->material->renderQueue < b->material->renderQueue;
        if (a->distance != b->distance) return a->distance < b->distance;
        // Both point into the same vector, so the lower address was collected first; this settles
        // ties, which std::sort alone would leave in unspecified order.
        return a < b;
    });
}

// Distance is taken from the renderer's position, not from the box centre as for opaque draws.
// Sub-meshes of one renderer therefore tie, and `order` keeps them in sequence.
void SortBlended(const std::vector<Renderer*>& renderers, FrameDraws& frame) {
    const Vector3 &camPos = frame.view.position, &camForward = frame.view.forward;
    std::vector<BlendedDraw>& blended = frame.blended;
    blended.clear();
    for (const MeshDraw& d : frame.meshes) {
        if (d.renderer->shadowCastingMode == ShadowCastingMode::ShadowsOnly) continue;
        if (d.material->isTransparent() && d.inView)
            blended.push_back({d.renderer, &d,
                               glm::dot(d.renderer->transform().position() - camPos, camForward),
                               uint32_t(blended.size())});
    }
    // These are added without a view test, unlike the meshes above.
    for (Renderer* r : renderers)
        if (dynamic_cast<SpriteRenderer*>(r) || dynamic_cast<ParticleSystem*>(r) ||
            dynamic_cast<TrailRenderer*>(r))
            blended.push_back({r, nullptr, glm::dot(r->transform().position() - camPos, camForward),
                               uint32_t(blended.size())});
    std::sort(blended.begin(), blended.end(), [](const BlendedDraw& a, const BlendedDraw& b) {
        // Sorting order outranks distance: an item of order 0 at 2 units is drawn before one of
        // order 1 at 50 units.
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
}

}  // namespace

void CollectDraws(const std::vector<Renderer*>& renderers, RenderDevice& device,
                  FrameDraws& frame) {
    // Cleared together with the bones below, as each skinned draw's firstBone is an index into
    // that array.
    frame.meshes.clear();
    frame.bones.clear();
    for (Renderer* r : renderers) {
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
            auto* filter = mr->GetComponent<MeshFilter>();
            if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices.empty()) continue;
            Mesh* mesh = filter->sharedMesh.get();
            Matrix4x4 model = RenderSystem::DrawnMatrix(r->transform());
            AddSubMeshes(
                {r, mesh, model, TransformBounds(mesh->bounds, model), 0, 0, 0, nullptr, 0}, frame);
        } else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            if (!sr->sharedMesh || sr->sharedMesh->vertices.empty()) continue;
            Mesh* mesh = sr->sharedMesh.get();
            MeshDraw d{r, mesh, RenderSystem::DrawnMatrix(r->transform()), {}, 0, 0, 0, nullptr, 0};
            d.bounds = TransformBounds(mesh->bounds, d.model);
            // Comes after the rigid box is set, which Pose keeps if there is nothing to pose, and
            // before AddSubMeshes, which tests the final box against the view.
            Pose(*sr, *mesh, d, device, frame.bones);
            AddSubMeshes(d, frame);
        }
    }
    SortOpaque(frame);
    SortBlended(renderers, frame);
}

}  // namespace wm::render_internal
