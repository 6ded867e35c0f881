/*
 * Reports level starts, ends and failures to the log and analytics, and runs the interstitial and
 * store review routines. The level handlers share `levelTime` and `levelFrames`: a start uses what
 * they gathered to judge the resolution and then clears them, while ends and failures only read
 * them. The interstitial routine may give its turn to the review. The small ad queries forward to
 * the ad service and answer false when there is none.
 */
#include <fmt/format.h>

#include <cmath>

#include "engine/platform/sdk.h"
#include "framework/services/ad_service.h"
#include "framework/services/no_connection_window.h"
#include "framework/services/system_service.h"
#include "framework/sound/sound_manager.h"

namespace Drumo::HyperCasual {
namespace {

// Fixed point, with the texts .NET gives the values that are not numbers.
std::string Fixed(double value, int decimals) {
    // fmt would write "nan" and "inf", so both cases must be caught before the format call.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace

void SystemService::OnLevelStart(bool sendEvent) {
    // The counters still hold everything since the previous start; a span below the threshold is
    // not used to judge the resolution.
    if (levelTime >= resolutionSettings.resolutionUpdateTimeThreshold) {
        // Milliseconds per frame: 30 s over 1800 frames gives 16.67.
        double avgFrameTime = double(levelTime) * 1000.0 / levelFrames;
        TryChangeResolution(avgFrameTime, false);
        wm::Log::Info("LevelStart: t=" + Fixed(levelTime, 3) +
                      " avgFrameTime=" + Fixed(avgFrameTime, 2));
    }
    // Must follow the resolution check, which reads both counters. It also runs when that check
    // was skipped, so short spans do not add up across starts.
    levelTime = 0;
    levelFrames = 0;
    if (sendEvent) {
        double totalPlayTime = record ? record->totalPlayTime : 0;
        analyticsQueue->AddEvent(Analytics::EventType::LevelStart,
                                 {Analytics::Param("total_play_time", totalPlayTime)});
    }
    // Saves even when no event is sent.
    Save();
}

// Shared by the four end and fail handlers. The log line is written in every case; `sendEvent`
// gates only the analytics. The counters are left alone, so a later report before the next start
// covers the same span.
void SystemService::LevelEvent(const char* logPrefix, Analytics::EventType type,
                               const char* customName, bool sendEvent) {
    // Before any frame was counted the average is infinite (or NaN at time 0): still reported.
    double avgFrameTimeMs = double(levelTime) * 1000.0 / levelFrames;
    wm::Log::Info(logPrefix + Fixed(levelTime, 3) + " avgFrameTime=" + Fixed(avgFrameTimeMs, 2));
    if (!sendEvent) return;
    // Seconds per frame, unlike the logged value: 30 s over 1800 frames logs 16.67 but sends about
    // 0.0167.
    float avgFrameTime = levelTime / float(levelFrames);
    double totalPlayTime = record ? record->totalPlayTime : 0;
    std::vector<Analytics::Param> params{
        Analytics::Param("level_time", double(levelTime)),
        Analytics::Param("avg_frame_time", double(avgFrameTime)),
        Analytics::Param("total_play_time", totalPlayTime),
    };
    // A custom name wins, and `type` is then not used.
    if (customName)
        analyticsQueue->AddEvent(customName, std::move(params));
    else
        analyticsQueue->AddEvent(type, std::move(params));
}

void SystemService::OnLevelEnd(bool sendEvent) {
    LevelEvent("LevelEnd: t=", Analytics::EventType::LevelEnd, nullptr, sendEvent);
}

void SystemService::OnPastLevelEnd(bool sendEvent) {
    LevelEvent("LevelEnd: t=", Analytics::EventType::Custom, "zu_past_level_end", sendEvent);
}

void SystemService::OnLevelFail(bool sendEvent) {
    LevelEvent("LevelFail: t=", Analytics::EventType::Custom, "zu_level_fail", sendEvent);
}

void SystemService::OnPastLevelFail(bool sendEvent) {
    LevelEvent("LevelFail: t=", Analytics::EventType::Custom, "zu_past_level_fail", sendEvent);
}

// `placement` is taken by value because the routine still needs it after being suspended.
wm::Routine SystemService::CoTryShowInterstitial(float interval, std::string placement) {
    // Cleared first, so every early return reports that no ad was shown.
    lastInterstitialShown = false;
    if (NoConnectionWindow* window = noConnectionWindowRef.Get()) co_await window->CoShow();
    if (record && !record->reviewRequested &&
        record->totalPlayTime >= double(reviewRequestTimeInSeconds)) {
        wm::Log::Info(fmt::format("StoreReview: {} >= {}", record->totalPlayTime,
                                  reviewRequestTimeInSeconds));
        co_await CoInAppReview();
        analyticsQueue->AddEvent("zu_store_review", {});
        // Set whether or not the review flow succeeded, since `CoInAppReview` only logs its
        // errors. Saving the flag keeps later calls from asking again.
        record->reviewRequested = true;
        Save();
        // The review replaces the ad for this call and leaves `interstitialTimer` as it was.
        co_return;
    }
    if (interstitialTimer >= interval) {
        if (Drumo::SoundManager* sound = soundManager.Get()) sound->StopAll(false);
        AdService* ads = adService.Get();
        if (!ads) co_return;
        co_await ads->CoShowInterstitial(std::move(placement));
        // The service is looked up again because it may have gone while the ad ran. The timer
        // restarts only after an ad was really shown, so a failed attempt does not cost another
        // full interval.
        if (ads = adService.Get(); ads && ads->LastAdShown()) {
            interstitialTimer = 0;
            lastInterstitialShown = true;
        }
    }
}

wm::Routine SystemService::CoShowRewarded() {
    if (AdService* ads = adService.Get()) co_await ads->CoShowRewarded();
}

void SystemService::LoadRewarded() {
    if (AdService* ads = adService.Get()) ads->LoadRewarded();
}

bool SystemService::LastRewardedReceived() const {
    AdService* ads = adService.Get();
    return ads && ads->LastRewardedReceived();
}

bool SystemService::RewardedReady() const {
    AdService* ads = adService.Get();
    return ads && ads->RewardedReady();
}

bool SystemService::InterstitialReady() const {
    AdService* ads = adService.Get();
    return ads && ads->InterstitialReady();
}

bool SystemService::AdPlaying() const {
    AdService* ads = adService.Get();
    return ads && ads->Playing();
}

wm::Routine SystemService::CoInAppReview() {
    // The answers come through the SDK pump on the main thread, in a later frame; the routine
    // holds what they left in a block it shares with the callbacks.
    struct Answer {
        bool done = false;
        wm::ReviewErrorCode error = wm::ReviewErrorCode::NoError;
        wm::ReviewInfo info;
    };
    auto answer = std::make_shared<Answer>();
    wm::Log::Info("CoAndroidReview: RequestReviewFlow()");
    wm::Sdk::Review().RequestReviewFlow([answer](wm::ReviewErrorCode e, wm::ReviewInfo info) {
        answer->error = e;
        answer->info = info;
        answer->done = true;
    });
    while (!answer->done) co_await wm::NextFrame();
    if (answer->error != wm::ReviewErrorCode::NoError) {
        wm::Log::Error("RequestReviewFlow Error: " + std::string(wm::ToString(answer->error)));
        // Ends normally, so the caller carries on as after a success.
        co_return;
    }
    wm::Log::Info("CoAndroidReview: LauncheReviewFlow()");
    // The first wait left this true; without the reset the second wait would end before the
    // player's flow had finished.
    answer->done = false;
    wm::Sdk::Review().LaunchReviewFlow(answer->info, [answer](wm::ReviewErrorCode e) {
        answer->error = e;
        answer->done = true;
    });
    while (!answer->done) co_await wm::NextFrame();
    if (answer->error != wm::ReviewErrorCode::NoError)
        wm::Log::Error("LaunchReviewFlow Error: " + std::string(wm::ToString(answer->error)));
    wm::Log::Info("CoAndroidReview end : " + std::string(wm::ToString(answer->error)));
}

}  // namespace Drumo::HyperCasual
