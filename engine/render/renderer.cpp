#include "engine/render/renderer.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_system.h"

namespace wm {

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
    ownsInstance = false;
}

std::shared_ptr<Material> Renderer::material() {
    if (!ownsInstance) {
        std::shared_ptr<Material> shared = sharedMaterial();
        std::shared_ptr<Material> instance = shared ? shared->Clone() : DefaultMaterial()->Clone();
        if (sharedMaterials.empty()) sharedMaterials.push_back(instance);
        sharedMaterials[0] = instance;
        ownsInstance = true;
    }
    return sharedMaterials[0];
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    SetSharedMaterial(std::move(m));
    ownsInstance = true;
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
    static const char* names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    GameObject* go = scene.CreateGameObject(names[int(type)], parent);
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(DefaultMaterial());
    return go;
}

}  // namespace wm
