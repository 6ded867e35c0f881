#pragma once
// The advertisement pacing as one part of SystemService: when an interstitial is tried, when the
// one-time in-app review takes its place, and the rewarded ads, all shown by the ad service.
// Main thread only.

#include <string>

#include "engine/core/routine.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::AdPacing {
public:
    AdPacing(SystemService& service, SaveRecord& record) : service(service), saveRecord(record) {}
    AdPacing(const AdPacing&) = delete;
    AdPacing& operator=(const AdPacing&) = delete;

    /// One frame outside ads.
    void Advance(float dt) { interstitialTimer += dt; }

    wm::Routine CoTryShowInterstitial(float interval, std::string placement);
    wm::Routine CoInAppReview();
    wm::Routine CoShowRewarded();
    void LoadRewarded();
    void ResetInterstitialTimer() { interstitialTimer = 0; }

    bool LastInterstitialShown() const { return lastInterstitialShown; }
    bool LastRewardedReceived() const;
    bool RewardedReady() const;
    bool InterstitialReady() const;
    bool AdPlaying() const;
    float InterstitialTimer() const { return interstitialTimer; }

private:
    SystemService& service;
    SaveRecord& saveRecord;
    /// Since the last shown interstitial, counted while no ad plays.
    float interstitialTimer = 0;
    bool lastInterstitialShown = false;
};

}  // namespace Drumo::HyperCasual
