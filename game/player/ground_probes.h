#pragma once
// The rays the player controller casts around the character's target each fixed step: ahead for
// an uphill slope and for the air that ends it, behind for a downhill slope and for the ground
// that ends it, and to the sides for walls while a press holds. Each probe meets every collider,
// the character's own parts too; the downhill and wall probes skip what is tagged "Player".

#include <optional>

#include "engine/physics/collider.h"
#include "game/player/player_tuning.h"

namespace wm {
class Transform;
}

class GroundProbes {
public:
    /// The uphill slope's angle once enough hits have been counted; counts never drop on a miss.
    std::optional<float> CheckUphill(const wm::Transform& target, float rayThreshold,
                                     float rayDistance, const ProbeTuning& tuning);
    /// Whether looking up ends: the air ahead has been missed often enough in a row.
    bool CheckAir(const wm::Transform& target, float rayThreshold, float rayDistance,
                  const ProbeTuning& tuning);
    /// The downhill slope's angle once enough hits have been counted and it is steep enough.
    std::optional<float> CheckDownhill(const wm::Transform& target, float rayThreshold,
                                       const ProbeTuning& tuning);
    /// Whether looking down ends: the ground behind has been missed often enough in a row.
    bool CheckGroundBehind(const wm::Transform& target, float rayThreshold,
                           const ProbeTuning& tuning);
    void CheckLeftWall(const wm::Transform& target, float rayThreshold, float rayDistance2,
                       const ProbeTuning& tuning);
    void CheckRightWall(const wm::Transform& target, float rayThreshold, float rayDistance2,
                        const ProbeTuning& tuning);

    /// Looking up ended: its hits count from 0 again.
    void ForgetUphillHits() { wallRayCount_ = 0; }
    /// Looking down ended.
    void ForgetDownhillHits() { wallRayCount2_ = 0; }
    /// A release: the walls of the hold are forgotten (their counts stay).
    void ClearWalls();

    /// Uphill probe hits since the last return from the look-up camera.
    int wallRayCount() const { return wallRayCount_; }
    /// Downhill probe hits since the last return from the look-down camera.
    int wallRayCount2() const { return wallRayCount2_; }
    /// Consecutive misses of the air probe, and of the ground-behind probe.
    int airRayCount() const { return airRayCount_; }
    int airRayCount2() const { return airRayCount2_; }
    /// Side-wall probe hits on each side; never reset during a level.
    int leftWallRayCount() const { return leftWallRayCount_; }
    int rightWallRayCount() const { return rightWallRayCount_; }
    bool isLeftWall() const { return isLeftWall_; }
    bool isRightWall() const { return isRightWall_; }
    /// Angle of the side wall last detected, degrees.
    float wallAngle() const { return wallAngle_; }
    /// Result of the last probe.
    const wm::RaycastHit& hitInfo() const { return hitInfo_; }

private:
    int wallRayCount_ = 0;
    int wallRayCount2_ = 0;
    int leftWallRayCount_ = 0;
    int rightWallRayCount_ = 0;
    int airRayCount_ = 0;
    int airRayCount2_ = 0;
    bool isLeftWall_ = false;
    bool isRightWall_ = false;
    float wallAngle_ = 0;
    wm::RaycastHit hitInfo_;
};
