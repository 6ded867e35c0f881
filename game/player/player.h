#pragma once
// Turns the player's finger into the ragdoll's pulls and launches, probes the course, drives the
// follow cameras and reports the goal and death to its level.
//
// For now a stand-in: Return completes the level and Backspace drowns the character, so the
// game loop runs end to end before the character exists.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Drumo {
class FullScreenInputHandler;
}
class Level;

class Player final : public wm::Component {
public:
    /// Invisible object on the character's centre of mass: the cameras follow and look at it.
    wm::Ref<wm::GameObject> target;
    /// Skin models of the character, by skin index.
    std::vector<wm::Ref<wm::GameObject>> skinList;
    float jumpForce = 0;

    void init(Level* lv, Drumo::FullScreenInputHandler* ih,
              const std::vector<wm::Ref<wm::GameObject>>& vCams, wm::Transform* goalTrans);
    /// Points every camera of the level at the character.
    void SetCameraParameter();
    void SetSkin(int index, bool isLoadLevelSkin);
    /// The character's life state by name ("Alive", "Drowned", "Fallen"), for the run's log.
    const char* LifeStateName() const;

    void Update() override;
    void VisitFields(wm::FieldVisitor& v) override;

private:
    bool drowned = false;
    wm::Ref<Level> level;
    wm::Ref<Drumo::FullScreenInputHandler> inputHandler;
    std::vector<wm::Ref<wm::GameObject>> vCams;
    wm::Ref<wm::Transform> goalTrans;
};
