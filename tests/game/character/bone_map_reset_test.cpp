/*
 * Checks how a character puts on the meshes of a skin. Reset gives the target renderer the shared
 * mesh of the skin's renderer with the given name and rebuilds its bone list from the character's
 * own bones, matched by name. The first enable of the component does the same for the character's
 * renderers, but leaves alone inactive ones and those tagged "Gom". The search by name is tested
 * separately on a bare scene, while the other tests each build their own Rig.
 */
#include "game/character/bone_map_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"

using namespace wm;

namespace {

/// A character with bones Hips, Body, Head and a skinned "Body" mesh bound to them, and a skin
/// whose source meshes lie under "Skin".
struct Rig {
    Scene scene;
    GameObject* character;
    GameObject* skin;
    SkinnedMeshRenderer* target;
    // Index 0 is Hips, 1 is Body and 2 is Head; the tests compare against these positions.
    std::vector<Transform*> bones;
    // The mesh worn before any conversion. Finding it still on the target means that nothing was
    // changed.
    std::shared_ptr<Mesh> own = std::make_shared<Mesh>();

    Rig() {
        character = scene.CreateGameObject("Character");
        for (const char* n : {"Hips", "Body", "Head"})
            bones.push_back(&scene.CreateGameObject(n, &character->transform())->transform());
        // The character now has two children called "Body", first the bone and then this mesh
        // object. A source bone of that name must resolve to the bone.
        target = Skinned("Body", character, own, {bones[0], bones[1], bones[2]});
        skin = scene.CreateGameObject("Skin");
    }
    SkinnedMeshRenderer* Skinned(const char* name, GameObject* parent, std::shared_ptr<Mesh> mesh,
                                 std::vector<Transform*> b) {
        GameObject* go = scene.CreateGameObject(name, &parent->transform());
        auto* r = go->AddComponent<SkinnedMeshRenderer>();
        r->sharedMesh = std::move(mesh);
        // Null entries are added too, as empty references, so the bones after them keep their
        // index.
        for (Transform* t : b) r->bones.push_back(t);
        return r;
    }
    /// A source bone named `name`, outside the character.
    Transform* SourceBone(const char* name) {
        return &scene.CreateGameObject(name, &skin->transform())->transform();
    }
};

}  // namespace

TEST(BoneMapReset, WearsTheSkinsMeshOnTheCharactersOwnBonesByName) {
    Rig rig;
    auto worn = std::make_shared<Mesh>();
    // The skin ends up with two objects called "Body": the mesh inside Source and a plain bone
    // directly under the skin. The test passes only if the one with the renderer is used.
    GameObject* sourceRoot = rig.scene.CreateGameObject("Source", &rig.skin->transform());
    // More bones than the character has, in another order, one with no match, one empty.
    rig.Skinned("Body", sourceRoot, worn,
                {rig.SourceBone("Head"), rig.SourceBone("Tail"), nullptr, rig.SourceBone("Hips"),
                 rig.SourceBone("Body")});
    auto* reset = rig.character->AddComponent<BoneMapReset>();
    // Assigned after AddComponent and outside a construction scope, so the explicit Reset below
    // has to do the conversion.
    reset->skin = rig.skin;
    reset->Reset(rig.target, "Body");
    EXPECT_EQ(rig.target->sharedMesh, worn);
    // The list follows the source's length and order, not the character's three bones: Head at
    // index 0 maps to bones[2]. Tail and the null stay as empty entries, because a skinned mesh
    // refers to its bones by index and a dropped entry would shift the rest.
    ASSERT_EQ(rig.target->bones.size(), 5u);
    EXPECT_EQ(rig.target->bones[0].Get(), rig.bones[2]);
    EXPECT_FALSE(rig.target->bones[1]);
    EXPECT_FALSE(rig.target->bones[2]);
    EXPECT_EQ(rig.target->bones[3].Get(), rig.bones[0]);
    EXPECT_EQ(rig.target->bones[4].Get(), rig.bones[1]);
}

TEST(BoneMapReset, AMissingRendererIsLoggedAndChangesNothing) {
    Rig rig;
    auto* reset = rig.character->AddComponent<BoneMapReset>();
    reset->skin = rig.skin;
    std::vector<std::string> lines;
    int id = Log::AddListener(
        [&](LogLevel, std::string_view m, std::string_view) { lines.emplace_back(m); });
    reset->Reset(rig.target, "Body");  // nothing named so under the skin
    reset->Reset(nullptr, "Body");
    // The listener captures the local lines by reference, so it has to go before the test can
    // return, which a failed ASSERT below would do early.
    Log::RemoveListener(id);
    EXPECT_EQ(rig.target->sharedMesh, rig.own);
    EXPECT_EQ(rig.target->bones.size(), 3u);
    // Each of the two failed calls logs one line, and adding the component logged none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Either targetRenderer or originalRenderer is null");
}

TEST(BoneMapReset, ConvertsActiveNonBandRenderersWhenFirstEnabled) {
    Rig rig;
    auto worn = std::make_shared<Mesh>();
    auto band = std::make_shared<Mesh>();
    auto hidden = std::make_shared<Mesh>();
    GameObject* src = rig.scene.CreateGameObject("Src", &rig.skin->transform());
    rig.Skinned("Body", src, worn, {rig.SourceBone("Hips")});
    // The skin offers a match for "Band" and "Off" as well. If the character's two renderers keep
    // their meshes, it is because they were skipped and not because nothing was found.
    rig.Skinned("Band", src, worn, {});
    rig.Skinned("Off", src, worn, {});
    SkinnedMeshRenderer* gom = rig.Skinned("Band", rig.character, band, {});
    gom->gameObject().tag = "Gom";
    SkinnedMeshRenderer* off = rig.Skinned("Off", rig.character, hidden, {});
    off->gameObject().SetActive(false);

    {
        // Fields first, then the first enable converts.
        Scene::ConstructionScope scope(rig.scene);
        rig.character->AddComponent<BoneMapReset>()->skin = rig.skin;
    }
    EXPECT_EQ(rig.target->sharedMesh, worn);
    EXPECT_EQ(gom->sharedMesh, band);
    EXPECT_EQ(off->sharedMesh, hidden);
}

TEST(BoneMapReset, SearchesOnlyTheActiveHierarchyItselfFirst) {
    Scene scene;
    GameObject* a = scene.CreateGameObject("X");
    GameObject* b = scene.CreateGameObject("Y", &a->transform());
    GameObject* c = scene.CreateGameObject("X", &b->transform());
    GameObject* off = scene.CreateGameObject("Z", &a->transform());
    off->SetActive(false);
    // The start itself matches, so a is returned and not the deeper c of the same name. From b the
    // search goes down to c and never up to a.
    EXPECT_EQ(BoneMapReset::getChildGameObject(a, "X"), a);
    EXPECT_EQ(BoneMapReset::getChildGameObject(b, "X"), c);
    // Z exists under a but is inactive, so it counts as not found.
    EXPECT_EQ(BoneMapReset::getChildGameObject(a, "Z"), nullptr);
    EXPECT_EQ(BoneMapReset::getChildGameObject(nullptr, "X"), nullptr);
}
