/*
 * Re-dresses the character once: the first enabling walks the skinned renderers, finds each one's
 * counterpart under `skin` by object name, and hands over its mesh with a bone list rebuilt from
 * the character's own transforms. `skin` has to be set by then, because a later enabling does
 * nothing.
 */
#include "game/character/bone_map_reset.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

using namespace wm;

void BoneMapReset::OnEnable() {
    if (converted) return;
    // Set whether or not a renderer finds its counterpart, so enabling again does not retry.
    converted = true;
    Convert();
}

void BoneMapReset::Convert() {
    for (SkinnedMeshRenderer* r : GetComponentsInChildren<SkinnedMeshRenderer>()) {
        if (r->gameObject().CompareTag("Gom")) continue;
        Reset(r, r->gameObject().name);
    }
}

GameObject* BoneMapReset::getChildGameObject(GameObject* fromGameObject,
                                             std::string_view withName) {
    if (!fromGameObject) return nullptr;
    for (Transform* t : fromGameObject->GetComponentsInChildren<Transform>())
        if (t->gameObject().name == withName) return &t->gameObject();
    return nullptr;
}

void BoneMapReset::Reset(SkinnedMeshRenderer* targetRenderer, const std::string& name) {
    SkinnedMeshRenderer* originalRenderer = nullptr;
    if (GameObject* source = getChildGameObject(skin.Get(), name))
        originalRenderer = source->GetComponent<SkinnedMeshRenderer>();
    if (!targetRenderer || !originalRenderer) {
        Log::Info("Either targetRenderer or originalRenderer is null");
        return;
    }
    // A skinned mesh refers to bones by index, so the list takes the source's length and order.
    // Source bones A, B and own bones B, A give own A, own B; a bone without a namesake stays
    // empty.
    std::vector<Ref<Transform>> newBones(originalRenderer->bones.size());
    for (size_t i = 0; i < newBones.size(); ++i) {
        const Transform* wanted = originalRenderer->bones[i].Get();
        if (!wanted) continue;
        for (const Ref<Transform>& own : targetRenderer->bones) {
            if (own && own->gameObject().name == wanted->gameObject().name) {
                newBones[i] = own;
                break;
            }
        }
    }
    targetRenderer->sharedMesh = originalRenderer->sharedMesh;
    targetRenderer->bones = std::move(newBones);
}

void BoneMapReset::VisitFields(FieldVisitor& v) {
    v("skin", skin);
}
