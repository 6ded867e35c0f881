// Skins 1 and 2 of the shipped character: shown, they wear their models' meshes on the ragdoll's
// own bones, so that the skin lies where the model does at rest and follows each body part after.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/character/bone_map_reset.h"
#include "game/player/player.h"
#include "tests/game/character/character_fixture.h"

namespace character_test {
namespace {

using wm::SkinnedMeshRenderer;
using wm::Vector3;

// The parameter is the index of the skin in the player's list.
class WornSkins : public CharacterScene, public testing::WithParamInterface<int> {
protected:
    wm::GameObject* Skin(int index) const {
        return root->GetComponent<Player>()->skinList[size_t(index)].Get();
    }
    /// The worn renderer and its source in the skin's model, by piece.
    struct Piece {
        // Neither pointer owns its renderer. The source is null when the model has no object of
        // the same name, or one without a renderer, so tests check it before use.
        SkinnedMeshRenderer* worn;
        SkinnedMeshRenderer* source;
    };
    // Shows the skin, then pairs each of its renderers with the model's renderer of the same name.
    // Without a model it records a failure and returns an empty list, which callers must reject,
    // or their loops would check nothing.
    std::vector<Piece> Wear(int index) {
        wm::GameObject* skin = Skin(index);
        auto* reset = skin->GetComponent<BoneMapReset>();
        // EXPECT is used because ASSERT can only return from a void function; the explicit return
        // below does its job.
        EXPECT_TRUE(reset && reset->skin) << skin->name;
        if (!reset || !reset->skin) return {};
        root->GetComponent<Player>()->SetSkin(index, true);
        std::vector<Piece> pieces;
        for (SkinnedMeshRenderer* r : skin->GetComponentsInChildren<SkinnedMeshRenderer>()) {
            if (r->gameObject().CompareTag("Gom")) continue;  // the arms, on the bands' nodes
            wm::GameObject* source =
                BoneMapReset::getChildGameObject(reset->skin.Get(), r->gameObject().name);
            pieces.push_back({r, source ? source->GetComponent<SkinnedMeshRenderer>() : nullptr});
        }
        return pieces;
    }
};

TEST_F(CharacterScene, TheCharacterListsThreeSkinsAndWearsSkinZeroAtFirst) {
    auto* player = root->GetComponent<Player>();
    // The size is asserted first because the loop indexes the list directly.
    ASSERT_EQ(player->skinList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(player->skinList[size_t(i)]) << i;
        EXPECT_EQ(player->skinList[size_t(i)]->name, "Skin" + std::to_string(i));
        EXPECT_EQ(player->skinList[size_t(i)]->activeSelf(), i == 0) << i;
    }
}

TEST_P(WornSkins, ShownASkinLiesWhereItsModelDoesOnTheRagdollsOwnBones) {
    std::vector<Piece> pieces = Wear(GetParam());
    ASSERT_GE(pieces.size(), 2u) << "a suit and what sets the skin apart";
    for (const Piece& p : pieces) {
        const std::string& name = p.worn->gameObject().name;
        ASSERT_TRUE(p.source) << name;
        EXPECT_FALSE(p.source->enabled()) << name << ": the model only lends its mesh";
        ASSERT_TRUE(p.worn->sharedMesh) << name;
        EXPECT_EQ(p.worn->sharedMesh, p.source->sharedMesh) << name;
        ASSERT_FALSE(p.worn->sharedMesh->vertices.empty()) << name;
        // Bones and bind poses are matched by index, so their counts must agree before the loop
        // and before any vertex is skinned.
        ASSERT_EQ(p.worn->bones.size(), p.source->bones.size()) << name;
        ASSERT_EQ(p.worn->bones.size(), p.worn->sharedMesh->bindposes.size()) << name;
        for (size_t b = 0; b < p.worn->bones.size(); ++b) {
            ASSERT_TRUE(p.worn->bones[b]) << name << " bone " << b;
            // The names match while the objects differ: the worn renderer refers to the ragdoll's
            // bones, the source to the model's own.
            EXPECT_EQ(p.worn->bones[b]->gameObject().name, p.source->bones[b]->gameObject().name);
            EXPECT_TRUE(p.worn->bones[b]->GetComponent<wm::Rigidbody>())
                << name << ": bone " << b << " is a body part, not the model's";
        }
        // The model stands where the character stands: at rest both draw the same.
        for (size_t k = 0; k < p.worn->sharedMesh->vertices.size(); k += 7) {
            Vector3 worn = Skinned(*p.worn, k), model = Skinned(*p.source, k);
            ASSERT_NEAR(glm::distance(worn, model), 0, 1e-4f) << name << " vertex " << k;
        }
    }
}

TEST_P(WornSkins, EachBoneOfTheSkinFollowsItsBodyPart) {
    std::vector<Piece> pieces = Wear(GetParam());
    ASSERT_FALSE(pieces.empty());
    // Rest positions of all vertices are taken before any part moves, indexed by piece and then by
    // vertex.
    std::vector<std::vector<Vector3>> rest;
    for (const Piece& p : pieces) {
        rest.emplace_back();
        for (size_t k = 0; k < p.worn->sharedMesh->vertices.size(); ++k)
            rest.back().push_back(Skinned(*p.worn, k));
    }
    const Vector3 shift(0.5f, 2, -1);
    for (const char* part :
         {"Body", "Head", "Left Forearm", "Right Arm", "Right Hand", "Left Leg"}) {
        wm::Rigidbody* rb = Part(part)->GetComponent<wm::Rigidbody>();
        const wm::Transform& moving = rb->transform();
        // A copy, not a reference, because it is needed to put the part back after the move.
        const Vector3 was = rb->transform().position();
        Move(rb, was + shift);
        int followed = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const SkinnedMeshRenderer& r = *pieces[i].worn;
            const SkinnedMeshRenderer& model = *pieces[i].source;
            for (size_t k = 0; k < r.sharedMesh->vertices.size(); ++k) {
                // The share of the vertex that the model hangs on the moved part, or on a part
                // that hangs from it, moves with it.
                float share = 0;
                // Skinning blends bone movements by weight, so a vertex moves by its share of the
                // shift. With 0.75 of its weight on the moved part and 0.25 on a part that does
                // not hang from it, it moves by 0.75 * (0.5, 2, -1) = (0.375, 1.5, -0.75).
                const wm::BoneWeight& w = r.sharedMesh->boneWeights[k];
                for (int j = 0; j < 4; ++j) {
                    // The bone name is taken from the model and looked up among the ragdoll's
                    // parts, so the expected share does not depend on the worn renderer's bone
                    // list, which is what is being tested.
                    const std::string& bone =
                        model.bones[size_t(w.boneIndex[size_t(j)])]->gameObject().name;
                    if (Part(bone.c_str())->transform().IsChildOf(&moving))
                        share += w.weight[size_t(j)];
                }
                Vector3 moved = Skinned(r, k) - rest[i][k];
                ASSERT_NEAR(glm::distance(moved, share * shift), 0, 1e-3f)
                    << r.gameObject().name << " vertex " << k << " on " << part;
                // Counts vertices that hang almost wholly on the moved part. Without it, a skin
                // with no weight there would pass, as every expected movement would be zero.
                followed += share > 0.99f;
            }
        }
        EXPECT_GT(followed, 0) << "some of the skin hangs on " << part;
        // The part goes back so that the recorded rest positions hold for the next one.
        Move(rb, was);
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, WornSkins, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names the instances Skin1 and Skin2 in the test output instead of
                             // numbering them from 0.
                             return "Skin" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace character_test
