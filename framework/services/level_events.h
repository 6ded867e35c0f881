#pragma once
// The level events as one part of SystemService: the level clocks, counted while no ad plays,
// the resolution decisions they trigger, and the level analytics events. Main thread only.

#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::LevelEvents {
public:
    LevelEvents(SystemService& service, SaveRecord& record, ResolutionScaler& resolution)
        : service(service), saveRecord(record), resolution(resolution) {}
    LevelEvents(const LevelEvents&) = delete;
    LevelEvents& operator=(const LevelEvents&) = delete;

    /// One frame of play outside ads: the down-only decision in the frame the level clock
    /// crosses the threshold, then the clocks.
    void Advance(float dt);

    void OnLevelStart(bool sendEvent);
    void OnLevelEnd(bool sendEvent);
    void OnPastLevelEnd(bool sendEvent);
    void OnLevelFail(bool sendEvent);
    void OnPastLevelFail(bool sendEvent);

    float LevelTime() const { return levelTime; }
    int LevelFrames() const { return levelFrames; }

private:
    void LevelEvent(const char* logPrefix, Analytics::EventType type, const char* customName,
                    bool sendEvent);
    double TotalPlayTime() const;

    SystemService& service;
    SaveRecord& saveRecord;
    ResolutionScaler& resolution;
    float levelTime = 0;
    int levelFrames = 0;
};

}  // namespace Drumo::HyperCasual
