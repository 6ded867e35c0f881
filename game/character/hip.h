#pragma once
// On the pelvis: the character's life state. Falling far below the course or into water ends it.

#include "engine/core/component.h"
#include "engine/physics/collider.h"
#include "engine/vcam/camera_impulse.h"
#include "game/character/player_state.h"

class Hip final : public wm::Component {
public:
    /// Below this world height an alive character has fallen off the course.
    static constexpr float fallHeight = -500.0f;

    /// Shakes the camera when the character falls into water; found on the pelvis when enabled.
    wm::Ref<wm::CameraImpulseSource> source;

    PlayerState State() const { return state; }
    bool IsDead() const { return state != PlayerState::Alive; }

    void OnEnable() override;
    void Update() override;
    /// Water drowns the character whatever its state; other volumes are ignored.
    void OnTriggerEnter(wm::Collider& other) override;

private:
    PlayerState state = PlayerState::Alive;
};
