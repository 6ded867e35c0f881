/*
 * Decides whether a request for an interstitial ends in a store review, an ad or nothing, and
 * passes rewarded ad calls on to the ad service. CoTryShowInterstitial first waits for the
 * no-connection window, then prefers the one-time review, and tries an ad only when the timer
 * raised by Advance has reached the caller's interval. The ad service is looked up at each use;
 * while there is none, the queries answer false and the load and show calls do nothing.
 */
#include "framework/services/ad_pacing.h"

#include <fmt/format.h>

#include <memory>

#include "engine/platform/sdk.h"
#include "framework/services/ad_service.h"
#include "framework/services/no_connection_window.h"
#include "framework/services/save_record.h"
#include "framework/sound/sound_manager.h"

namespace Drumo::HyperCasual {

wm::Routine SystemService::AdPacing::CoTryShowInterstitial(float interval, std::string placement) {
    lastInterstitialShown = false;
    if (NoConnectionWindow* window = service.noConnectionWindow()) co_await window->CoShow();
    const SaveData* record = saveRecord.Live();
    // With a limit of 600, a total play time of 599 goes on to the ad and 600 asks for the review
    // instead. Without a live record the review is skipped.
    if (record && !record->reviewRequested &&
        record->totalPlayTime >= double(service.reviewRequestTimeInSeconds)) {
        wm::Log::Info(fmt::format("StoreReview: {} >= {}", record->totalPlayTime,
                                  service.reviewRequestTimeInSeconds));
        co_await CoInAppReview();
        // Reached even when CoInAppReview stopped on an error, so a failed review also counts as
        // requested and is not tried again for this record.
        service.analytics()->AddEvent("zu_store_review", {});
        // Read again: the record may have been made anew while the review ran.
        if (SaveData* after = saveRecord.Live()) after->reviewRequested = true;
        saveRecord.Save();
        // The interstitial timer keeps its value, so the next call may show an ad at once.
        co_return;
    }
    if (interstitialTimer >= interval) {
        if (Drumo::SoundManager* sound = service.soundManager.Get()) sound->StopAll(false);
        AdService* ads = service.adService.Get();
        if (!ads) co_return;
        co_await ads->CoShowInterstitial(std::move(placement));
        // Looked up again because the service may have gone while the ad ran. Only a shown ad
        // restarts the timer; after a failed try the next call may try again without waiting
        // another interval.
        if (ads = service.adService.Get(); ads && ads->LastAdShown()) {
            interstitialTimer = 0;
            lastInterstitialShown = true;
        }
    }
}

wm::Routine SystemService::AdPacing::CoShowRewarded() {
    if (AdService* ads = service.adService.Get()) co_await ads->CoShowRewarded();
}

void SystemService::AdPacing::LoadRewarded() {
    if (AdService* ads = service.adService.Get()) ads->LoadRewarded();
}

bool SystemService::AdPacing::LastRewardedReceived() const {
    AdService* ads = service.adService.Get();
    return ads && ads->LastRewardedReceived();
}

bool SystemService::AdPacing::RewardedReady() const {
    AdService* ads = service.adService.Get();
    return ads && ads->RewardedReady();
}

bool SystemService::AdPacing::InterstitialReady() const {
    AdService* ads = service.adService.Get();
    return ads && ads->InterstitialReady();
}

bool SystemService::AdPacing::AdPlaying() const {
    AdService* ads = service.adService.Get();
    return ads && ads->Playing();
}

wm::Routine SystemService::AdPacing::CoInAppReview() {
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
        co_return;
    }
    wm::Log::Info("CoAndroidReview: LauncheReviewFlow()");
    // Lowered before the launch, or the loop below would take the first answer for the second.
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
