#pragma once
// A bot that plays through the real input path, as a person would: it presses, drags and
// releases the pointer, and steers in the air, from what it sees of the character, the course
// and the goal. It never moves the body itself. It learns how far a pull carries the character
// from its own launches, and picks the pull that lands on ground, short of water and gaps.

#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"

class Main;

namespace wm::app {

class Autopilot final : public Component {
public:
    /// Forward distance of a full pull, before the first launch has been measured.
    static constexpr float kInitialReach = 45;

    void Update() override;

    /// The forward distance that a pull of strength 1 carried the character, as learnt so far.
    float reach() const { return throws[0].reach; }
    int launches() const { return launchCount; }

private:
    enum class Phase { Wait, Drag, Hold, Flight, Steer, SteerEnd, Reset };

    struct Aim {
        Vector2 pull{0, 1};  // the slingshot's vector: x sideways, y forward; length 0.4..1
    };

    void Begin(Phase p);
    /// Closes a full-screen ad as a player would; true while one covers the game.
    bool CloseAd();
    /// Presses the level's reset button; false when there is none on screen.
    bool PressResetButton(const Main& main);
    /// Chooses the pull for the next launch from where the character is.
    Aim ChooseAim(const Vector3& at, const Vector3& goal) const;
    struct Choice {
        float strength = -1;
        float sideways = 0;  // per unit forward
        float safety = -1;   // of the landing, 0 to 1
    };
    /// The pull from `at` with the safest landing; with `lookAhead`, when none is sure, also a
    /// sure short hop that leads to a safer pull.
    Choice BestPull(const Vector3& at, const Vector3& goal, bool lookAhead) const;
    /// The height of the course under the character (looking past its own parts).
    float GroundUnder(const Vector3& at) const;
    /// What is under (x, z) below `fromY`, looking past bodies and triggers (obstacles, goal
    /// pieces, the character itself) down to the course: ground, water, the goal, or nothing.
    enum class Surface { Ground, Goal, Hazard, Nothing };
    Surface Under(float x, float z, float fromY, float* height = nullptr) const;
    /// Where a pull of `strength` from `at` towards (dx per unit forward) comes to rest: a flight
    /// of the learnt shape down onto what is under it.
    float LandingZ(const Vector3& at, float strength, float dx) const;
    /// How likely a body expected to rest at (x, z), `forward` from the launch, stays on the
    /// course: 0 to 1.
    float LandingSafety(float x, float z, float fromY, float forward, const Vector3& goal) const;
    /// Whether the game throws upwards from here: it does while the character faces a slope up,
    /// seen as the game sees it, by a ray straight ahead.
    bool FacingSlope(const Vector3& at) const;
    /// Pointer position, top-left pixels, that makes the drag `pull` from the press point.
    Vector2 DragPoint(const Vector2& pull) const;
    Vector2 PressPoint() const;
    void Press(const Vector2& at);
    void MoveTo(const Vector2& at);
    void Release();
    /// Height of the character above what is under it; large over nothing.
    float HeightAboveCourse(const Vector3& at) const;

    Phase phase = Phase::Wait;
    float phaseTime = 0;
    float stillTime = 0;
    bool pressed = false;
    float adTime = 0;       // unscaled seconds an ad has been on screen
    float headway = 0;      // furthest the character got along the course in this level
    float headwayTime = 0;  // game time it got there
    Vector2 pointer{0};
    Aim aim;
    Vector3 lastPosition{0};
    bool seenCharacter = false;
    Object* lastLevel = nullptr;
    Vector3 launchedFrom{0};
    float launchedStrength = 0;
    // What a pull of strength 1 does, learnt apart on the level (0) and facing a slope (1): the
    // forward distance to rest, and the rise per unit forward at launch.
    struct Throw {
        float reach;
        float rise;
    };
    Throw throws[2] = {{kInitialReach, 0.45f}, {30, 0.7f}};
    int throwKind = 0;
    float predictedTravel = 0;
    float flightTime = 0;
    float steepestRise = 0;
    int launchCount = 0;
    // The try at the level being played: when it began, the launches before it, and whether its
    // end has been reported (one line a try, for the level report).
    float tryStart = 0;
    int tryLaunchesBefore = 0;
    bool tryReported = true;
    Vector3 velocity{0};
};

}  // namespace wm::app
