/*
 * Times each level and turns the result into resolution decisions, log lines and analytics events.
 * Advance accumulates play time and frames, OnLevelStart judges the level just played before it
 * zeroes both, and the end and fail calls report through LevelEvent without resetting anything.
 */
#include "framework/services/level_events.h"

#include <fmt/format.h>

#include <cmath>

#include "framework/services/resolution_scaler.h"
#include "framework/services/save_record.h"

namespace Drumo::HyperCasual {
namespace {

// Fixed point, with the texts .NET gives the values that are not numbers.
std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The inner braces take the precision from `decimals`: Fixed(12.3456, 2) gives "12.35".
    return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace

void SystemService::LevelEvents::Advance(float dt) {
    float threshold = service.resolutionSettings.resolutionUpdateTimeThreshold;
    // True in one frame per level: with a threshold of 30, a clock at 29.99 and dt 0.02 crosses
    // it, and afterwards the clock is no longer below. Time and frame count both exclude the
    // current frame, so the average is consistent. If the very first frame crosses, the average is
    // NaN, which TryChangeResolution turns away.
    if (levelTime < threshold && threshold <= levelTime + dt)
        resolution.TryChangeResolution(double(levelTime) * 1000.0 / levelFrames, true);
    levelTime += dt;
    levelFrames += 1;
}

double SystemService::LevelEvents::TotalPlayTime() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    return record ? record->totalPlayTime : 0;
}

void SystemService::LevelEvents::OnLevelStart(bool sendEvent) {
    // The clocks still hold the previous level here, so this must come before the reset. A level
    // shorter than the threshold gives no decision; a longer one may also step up, unlike the
    // decision in Advance.
    if (levelTime >= service.resolutionSettings.resolutionUpdateTimeThreshold) {
        double avgFrameTime = double(levelTime) * 1000.0 / levelFrames;
        resolution.TryChangeResolution(avgFrameTime, false);
        wm::Log::Info("LevelStart: t=" + Fixed(levelTime, 3) +
                      " avgFrameTime=" + Fixed(avgFrameTime, 2));
    }
    levelTime = 0;
    levelFrames = 0;
    if (sendEvent)
        service.analytics()->AddEvent(Analytics::EventType::LevelStart,
                                      {Analytics::Param("total_play_time", TotalPlayTime())});
    // Saves even when no event is sent.
    saveRecord.Save();
}

void SystemService::LevelEvents::LevelEvent(const char* logPrefix, Analytics::EventType type,
                                            const char* customName, bool sendEvent) {
    // Before any frame was counted the average is infinite (or NaN at time 0): still reported.
    double avgFrameTimeMs = double(levelTime) * 1000.0 / levelFrames;
    wm::Log::Info(logPrefix + Fixed(levelTime, 3) + " avgFrameTime=" + Fixed(avgFrameTimeMs, 2));
    if (!sendEvent) return;
    // The event carries seconds while the log above has milliseconds: 600 frames in 12 s log as
    // 20.00 and are sent as 0.02.
    float avgFrameTime = levelTime / float(levelFrames);
    std::vector<Analytics::Param> params{
        Analytics::Param("level_time", double(levelTime)),
        Analytics::Param("avg_frame_time", double(avgFrameTime)),
        Analytics::Param("total_play_time", TotalPlayTime()),
    };
    // A custom name takes precedence, and `type` is then ignored.
    if (customName)
        service.analytics()->AddEvent(customName, std::move(params));
    else
        service.analytics()->AddEvent(type, std::move(params));
}

void SystemService::LevelEvents::OnLevelEnd(bool sendEvent) {
    LevelEvent("LevelEnd: t=", Analytics::EventType::LevelEnd, nullptr, sendEvent);
}

void SystemService::LevelEvents::OnPastLevelEnd(bool sendEvent) {
    // Logs the same prefix as OnLevelEnd; only the event name tells the two apart.
    LevelEvent("LevelEnd: t=", Analytics::EventType::Custom, "zu_past_level_end", sendEvent);
}

void SystemService::LevelEvents::OnLevelFail(bool sendEvent) {
    LevelEvent("LevelFail: t=", Analytics::EventType::Custom, "zu_level_fail", sendEvent);
}

void SystemService::LevelEvents::OnPastLevelFail(bool sendEvent) {
    LevelEvent("LevelFail: t=", Analytics::EventType::Custom, "zu_past_level_fail", sendEvent);
}

}  // namespace Drumo::HyperCasual
