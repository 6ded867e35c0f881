/*
 * Gives renderers their materials and world-space bounds, and enters them in the scene's
 * RenderSystem on enable and takes them out on disable. Materials and meshes are shared between
 * objects until a caller asks for its own through material() or mesh(), which clone once and
 * remember that in ownsInstance. The bounds() overrides pick a local box and a matrix, and
 * TransformBounds turns them into an axis-aligned world box.
 */
#include "engine/render/renderer.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"

namespace wm {

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
    // The slot now holds a shared material again, so the next material() call must clone it before
    // handing it out for editing.
    ownsInstance = false;
}

std::shared_ptr<Material> Renderer::material() {
    if (!ownsInstance) {
        std::shared_ptr<Material> shared = sharedMaterial();
        // An empty list and a null first slot both end in a clone of the default, so edits never
        // reach the one DefaultMaterial() shares.
        std::shared_ptr<Material> instance = shared ? shared->Clone() : DefaultMaterial()->Clone();
        if (sharedMaterials.empty()) sharedMaterials.push_back(instance);
        sharedMaterials[0] = instance;
        ownsInstance = true;
    }
    return sharedMaterials[0];
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    SetSharedMaterial(std::move(m));
    // Must follow SetSharedMaterial, which clears the flag; otherwise material() would return a
    // clone instead of m itself.
    ownsInstance = true;
}

Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
    Bounds out;
    out.center = Vector3(m * Vector4(local.center, 1));
    // Absolute values keep the extents positive under rotation or mirroring. Extents (2, 1, 0)
    // turned 90 degrees about z become (1, 2, 0).
    for (int axis = 0; axis < 3; ++axis)
        out.extents[axis] = std::abs(m[0][axis]) * local.extents.x +
                            std::abs(m[1][axis]) * local.extents.y +
                            std::abs(m[2][axis]) * local.extents.z;
    return out;
}

Bounds Renderer::bounds() const {
    return {transform().position(), Vector3(0)};
}

Bounds MeshRenderer::bounds() const {
    const MeshFilter* filter = gameObject().GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh) return Renderer::bounds();
    return TransformBounds(filter->sharedMesh->bounds, transform().localToWorldMatrix());
}

Bounds SpriteRenderer::bounds() const {
    Texture* tex = sprite ? sprite.get() : Texture::White().get();
    // A 200x100 texture at 100 pixels per unit gives half extents of 1 and 0.5; zero or negative
    // values fall back to 100.
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    Bounds quad{Vector3(0),
                Vector3(float(tex->width) / ppu * 0.5f, float(tex->height) / ppu * 0.5f, 0)};
    return TransformBounds(quad, transform().localToWorldMatrix());
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh) return Renderer::bounds();
    // The mesh box follows the root bone when one is set, not this object's own transform.
    const Transform* root = rootBone ? rootBone.Get() : &transform();
    return TransformBounds(sharedMesh->bounds, root->localToWorldMatrix());
}

void Renderer::OnEnable() {
    scene().GetSubsystem<RenderSystem>().Add(this);
}
void Renderer::OnDisable() {
    scene().GetSubsystem<RenderSystem>().Remove(this);
}

void Renderer::VisitFields(FieldVisitor& v) {
    v("sharedMaterials", sharedMaterials);
    v("shadowCastingMode", shadowCastingMode);
    v("receiveShadows", receiveShadows);
    v("sortingOrder", sortingOrder);
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!ownsInstance) {
        sharedMesh = sharedMesh ? sharedMesh->Clone() : std::make_shared<Mesh>();
        ownsInstance = true;
    }
    return sharedMesh;
}

void MeshFilter::VisitFields(FieldVisitor& v) {
    v("sharedMesh", sharedMesh);
}

void SpriteRenderer::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("sprite", sprite);
    v("color", color);
    v("pixelsPerUnit", pixelsPerUnit);
    v("flipX", flipX);
    v("flipY", flipY);
}

void SkinnedMeshRenderer::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("sharedMesh", sharedMesh);
    v("bones", bones);
    v("rootBone", rootBone);
}

std::shared_ptr<Material> DefaultMaterial() {
    static std::shared_ptr<Material> m = [] {
        auto d = std::make_shared<Material>();
        d->name = "Default-Material";
        return d;
    }();
    return m;
}

GameObject* CreatePrimitive(Scene& scene, PrimitiveType type, Transform* parent) {
    // Indexed by the enum's value, so the order must match PrimitiveType.
    static const char* names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    GameObject* go = scene.CreateGameObject(names[int(type)], parent);
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(DefaultMaterial());
    return go;
}

}  // namespace wm
