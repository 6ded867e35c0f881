/*
 * Cuts an object's mesh with a world plane and puts the two halves into the scene. The plane is
 * brought into mesh space and a material slot picked for the cap before SliceMesh does the
 * geometry. Nothing in the scene changes until that has succeeded, so each early return leaves the
 * victim untouched.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/slice/slice.h"

namespace wm {
namespace {

// Copies the victim's local placement under the same parent, so the mesh stays in the same space
// and needs no conversion.
GameObject* MakePiece(GameObject& victim, const MeshRenderer& look, std::shared_ptr<Mesh> mesh,
                      const std::vector<std::shared_ptr<Material>>& materials) {
    Transform& from = victim.transform();
    GameObject* go = victim.scene().CreateGameObject(victim.name, from.parent());
    go->tag = victim.tag;
    go->layer = victim.layer;
    Transform& t = go->transform();
    t.SetLocalPosition(from.localPosition());
    t.SetLocalRotation(from.localRotation());
    t.SetLocalScale(from.localScale());
    go->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    auto* r = go->AddComponent<MeshRenderer>();
    r->sharedMaterials = materials;
    r->shadowCastingMode = look.shadowCastingMode;
    r->receiveShadows = look.receiveShadows;
    r->sortingOrder = look.sortingOrder;
    if (!look.enabled()) r->SetEnabled(false);
    if (!victim.activeSelf()) go->SetActive(false);
    return go;
}

}  // namespace

std::vector<GameObject*> MeshSlicer::Cut(GameObject* victim, Vector3 anchorPoint, Vector3 normal,
                                         std::shared_ptr<Material> capMaterial, bool keepVictim) {
    if (!victim) return {};
    auto* filter = victim->GetComponent<MeshFilter>();
    auto* renderer = victim->GetComponent<MeshRenderer>();
    if (!filter || !filter->sharedMesh || !renderer) {
        Log::Warningf("MeshSlicer: {} has no mesh to cut", victim->name);
        return {};
    }
    const Mesh& mesh = *filter->sharedMesh;

    // A plane maps to the mesh's space with the transpose of the placement: normals are covectors,
    // so a stretched object still cuts where the world plane lies.
    const Matrix4x4& toWorld = victim->transform().localToWorldMatrix();
    // With a scale of (2, 1, 1), a world normal (1, 1, 0) becomes (2, 1, 0). Its length is free,
    // as SliceMesh normalizes it.
    Vector3 localNormal = glm::transpose(glm::mat3(toWorld)) * normal;
    Vector3 localPoint = Vector3(glm::inverse(toWorld) * Vector4(anchorPoint, 1));
    // A placement scaled to zero has no finite inverse; the sum catches a bad coordinate in one
    // test.
    if (Vec3::Normalized(localNormal) == Vector3(0) ||
        !std::isfinite(localPoint.x + localPoint.y + localPoint.z))
        return {};

    std::vector<std::shared_ptr<Material>> materials = renderer->sharedMaterials;
    size_t subMeshes = std::max<size_t>(1, mesh.subMeshes.size());
    int capIndex = 0;
    if (capMaterial) {
        auto it = std::find(materials.begin(), materials.end(), capMaterial);
        // A match past the last sub-mesh draws no triangles of this mesh, so it does not count.
        if (it != materials.end() && size_t(it - materials.begin()) < subMeshes) {
            capIndex = int(it - materials.begin());
        } else {
            // Pad so that the cap's material lines up with the cap's sub-mesh.
            std::shared_ptr<Material> pad =
                materials.empty() ? DefaultMaterial() : materials.back();
            // Three sub-meshes with one material M give M, M, M, cap and capIndex 3; surplus
            // materials are dropped.
            materials.resize(subMeshes, pad);
            materials.push_back(capMaterial);
            capIndex = int(subMeshes);
        }
    }

    MeshSlice slice = SliceMesh(mesh, localPoint, localNormal, capIndex);
    if (!slice) return {};

    GameObject* positive;
    if (keepVictim) {
        // This may release the old mesh, so `mesh` must not be read from here on.
        filter->sharedMesh = slice.positive;
        if (materials != renderer->sharedMaterials) renderer->sharedMaterials = materials;
        positive = victim;
    } else {
        positive = MakePiece(*victim, *renderer, slice.positive, materials);
    }
    GameObject* negative = MakePiece(*victim, *renderer, slice.negative, materials);
    // Must follow both MakePiece calls: they copy activeSelf, and the pieces would otherwise start
    // inactive.
    if (!keepVictim) {
        victim->SetActive(false);
        victim->scene().Destroy(victim);
    }
    return {positive, negative};
}

}  // namespace wm
