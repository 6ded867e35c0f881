#pragma once
// A component that writes every callback it receives into a shared journal.

#include <string>
#include <vector>

#include "engine/core/core.h"

namespace wm::test {

inline std::vector<std::string> journal;

class Recorder : public Component {
public:
    std::string label = "r";
    void Awake() override { journal.push_back(label + ".Awake"); }
    void OnEnable() override { journal.push_back(label + ".OnEnable"); }
    void Start() override { journal.push_back(label + ".Start"); }
    void FixedUpdate() override { journal.push_back(label + ".FixedUpdate"); }
    void Update() override { journal.push_back(label + ".Update"); }
    void LateUpdate() override { journal.push_back(label + ".LateUpdate"); }
    void OnDisable() override { journal.push_back(label + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(label + ".OnDestroy"); }
};

/// A fresh scene per test, with the journal cleared.
class SceneTest : public ::testing::Test {
protected:
    SceneTest() { journal.clear(); }
    Recorder* Add(GameObject* g, std::string label) {
        auto* r = g->AddComponent<Recorder>();
        journal.clear();
        r->label = std::move(label);
        return r;
    }
    Scene scene;
};

}  // namespace wm::test
