#pragma once
// The effects scene with what the goal pieces reach besides: the program's registration (its
// bridges give mesh colliders the renderer's mesh and the pieces the character's velocity), a
// "break" clip, a Main that hands out the effect manager (disabled, so that its game loop never
// starts), and helpers to make blocks, the shipped character, stray parts and to weigh pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/setup.h"
#include "engine/core/random.h"
#include "engine/slice/slice.h"
#include "game/character/wobbel_man.h"
#include "game/flow/level.h"  // main.h reads its Level handle inline
#include "game/flow/main.h"
#include "game/objects/goal_block.h"
#include "game/player/player.h"
#include "tests/game/objects/effects_fixture.h"

namespace test {

class GoalScene : public EffectsScene {
protected:
    void SetUp() override {
        wm::app::RegisterAllTypes();
        EffectsScene::SetUp();
        if (HasFatalFailure()) return;
        clips->Add("Sounds/break", 1);
        // The shipped pieces are on a layer the project's settings name.
        wm::Physics::LoadSettings(std::string(WM_ASSET_DIR) + "/ProjectSettings/Physics.json");
        main = scene->CreateGameObject("Main")->AddComponent<Main>();
        main->SetEnabled(false);
        main->effectManager = effects;
        course = scene->CreateGameObject("Course");
        // The cutting planes are random: each test sees the same ones whatever ran before it.
        wm::Random::InitState(20261223);
    }

    /// A cube of side `size` under the course with a trigger the size of the cube; its GoalBlock
    /// shatters the cube itself, or a child cube of the same size when `meshOnChild`.
    GoalBlock* MakeBlock(wm::Vector3 at, float size, bool meshOnChild = false) {
        wm::GameObject* block = meshOnChild ? scene->CreateGameObject("Block", &course->transform())
                                            : wm::CreatePrimitive(*scene, wm::PrimitiveType::Cube,
                                                                  &course->transform());
        block->name = "Block";
        block->transform().SetPosition(at);
        block->transform().SetLocalScale(wm::Vector3(size));
        block->AddComponent<wm::BoxCollider>()->isTrigger = true;
        auto* goalBlock = block->AddComponent<GoalBlock>();
        wm::GameObject* look =
            meshOnChild ? wm::CreatePrimitive(*scene, wm::PrimitiveType::Cube, &block->transform())
                        : block;
        goalBlock->renderer = look->GetComponent<wm::MeshRenderer>();
        return goalBlock;
    }

    /// The shipped character with its pelvis at `at`, every body moving at `velocity` without
    /// gravity; its controller is off, so that nothing but the physics moves it.
    WobbelMan* MakeCharacter(wm::Vector3 at, wm::Vector3 velocity) {
        auto prefab = wm::Resources::Load<wm::Template>("Prefabs/Player");
        EXPECT_TRUE(prefab);
        if (!prefab) return nullptr;
        wm::GameObject* root = wm::Instantiate(*prefab);
        if (auto* player = root->GetComponent<Player>()) player->SetEnabled(false);
        auto* man = root->GetComponent<WobbelMan>();
        root->transform().SetPosition(at - man->hips->transform().position() +
                                      root->transform().position());
        wm::Physics::SyncTransforms();
        for (auto* body : root->GetComponentsInChildren<wm::Rigidbody>()) {
            body->useGravity = false;
            body->SetVelocity(velocity);
        }
        return man;
    }

    /// A ball tagged as a body part but of no character, with a body moving at `velocity`
    /// (gravity off).
    wm::SphereCollider* MakePart(wm::Vector3 at, wm::Vector3 velocity = wm::Vector3(0),
                                 const char* tag = "Player") {
        wm::GameObject* go = scene->CreateGameObject("Part");
        go->tag = tag;
        go->transform().SetPosition(at);
        auto* body = go->AddComponent<wm::Rigidbody>();
        body->useGravity = false;
        body->SetVelocity(velocity);
        return go->AddComponent<wm::SphereCollider>();
    }

    /// Active objects under the course that have a body and a renderer: the flying pieces.
    std::vector<wm::GameObject*> FlyingPieces() const {
        std::vector<wm::GameObject*> out;
        for (int i = 0; i < course->transform().childCount(); ++i) {
            wm::GameObject& g = course->transform().GetChild(i)->gameObject();
            if (g.activeSelf() && g.GetComponent<wm::Rigidbody>() &&
                g.GetComponent<wm::MeshRenderer>())
                out.push_back(&g);
        }
        return out;
    }

    /// Enclosed volume of the object's mesh as placed in the world.
    static double WorldVolume(const wm::GameObject& go) {
        const wm::Mesh& mesh = *go.GetComponent<wm::MeshFilter>()->sharedMesh;
        const wm::Matrix4x4& m = go.transform().localToWorldMatrix();
        double sum = 0;
        for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
            wm::Vector3 p[3];
            for (int k = 0; k < 3; ++k)
                p[k] =
                    wm::Vector3(m * wm::Vector4(mesh.vertices[mesh.triangles[t + size_t(k)]], 1));
            sum += double(glm::dot(p[0], glm::cross(p[1], p[2])));
        }
        return std::fabs(sum) / 6;
    }

    Main* main = nullptr;
    wm::GameObject* course = nullptr;
};

}  // namespace test
