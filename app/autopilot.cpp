#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/platform/ad_network.h"
#include "engine/platform/sdk.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "game/objects/fan.h"
#include "game/player/player.h"
#include "game/ui/main_ui.h"

namespace wm::app {

namespace {

// Timing of one pull, in game seconds: drag out, then hold while the arms stretch.
constexpr float kDragTime = 0.25f;
constexpr float kHoldTime = 0.45f;
// The character counts as resting below this speed, for this long.
constexpr float kRestSpeed = 2.0f;
constexpr float kRestTime = 0.3f;
// A full-screen ad is looked at this long, then closed by its close control.
constexpr float kAdLookTime = 1.5f;
// Without this much headway along the course for this long, the bot resets the level.
constexpr float kHeadway = 1.0f;
constexpr float kStuckTime = 45.0f;
// A launch that never comes to rest is given up on after this long.
constexpr float kFlightTimeout = 4.0f;
// Pull strengths the slingshot allows: a release without a drag still launches at 0.4.
constexpr float kMinStrength = 0.4f;
constexpr float kMaxStrength = 1.0f;
// The drag length (shorter screen sides) beyond which the pull is full; a little past it.
constexpr float kFullDrag = 0.5f;
// Ahead of the goal lie its bubbles and blocks on ground that runs all the way to it.
constexpr float kGoalRunIn = 45;
// Where the body comes to rest, around the expected travel: short by this share of it, or long
// by this. The flight itself covers only about half the travel, the rest is the tumble on the
// ground, so the stretch must be ground from half way on.
constexpr float kShortFall = 0.5f, kLongFall = 0.18f;
// How long after the release the climb is measured.
constexpr float kRiseWindow = 0.3f;
// Launches whose travel differs from the prediction by more than these factors met something
// (an obstacle, a fan, the herd) and teach nothing about the pull.
constexpr float kLearnLow = 0.7f, kLearnHigh = 1.4f;
constexpr float kLearnRise = 1.0f;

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

Autopilot::Surface Autopilot::Under(float x, float z, float fromY, float* height) const {
    Vector3 origin(x, fromY + 60, z);
    // A handful of things stacked over the course at most: a pot on a crate on the ground.
    for (int i = 0; i < 8; ++i) {
        RaycastHit hit;
        if (!Physics::Raycast(origin, {0, -1, 0}, hit, 400)) return Surface::Nothing;
        if (height) *height = hit.point.y;
        if (HitTagged(hit, "Ground")) return Surface::Ground;
        if (HitTagged(hit, "Goal")) return Surface::Goal;
        if (HitTagged(hit, "Water")) return Surface::Hazard;
        // An updraft throws a body that comes down in it anywhere.
        if (hit.collider->gameObject().GetComponent<Fan>()) return Surface::Hazard;
        // Obstacles, goal pieces and the character move or burst: the course is under them.
        if (!(hit.collider->isTrigger || hit.rigidbody)) return Surface::Hazard;
        origin = hit.point - Vector3(0, 0.05f, 0);
    }
    return Surface::Hazard;
}

float Autopilot::LandingZ(const Vector3& at, float strength, float dx) const {
    // The flight as a parabola through the launch point and the learnt rest distance on the
    // flat, rising at the learnt slope: uphill it meets the course sooner, downhill later.
    const Throw& th = throws[FacingSlope(at) ? 1 : 0];
    const float range = th.reach * strength * strength;
    constexpr float kStep = 1.5f;
    for (float u = kStep; u < 2.5f * range; u += kStep) {
        float y = at.y + u * th.rise * (1 - u / range);
        float h = -1e6f;
        Surface s = Under(at.x + dx * u, at.z + u, at.y + range, &h);
        if (s == Surface::Nothing) h = -1e6f;
        if (y <= h) return at.z + u;
    }
    return at.z + range;
}

float Autopilot::LandingSafety(float x, float z, float fromY, float forward,
                               const Vector3& goal) const {
    // The goal's run-in is ground all the way; its bubbles and blocks are in the way on purpose.
    if (goal.z - z >= 0 && goal.z - z <= kGoalRunIn && std::fabs(x - goal.x) < 8) return 1;
    // The share of the stretch from the touch-down to the farthest rest that is ground.
    const float before = std::max(3.0f, kShortFall * forward);
    const float after = std::max(6.0f, kLongFall * forward);
    constexpr int kSamples = 12;
    int ground = 0;
    for (int i = 0; i < kSamples; ++i) {
        float dz = -before + (before + after) * float(i) / float(kSamples - 1);
        Surface s = Under(x, z + dz, fromY);
        ground += s == Surface::Ground || s == Surface::Goal;
    }
    return float(ground) / kSamples;
}

bool Autopilot::FacingSlope(const Vector3& at) const {
    RaycastHit hit;
    return Physics::Raycast(at + Vector3(0, 0.5f, -0.5f), {0, 0, 1}, hit, 50) &&
           HitTagged(hit, "Ground") && hit.normal.y < 0.99f;
}

Autopilot::Choice Autopilot::BestPull(const Vector3& at, const Vector3& goal,
                                      bool lookAhead) const {
    const float toGoal = goal.z - at.z;
    const float sideways = std::clamp((goal.x - at.x) / std::max(1.0f, toGoal), -0.5f, 0.5f);
    struct Option {
        float strength, landZ, safety;
    };
    std::vector<Option> options;
    // The longest pull whose landing stretch is the most ground; past the goal is wasted.
    Choice best;
    for (float s = kMaxStrength; s >= kMinStrength - 1e-4f; s -= 0.05f) {
        float landZ = LandingZ(at, s, sideways);
        if (landZ > goal.z + 4 && toGoal > 0) continue;
        float forward = landZ - at.z;
        float safety = LandingSafety(at.x + sideways * forward, landZ, at.y, forward, goal);
        options.push_back({s, landZ, safety});
        if (safety > best.safety + 1e-3f) best = {s, sideways, safety};
        if (safety >= 1) return best;
    }
    if (!lookAhead) return best;
    // No pull from here is sure: a short hop to a safer place first, judged by the pull after it
    // (the longest hop to the edge of a pool, say).
    for (const Option& o : options) {
        if (o.safety < 1) continue;
        float x = at.x + sideways * (o.landZ - at.z), y = at.y;
        if (Under(x, o.landZ, at.y, &y) != Surface::Ground) continue;
        Choice next = BestPull({x, y + (at.y - GroundUnder(at)), o.landZ}, goal, false);
        if (next.safety > best.safety + 1e-3f) best = {o.strength, sideways, next.safety};
    }
    return best;
}

float Autopilot::GroundUnder(const Vector3& at) const {
    float h = at.y - 0.3f;
    Under(at.x, at.z, at.y, &h);
    return std::min(h, at.y);
}

Autopilot::Aim Autopilot::ChooseAim(const Vector3& at, const Vector3& goal) const {
    Choice c = BestPull(at, goal, true);
    // The goal closer than the weakest pull.
    if (c.strength < 0) c.strength = kMinStrength;
    Aim best;
    best.pull = glm::normalize(Vector2(c.sideways, 1.0f)) * c.strength;
    return best;
}

bool Autopilot::CloseAd() {
    LocalAdNetwork* ads = Sdk::LocalAds();
    if (!ads || !ads->Covering()) {
        adTime = 0;
        return false;
    }
    adTime += Time::unscaledDeltaTime;
    if (pressed) {
        Release();
    } else if (adTime >= kAdLookTime) {
        OverlayRect close = AdOverlayLayout::For(Screen::width(), Screen::height()).closeButton;
        // Queued pointer events are window pixels from the top left, as the overlay's are.
        Press({close.x + close.width / 2, close.y + close.height / 2});
        adTime = 0;
    }
    return true;
}

bool Autopilot::PressResetButton(const Main& main) {
    MainUi* ui = main.mainUi.Get();
    GameObject* reset = ui ? ui->levelResetButton.Get() : nullptr;
    auto* rect =
        reset && reset->activeInHierarchy() ? reset->GetComponent<RectTransform>() : nullptr;
    if (!rect) return false;
    Vector3 c[4];
    rect->GetWorldCorners(c);
    // Corners count from the bottom left, pointer events from the top left.
    Press({(c[0].x + c[2].x) / 2, float(Screen::height()) - 1 - (c[0].y + c[2].y) / 2});
    return true;
}

void Autopilot::Update() {
    if (CloseAd()) {
        Begin(Phase::Wait);
        return;
    }
    Main* main = Main::Instance();
    Level* level = main ? main->CurrentLevel() : nullptr;
    Player* player = level ? level->player.Get() : nullptr;
    GameObject* target = player ? player->target.Get() : nullptr;
    if (level && level == lastLevel && !tryReported && (level->Completed() || level->Dead())) {
        tryReported = true;
        Log::Infof("Autopilot: try over, {} after {:.2f} s and {} launches",
                   level->Completed() ? "completed" : "failed", Time::time - tryStart,
                   launchCount - tryLaunchesBefore);
    }
    if (!level || !target || !level->goal.Get() || level->Completed() || level->Dead()) {
        Release();
        Begin(Phase::Wait);
        seenCharacter = false;
        return;
    }
    // A level reloaded after a fail may take the place of the last one: a try that has been
    // reported is over.
    if (lastLevel != level || tryReported) {
        lastLevel = level;
        seenCharacter = false;
        Begin(Phase::Wait);
        headway = -1e30f;
        headwayTime = Time::time;
        tryStart = Time::time;
        tryLaunchesBefore = launchCount;
        tryReported = false;
    }
    const float dt = Time::deltaTime;
    const Vector3 at = target->transform().position();
    if (at.z > headway + kHeadway) {
        headway = at.z;
        headwayTime = Time::time;
    }
    if (phase == Phase::Wait && Time::time - headwayTime > kStuckTime) {
        // No pull gets it on (a climb too steep from here, wedged): start again, as a player
        // would, with the level's reset button.
        headwayTime = Time::time;
        if (PressResetButton(*main)) {
            Log::Infof("Autopilot: no headway for {:.0f} s at ({:.1f}, {:.1f}, {:.1f}); reset",
                       kStuckTime, at.x, at.y, at.z);
            Begin(Phase::Reset);
            return;
        }
    }
    if (seenCharacter && dt > 0) velocity = (at - lastPosition) / dt;
    lastPosition = at;
    seenCharacter = true;
    const Vector3 goal = level->goal->transform().position();
    phaseTime += dt;
    stillTime = Vec3::Magnitude(velocity) < kRestSpeed ? stillTime + dt : 0;

    switch (phase) {
        case Phase::Reset:
            Release();
            Begin(Phase::Wait);
            break;
        case Phase::Wait:
            if (stillTime >= kRestTime && phaseTime >= kRestTime) {
                aim = ChooseAim(at, goal);
                Press(PressPoint());
                launchedFrom = at;
                throwKind = FacingSlope(at) ? 1 : 0;
                launchedStrength = glm::length(aim.pull);
                predictedTravel =
                    LandingZ(at, launchedStrength, aim.pull.x / std::max(0.1f, aim.pull.y)) - at.z;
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
                Log::Infof(
                    "Autopilot: launch {} from ({:.1f}, {:.1f}, {:.1f}) pull ({:.2f}, {:.2f}), "
                    "reach {:.1f}, rise {:.2f}, expected travel {:.1f}",
                    launchCount, launchedFrom.x, launchedFrom.y, launchedFrom.z, aim.pull.x,
                    aim.pull.y, throws[throwKind].reach, throws[throwKind].rise, predictedTravel);
                Begin(Phase::Flight);
                flightTime = 0;
                steepestRise = 0;
            }
            break;
        case Phase::Flight:
        case Phase::Steer:
        case Phase::SteerEnd: {
            // The climb just after the release gives the flight's shape.
            flightTime += dt;
            if (flightTime < kRiseWindow && velocity.z > 5)
                steepestRise = std::max(steepestRise, velocity.y / velocity.z);
            // Where the flight comes down, at the speed it has now: steer it towards the goal.
            // High but still is perched on something (a pane, a spawner), not flying.
            bool airborne = HeightAboveCourse(at) > 2.5f && stillTime < kRestTime;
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
                // Learn how far that pull carried the character, unless something got in its way.
                float ratio = (at.z - launchedFrom.z) / std::max(1.0f, predictedTravel);
                // Nor does a pull on the level that ended higher or lower than it began: a
                // climb's short travel, learnt as the reach on the level, makes the next pull on
                // the level overshoot (into the gap after a plateau).
                bool fits = throwKind == 1 || std::fabs(at.y - launchedFrom.y) < kLearnRise;
                if (rested && fits && ratio > kLearnLow && ratio < kLearnHigh) {
                    Throw& th = throws[throwKind];
                    th.reach *= 1 + 0.3f * (ratio - 1);
                    if (steepestRise > 0.2f)
                        th.rise += 0.5f * (std::min(steepestRise, 2.0f) - th.rise);
                }
                Log::Infof("Autopilot: rest at ({:.1f}, {:.1f}, {:.1f}) after {:.1f}, rise {:.2f}",
                           at.x, at.y, at.z, at.z - launchedFrom.z, steepestRise);
                Begin(Phase::Wait);
            }
            break;
        }
    }
}

}  // namespace wm::app
