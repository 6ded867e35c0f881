#pragma once
// The adaptive render resolution and quality as one part of SystemService: the screen facts read
// at start-up, the record's quality state applied to them, and the decisions that step it down or
// up from measured frame times. The state itself lives in the record. Main thread only.

#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::ResolutionScaler {
public:
    ResolutionScaler(const ResolutionSettings& settings, SaveRecord& record)
        : resolutionSettings(settings), saveRecord(record) {}
    ResolutionScaler(const ResolutionScaler&) = delete;
    ResolutionScaler& operator=(const ResolutionScaler&) = delete;

    void ReadScreenFacts();
    void FollowWindowShape();
    void ApplySavedResolution();

    float ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled);
    void TryChangeResolution(double avgFrameTime, bool downOnly);
    void TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, float fps);
    void UpResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
    void DownResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
    float CalcScoreDpi(float dpi, int msaa, bool shadowCascaded) const;
    float CalcResoScore(float fps, float dpi, int msaa, bool shadowCascaded, float maxFps) const;
    void SetShadowDistanceOverride(float value);

    float ScreenDpi() const;
    int MsaaSamples() const;
    bool ShadowCascaded() const;
    bool HasHighPerformance() const;
    int PhysicalWidth() const { return physicalWidth; }
    int PhysicalHeight() const { return physicalHeight; }
    float PhysicalDpi() const { return physicalDpi; }

private:
    void ApplyShadowDistance();

    const ResolutionSettings& resolutionSettings;
    SaveRecord& saveRecord;
    int physicalWidth = 0;
    int physicalHeight = 0;
    float physicalDpi = 0;
    /// Forced by the game; 0 or less: none.
    float shadowDistanceOverride = 0;
};

}  // namespace Drumo::HyperCasual
