/*
 * Casts single rays from points around the target and turns them into slope angles, wall flags and
 * yes-or-no answers by counting results over repeated calls. The origins are offset along world
 * axes, while the directions come from the target's own axes. Hit counts survive misses, and miss
 * counts return to 0 on a hit. The probes write into the same `hitInfo_`, so a normal has to be
 * read before the next cast.
 */
#include "game/player/ground_probes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

using namespace wm;

namespace {

constexpr const char* kGround = "Ground";
constexpr const char* kPlayer = "Player";

/// Degrees between a hit normal and world up; 0 for a degenerate normal.
float AngleToUp(const Vector3& normal) {
    double lengths = double(glm::length(normal));
    // Avoids a division by zero.
    if (lengths < 1e-15) return 0;
    double c = double(glm::dot(normal, Vec3::up)) / lengths;
    // Rounding can push the cosine just past 1, where acos would give NaN. A normal of (0, 1, -1)
    // gives 0.707 and so 45 degrees.
    c = std::clamp(c, -1.0, 1.0);
    return float(std::acos(c) * 180.0 / 3.14159265358979323846);
}

bool HitTagged(const RaycastHit& hit, const char* tag) {
    return hit.collider && hit.collider->CompareTag(tag);
}

/// One course probe: a ray against every collider with the default layers.
bool Probe(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance) {
    return Physics::Raycast(origin, direction, hit, distance);
}

}  // namespace

std::optional<float> GroundProbes::CheckUphill(const Transform& t, float rayThreshold,
                                               float rayDistance, const ProbeTuning& tuning) {
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    // The count rises only for a hit tagged "Ground". The comparison is strict: with `uphillHits`
    // at 3, the fourth hit is the first to report an angle.
    if (Probe(origin, t.forward(), hitInfo_, rayDistance) && HitTagged(hitInfo_, kGround))
        if (++wallRayCount_ > tuning.uphillHits) return AngleToUp(hitInfo_.normal);
    return std::nullopt;
}

bool GroundProbes::CheckAir(const Transform& t, float rayThreshold, float rayDistance,
                            const ProbeTuning& tuning) {
    Vector3 origin = t.position() + Vector3(0, 0, -rayThreshold);
    if (Probe(origin, t.forward(), hitInfo_, rayDistance)) {
        airRayCount_ = 0;
        return false;
    }
    // Strict as well: with `airMisses` at 3, the fourth miss in a row answers true. Further misses
    // keep answering true until something is hit.
    return ++airRayCount_ > tuning.airMisses;
}

std::optional<float> GroundProbes::CheckDownhill(const Transform& t, float rayThreshold,
                                                 const ProbeTuning& tuning) {
    Vector3 origin = t.position() + Vector3(0, rayThreshold, rayThreshold);
    if (Probe(origin, -t.forward(), hitInfo_, tuning.downhillLength) &&
        !HitTagged(hitInfo_, kPlayer)) {
        float angle = AngleToUp(hitInfo_.normal);
        // Hits on flat ground count too, because the counter rises before the angle is tested.
        // Here the required number itself is enough, unlike in CheckUphill.
        if (++wallRayCount2_ >= tuning.downhillHits && angle > tuning.downhillMinAngle)
            return angle;
    }
    return std::nullopt;
}

bool GroundProbes::CheckGroundBehind(const Transform& t, float rayThreshold,
                                     const ProbeTuning& tuning) {
    if (Probe(t.position() + Vector3(0, 0, rayThreshold), -t.forward(), hitInfo_,
              tuning.backLength)) {
        airRayCount2_ = 0;
        return false;
    }
    return ++airRayCount2_ >= tuning.backMisses;
}

void GroundProbes::CheckLeftWall(const Transform& t, float rayThreshold, float rayDistance2,
                                 const ProbeTuning& tuning) {
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    if (Probe(origin, -t.right(), hitInfo_, rayDistance2) && !HitTagged(hitInfo_, kPlayer)) {
        // The count outlives ClearWalls, so once it has passed `wallHits` a single hit in a later
        // hold sets the flag again.
        if (++leftWallRayCount_ > tuning.wallHits) {
            isLeftWall_ = true;
            wallAngle_ = AngleToUp(hitInfo_.normal);
        }
    }
}

void GroundProbes::CheckRightWall(const Transform& t, float rayThreshold, float rayDistance2,
                                  const ProbeTuning& tuning) {
    Vector3 origin = t.position() + Vector3(0, rayThreshold, -rayThreshold);
    if (Probe(origin, t.right(), hitInfo_, rayDistance2) && !HitTagged(hitInfo_, kPlayer)) {
        if (++rightWallRayCount_ > tuning.wallHits) {
            isRightWall_ = true;
            // Both sides write the same angle, measured from world up: an upright wall gives 90,
            // and the side detected last wins.
            wallAngle_ = AngleToUp(hitInfo_.normal);
        }
    }
}

void GroundProbes::ClearWalls() {
    isLeftWall_ = isRightWall_ = false;
    wallAngle_ = 0;
}
