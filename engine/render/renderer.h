#pragma once
// Components that put something on screen.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace wm {

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };

class Renderer : public Component {
public:
    /// The material every renderer that names it shares; editing it changes them all.
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> m);
    /// This renderer's own copy of its shared material, made on first use and kept as its shared
    /// material from then on, so changes reach no other renderer.
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> m);
    std::vector<std::shared_ptr<Material>> sharedMaterials;

    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;
    /// Among transparent renderers, higher draws later at equal distance.
    int sortingOrder = 0;

    /// World-space box around what this renderer draws: its mesh's bounds placed by the
    /// transform (an axis-aligned box around the placed box), or a point at the object's position
    /// when it draws nothing.
    virtual Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;

private:
    bool ownsInstance = false;
};

/// The axis-aligned box around `local` placed by `m`.
Bounds TransformBounds(const Bounds& local, const Matrix4x4& m);

class MeshFilter final : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
    /// An own copy of the shared mesh, made on first use.
    std::shared_ptr<Mesh> mesh();
    void VisitFields(FieldVisitor& v) override;

private:
    bool ownsInstance = false;
};

/// Draws its object's MeshFilter mesh: submesh-free, one material.
class MeshRenderer final : public Renderer {
public:
    Bounds bounds() const override;
};

/// A textured quad facing its transform's -z, sized by the texture at `pixelsPerUnit`.
class SpriteRenderer final : public Renderer {
public:
    std::shared_ptr<Texture> sprite;
    Color color{1, 1, 1, 1};
    float pixelsPerUnit = 100;
    bool flipX = false;
    bool flipY = false;
    Bounds bounds() const override;
    void VisitFields(FieldVisitor& v) override;
};

/// A mesh deformed by bones: vertex = sum of weight * bone.localToWorld * bindpose * vertex.
class SkinnedMeshRenderer final : public Renderer {
public:
    static constexpr int kMaxBones = 64;
    std::shared_ptr<Mesh> sharedMesh;
    std::vector<Ref<Transform>> bones;
    Ref<Transform> rootBone;
    /// The mesh's bind-pose bounds placed by the root bone (or the object): cheap, not exact.
    Bounds bounds() const override;
    void VisitFields(FieldVisitor& v) override;
};

/// A new object with a MeshFilter and a MeshRenderer showing the primitive with the default
/// lit material.
GameObject* CreatePrimitive(Scene& scene, PrimitiveType type, Transform* parent = nullptr);
/// White lit material shared by primitives that were given none.
std::shared_ptr<Material> DefaultMaterial();

}  // namespace wm
