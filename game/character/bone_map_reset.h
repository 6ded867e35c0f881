#pragma once
// Makes the character's skinned meshes wear a skin's meshes while the ragdoll's own bones still
// drive them. Meshes and bones are matched by object name.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/render/renderer.h"

class BoneMapReset final : public wm::Component {
public:
    /// Under it lie the skin's meshes, each on an object named as the object that wears it.
    wm::Ref<wm::GameObject> skin;

    /// Re-binds every skinned mesh on this object and its active descendants, bands ("Gom")
    /// excepted. Runs when the component is first enabled.
    void Convert();
    /// Gives `targetRenderer` the mesh found under `skin` by `name`, with the target's bones
    /// that bear the names of the source's bones. A missing renderer is logged and skipped.
    void Reset(wm::SkinnedMeshRenderer* targetRenderer, const std::string& name);
    /// The first object named `withName` in `fromGameObject`'s active hierarchy, itself first,
    /// depth first; none when there is none.
    static wm::GameObject* getChildGameObject(wm::GameObject* fromGameObject,
                                              std::string_view withName);

    void OnEnable() override;
    void VisitFields(wm::FieldVisitor& v) override;

private:
    bool converted = false;
};
