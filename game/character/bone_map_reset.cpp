#include "game/character/bone_map_reset.h"
void BoneMapReset::Convert() {}
void BoneMapReset::Reset(wm::SkinnedMeshRenderer*, const std::string&) {}
wm::GameObject* BoneMapReset::getChildGameObject(wm::GameObject*, std::string_view) {
    return nullptr;
}
void BoneMapReset::OnEnable() {}
void BoneMapReset::VisitFields(wm::FieldVisitor&) {}
