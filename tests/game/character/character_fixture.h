#pragma once
// The shipped character template in a headless scene, standing on a flat strip of ground tagged
// "Ground", under the levels' gravity. The player controller is switched off so that the tests
// drive the ragdoll alone, as the controller would.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/setup.h"
#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/character/hip.h"
#include "game/character/man_part.h"
#include "game/character/wobbel_man.h"
#include "game/player/player.h"

namespace character_test {

/// Where the renderer draws vertex `k`, as the renderer skins it.
inline wm::Vector3 Skinned(const wm::SkinnedMeshRenderer& r, size_t k) {
    const wm::Mesh& mesh = *r.sharedMesh;
    const wm::BoneWeight& w = mesh.boneWeights[k];
    wm::Matrix4x4 m(0);
    for (int j = 0; j < 4; ++j) {
        if (w.weight[size_t(j)] == 0) continue;
        size_t b = size_t(w.boneIndex[size_t(j)]);
        m += w.weight[size_t(j)] * r.bones[b]->localToWorldMatrix() * mesh.bindposes[b];
    }
    return wm::Vector3(m * wm::Vector4(mesh.vertices[k], 1));
}

class CharacterScene : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;

    void SetUp() override {
        wm::app::RegisterAllTypes();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        wm::Physics::LoadSettings(std::string(WM_ASSET_DIR) + "/ProjectSettings/Physics.json");
        wm::Time::Reset();
        wm::Time::fixedDeltaTime = kDt;
        savedGravity = wm::Physics::gravity;
        wm::Physics::gravity = {0, -37, 0};
        wm::Random::InitState(seed);
        scene = std::make_unique<wm::Scene>();
        ground = scene->CreateGameObject("Ground");
        ground->tag = "Ground";
        ground->transform().SetPosition({0, -1, 100});
        ground->AddComponent<wm::BoxCollider>()->size = {60, 2, 400};
        auto prefab = wm::Resources::Load<wm::Template>("Prefabs/Player");
        ASSERT_TRUE(prefab);
        root = wm::Instantiate(*prefab);
        ASSERT_TRUE(root);
        if (auto* player = root->GetComponent<Player>()) player->SetEnabled(false);
        man = root->GetComponent<WobbelMan>();
        ASSERT_TRUE(man);
    }
    void TearDown() override {
        scene.reset();
        wm::Physics::gravity = savedGravity;
        wm::Time::Reset();
        wm::Resources::SetRoot("");
    }

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) scene->Frame(dt);
    }
    /// Places the body's object and lets the physics see it at once, as a step would.
    static void Move(wm::Rigidbody* rb, const wm::Vector3& position) {
        rb->transform().SetPosition(position);
        wm::Physics::SyncTransforms();
    }
    ManPart* Part(const char* objectName) const {
        for (const wm::Ref<ManPart>& p : man->manParts)
            if (p && p->gameObject().name == objectName) return p.Get();
        return nullptr;
    }
    bool Listed(const wm::Ref<wm::Rigidbody>& rb) const {
        for (const wm::Ref<wm::Rigidbody>& r : man->rigidbodyList)
            if (r == rb) return true;
        return false;
    }
    /// The arm chain that may tear: the one the set-up did not make unbreakable.
    bool RightArmBreakable() const {
        return man->rightHandManPart->damageThreshold < ManPart::unbreakableThreshold;
    }

    uint32_t seed = 1;
    wm::Vector3 savedGravity{0};
    std::unique_ptr<wm::Scene> scene;
    wm::GameObject* ground = nullptr;
    wm::GameObject* root = nullptr;
    WobbelMan* man = nullptr;
};

}  // namespace character_test
