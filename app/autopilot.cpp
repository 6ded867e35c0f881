#include "app/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/screen.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "game/player/player.h"

namespace wm::app {

namespace {

// Timing of one pull, in game seconds: drag out, then hold while the arms stretch.
constexpr float kDragTime = 0.25f;
constexpr float kHoldTime = 0.45f;
// The character counts as resting below this speed, for this long.
constexpr float kRestSpeed = 2.0f;
constexpr float kRestTime = 0.3f;
// A launch that never comes to rest is given up on after this long.
constexpr float kFlightTimeout = 4.0f;
// Pull strengths the slingshot allows: a release without a drag still launches at 0.4.
constexpr float kMinStrength = 0.4f;
constexpr float kMaxStrength = 1.0f;
// The drag length (shorter screen sides) beyond which the pull is full; a little past it.
constexpr float kFullDrag = 0.5f;

bool HitTagged(const RaycastHit& hit, std::string_view tag) {
    return hit.collider && hit.collider->CompareTag(tag);
}

}  // namespace

Vector2 Autopilot::PressPoint() const {
    return {0.5f * float(Screen::width()), 0.62f * float(Screen::height())};
}

Vector2 Autopilot::DragPoint(const Vector2& pull) const {
    // The game reads the drag d = press - pointer in shorter-side units with y up, and makes the
    // pull (1.5 d.x, 0.4 + 1.5 d.y) up to a drag of 0.4, the unit vector of d beyond.
    float len = glm::length(pull);
    Vector2 d;
    if (len >= kMaxStrength - 1e-3f) {
        d = pull / len * kFullDrag;
    } else {
        d = {pull.x / 1.5f, (pull.y - 0.4f) / 1.5f};
    }
    float side = float(std::min(Screen::width(), Screen::height()));
    Vector2 p = PressPoint();
    // Screen rows grow downwards: a drag up in the game's units is a smaller row.
    return {p.x - d.x * side, p.y + d.y * side};
}

void Autopilot::Press(const Vector2& at) {
    MoveTo(at);
    InputEvent e;
    e.kind = InputEvent::Kind::MouseDown;
    e.position = at;
    Input::QueueEvent(e);
    pressed = true;
}

void Autopilot::MoveTo(const Vector2& at) {
    pointer = at;
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.position = at;
    Input::QueueEvent(e);
}

void Autopilot::Release() {
    if (!pressed) return;
    InputEvent e;
    e.kind = InputEvent::Kind::MouseUp;
    e.position = pointer;
    Input::QueueEvent(e);
    pressed = false;
}

void Autopilot::Begin(Phase p) {
    phase = p;
    phaseTime = 0;
}

float Autopilot::HeightAboveCourse(const Vector3& at) const {
    RaycastHit hit;
    if (!Physics::Raycast(at + Vector3(0, 0.5f, 0), {0, -1, 0}, hit, 200)) return 1e6f;
    return hit.distance - 0.5f;
}

bool Autopilot::SafeLanding(float x, float z, float fromY) const {
    // Ground under the spot and a little around it: the body tumbles on after landing.
    for (float dz : {-2.0f, 0.0f, 3.0f}) {
        RaycastHit hit;
        Vector3 origin(x, fromY + 60, z + dz);
        if (!Physics::Raycast(origin, {0, -1, 0}, hit, 400)) return false;
        if (HitTagged(hit, "Goal")) return true;
        if (!HitTagged(hit, "Ground")) return false;
    }
    return true;
}

Autopilot::Aim Autopilot::ChooseAim(const Vector3& at, const Vector3& goal) const {
    // Forward distance grows with the square of the pull's strength.
    const float toGoal = goal.z - at.z;
    Aim best;
    float bestStrength = -1;
    for (float s = kMaxStrength; s >= kMinStrength - 1e-4f; s -= 0.05f) {
        float forward = reachPerStrength * s * s;
        float landZ = at.z + forward;
        // Past the goal is wasted; aim into it.
        if (landZ > goal.z + 4 && toGoal > 0) continue;
        float t = toGoal > 1 ? std::clamp(forward / toGoal, 0.0f, 1.0f) : 1.0f;
        float landX = at.x + (goal.x - at.x) * t;
        if (!SafeLanding(landX, landZ, at.y)) continue;
        bestStrength = s;
        break;
    }
    if (bestStrength < 0) {
        // Nothing safe within reach (a pool wider than a pull, or the goal closer than the
        // weakest pull): take the longest pull that does not overshoot the goal.
        bestStrength = kMaxStrength;
        for (float s = kMaxStrength; s >= kMinStrength; s -= 0.05f)
            if (at.z + reachPerStrength * s * s <= goal.z + 4) {
                bestStrength = s;
                break;
            }
    }
    float forward = std::max(1.0f, toGoal);
    float sideways = std::clamp((goal.x - at.x) / forward, -0.5f, 0.5f);
    Vector2 dir = glm::normalize(Vector2(sideways, 1.0f));
    best.pull = dir * bestStrength;
    return best;
}

void Autopilot::Update() {
    Main* main = Main::Instance();
    Level* level = main ? main->CurrentLevel() : nullptr;
    Player* player = level ? level->player.Get() : nullptr;
    GameObject* target = player ? player->target.Get() : nullptr;
    if (!level || !target || !level->goal.Get() || level->Completed() || level->Dead()) {
        Release();
        Begin(Phase::Wait);
        seenCharacter = false;
        return;
    }
    if (lastLevel != level) {
        lastLevel = level;
        seenCharacter = false;
        Begin(Phase::Wait);
    }
    const float dt = Time::deltaTime;
    const Vector3 at = target->transform().position();
    if (seenCharacter && dt > 0) velocity = (at - lastPosition) / dt;
    lastPosition = at;
    seenCharacter = true;
    const Vector3 goal = level->goal->transform().position();
    phaseTime += dt;
    stillTime = Vec3::Magnitude(velocity) < kRestSpeed ? stillTime + dt : 0;

    switch (phase) {
        case Phase::Wait:
            if (stillTime >= kRestTime && phaseTime >= kRestTime) {
                aim = ChooseAim(at, goal);
                Press(PressPoint());
                launchedFrom = at;
                launchedStrength = glm::length(aim.pull);
                Begin(Phase::Drag);
            }
            break;
        case Phase::Drag: {
            float k = std::min(1.0f, phaseTime / kDragTime);
            Vector2 from = PressPoint(), to = DragPoint(aim.pull);
            MoveTo(from + (to - from) * k);
            if (k >= 1) Begin(Phase::Hold);
            break;
        }
        case Phase::Hold:
            if (phaseTime >= kHoldTime) {
                Release();
                ++launchCount;
                Log::Infof("Autopilot: launch {} from ({:.1f}, {:.1f}, {:.1f}) pull ({:.2f}, {:.2f}), "
                           "reach {:.1f}",
                           launchCount, launchedFrom.x, launchedFrom.y, launchedFrom.z, aim.pull.x,
                           aim.pull.y, reachPerStrength);
                Begin(Phase::Flight);
            }
            break;
        case Phase::Flight:
        case Phase::Steer:
        case Phase::SteerEnd: {
            // Where the flight comes down, at the speed it has now: steer it towards the goal.
            bool airborne = HeightAboveCourse(at) > 2.5f;
            float toGoal = std::max(1.0f, goal.z - at.z);
            float driftX = velocity.z > 1 ? velocity.x / velocity.z : 0;
            float error = (goal.x - at.x) / toGoal - driftX;
            if (phase == Phase::Flight && airborne && std::fabs(error) > 0.08f &&
                phaseTime > 0.2f) {
                Press(PressPoint());
                Begin(Phase::Steer);
            } else if (phase == Phase::Steer) {
                float side = float(std::min(Screen::width(), Screen::height()));
                float push = std::clamp(error * 0.4f, -0.12f, 0.12f);
                MoveTo(PressPoint() + Vector2(push * side, 0));
                if (!airborne || std::fabs(error) < 0.03f || phaseTime > 0.6f) {
                    // A release away from the press point is a sideways fling the other way:
                    // come back to it first.
                    MoveTo(PressPoint());
                    Begin(Phase::SteerEnd);
                }
            } else if (phase == Phase::SteerEnd && phaseTime >= 0.1f) {
                Release();
                Begin(Phase::Flight);
            }
            bool rested = stillTime >= kRestTime && phaseTime >= 0.5f;
            if (phase == Phase::Flight && (rested || phaseTime > kFlightTimeout)) {
                // Learn how far that pull carried the character.
                float travelled = at.z - launchedFrom.z;
                if (rested && launchedStrength > 0 && travelled > 1) {
                    float measured = travelled / (launchedStrength * launchedStrength);
                    reachPerStrength += 0.5f * (measured - reachPerStrength);
                }
                Begin(Phase::Wait);
            }
            break;
        }
    }
}

}  // namespace wm::app
