// The level events and the ad pacing of SystemService through the shipped template, the real
// preferences store and the local stand-ins: the events and log lines of level ends and fails,
// the interstitial interval at 29 and 30 s, and the one review request that replaces an
// interstitial.

#include <chrono>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/ui/canvas.h"
#include "framework/services/no_connection_window.h"
#include "hub_fixture.h"

namespace Drumo::HyperCasual::testing {
namespace {

using wm::LogLevel;

// Each test begins inside a running level, with 100 s of stored play time and an empty log.
class LevelEvents : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        // The record must be on disk before the start, which is when the service reads it.
        StoreRecord(R"({"testGroupAssigned":true,"totalPlayTime":100})");
        StartAndSettle();
        // Settling ran frames of its own, so the level start puts the level time and frame count
        // back to zero. The log is cleared afterwards to keep startup lines out of the counts.
        service->OnLevelStart(false);
        logs.clear();
    }
    /// The last analytics event of this name.
    nlohmann::json Last(const std::string& name) {
        auto records = AnalyticsRecords(name);
        // A null value instead of back() on an empty list lets the caller's is_object check fail
        // cleanly.
        return records.empty() ? nlohmann::json() : records.back();
    }
};

// The event name serves twice: it selects the service call to run and is the name expected in the
// journal.
struct EndCase {
    const char* logPrefix;
    const char* eventName;
};

TEST_F(LevelEvents, EndsAndFailsReportTimesWithoutResettingOrSaving) {
    // The past variants share the log prefix of the plain ones and differ in their event name.
    const EndCase cases[] = {
        {"LevelEnd: t=", "level_end"},
        {"LevelEnd: t=", "zu_past_level_end"},
        {"LevelFail: t=", "zu_level_fail"},
        {"LevelFail: t=", "zu_past_level_fail"},
    };
    auto run = [this](const std::string& name, bool sendEvent) {
        if (name == "level_end") service->OnLevelEnd(sendEvent);
        if (name == "zu_past_level_end") service->OnPastLevelEnd(sendEvent);
        if (name == "zu_level_fail") service->OnLevelFail(sendEvent);
        if (name == "zu_past_level_fail") service->OnPastLevelFail(sendEvent);
    };
    // 8 frames of 1/16 s: 0.5 s, 62.5 ms a frame.
    Frames(8, 0.0625);
    // Read after the frames, so a save made during them is not blamed on the calls under test.
    nlohmann::json storedBefore = StoredOnDisk();
    for (const EndCase& c : cases) {
        logs.clear();
        run(c.eventName, true);
        // 0.5 s over 8 frames is 0.0625 s a frame. The log shows it as 62.50 milliseconds, while
        // the event carries seconds. Sixteenths are exact in binary, which allows the equality
        // checks below.
        EXPECT_EQ(LogCount(LogLevel::Info, std::string(c.logPrefix) + "0.500 avgFrameTime=62.50"),
                  1)
            << c.eventName;
        nlohmann::json e = Last(c.eventName);
        ASSERT_TRUE(e.is_object()) << c.eventName;
        const nlohmann::json& p = e["parameters"];
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0]["name"], "level_time");
        EXPECT_EQ(p[0]["value"], 0.5);
        EXPECT_EQ(p[1]["name"], "avg_frame_time");
        EXPECT_EQ(p[1]["value"], 0.0625);
        EXPECT_EQ(p[2]["name"], "total_play_time");
        EXPECT_EQ(p[2]["value"].get<double>(), service->saveData()->totalPlayTime);

        // The same call without the event must leave the count at one. Level time and frames stay
        // as they were, so the next case can expect the same numbers.
        run(c.eventName, false);
        EXPECT_EQ(AnalyticsRecords(c.eventName).size(), 1u) << "no event without sendEvent";
        EXPECT_EQ(service->LevelTime(), 0.5f);
        EXPECT_EQ(service->LevelFrames(), 8);
    }
    EXPECT_EQ(StoredOnDisk(), storedBefore);
}

// No time over no frames is 0/0, so the average is NaN. The log line and the event with its three
// parameters must come all the same.
TEST_F(LevelEvents, AnEndBeforeAnyFrameIsStillReported) {
    service->OnLevelEnd(true);
    EXPECT_EQ(LogCount(LogLevel::Info, "LevelEnd: t=0.000 avgFrameTime=NaN"), 1);
    nlohmann::json e = Last("level_end");
    ASSERT_TRUE(e.is_object());
    EXPECT_EQ(e["parameters"].size(), 3u);
}

// Four frames add 1 s to the stored 100 s, and the frames spent settling add some more, hence at
// least 101. The event, the live record and the file must then agree exactly.
TEST_F(LevelEvents, LevelStartReportsThePlayTimeAndSaves) {
    Frames(4, 0.25);
    service->OnLevelStart(true);
    nlohmann::json e = Last("level_start");
    ASSERT_TRUE(e.is_object());
    ASSERT_EQ(e["parameters"].size(), 1u);
    EXPECT_EQ(e["parameters"][0]["name"], "total_play_time");
    EXPECT_EQ(e["parameters"][0]["type"], "double");
    double played = service->saveData()->totalPlayTime;
    EXPECT_GE(played, 101.0);
    EXPECT_EQ(e["parameters"][0]["value"].get<double>(), played);
    EXPECT_EQ(StoredOnDisk()["totalPlayTime"].get<double>(), played);
}

// ---- pacing ----

class Pacing : public HubFixture {
protected:
    // The stored record has no play time, which keeps the total far below the 1200 s of the review
    // request. Waiting for the ad takes frames, so the timer is reset last and each test starts
    // near zero.
    void SetUp() override {
        HubFixture::SetUp();
        StoreRecord(R"({"testGroupAssigned":true})");
        StartAndSettle();
        ASSERT_TRUE(RunUntil([&] { return Ads().InterstitialReady(); }, 10));
        service->ResetInterstitialTimer();
    }
    /// Runs the routine to its end.
    void Attempt(float interval) {
        // RunUntil checks before its first frame, so a routine that ends at once costs no game
        // time and leaves the timer as it was. The limit of 20 s leaves room for an ad that takes
        // 2 s to close.
        wm::RoutineHandle h = service->StartRoutine(service->CoTryShowInterstitial(interval));
        RunUntil([&] { return !scene->IsRoutineRunning(h.id); }, 20, 0.25);
        ASSERT_FALSE(scene->IsRoutineRunning(h.id));
    }
    // Counts the show calls of the whole journal, so tests compare it with totals and not with
    // what the last attempt added.
    size_t Shows() { return wm::testing::Records("ads", "call", "show").size(); }
};

TEST_F(Pacing, NoInterstitialAt29SecondsOneAt30) {
    // Voices keep their time without an output, as in the program's headless runs.
    wm::AudioDeviceSettings audio;
    audio.headless = true;
    (void)wm::AudioDevice::Open(audio);
    // A destructor closes the device even when a failed ASSERT leaves the test early.
    struct CloseAudio {
        ~CloseAudio() { wm::AudioDevice::Close(); }
    } closeAudio;
    Drumo::SoundManager& sound = *service->soundManager;
    // Looped, so that the sound cannot run out by itself and its end can be put down to the ad.
    int channel = sound.PlaySe("clap", 0, /*loop*/ true);
    ASSERT_NE(channel, Drumo::SoundManager::NoChannel);
    auto looping = [&] { return sound.seChannels()[size_t(channel)].Playing(); };
    // The clip loads on a worker thread, on the wall clock; frames of no time take it.
    for (int i = 0; i < 100000 && !looping(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scene->Frame(0);
    }
    // Also catches a wait above that ran out. It may run frames with time in them, which is why
    // the timer is reset again afterwards.
    ASSERT_TRUE(RunUntil(looping, 1));
    service->ResetInterstitialTimer();

    Frames(116, 0.25);  // 29 s, exactly in float
    ASSERT_EQ(service->InterstitialTimer(), 29.0f);
    Attempt(30);
    EXPECT_FALSE(service->LastInterstitialShown());
    EXPECT_EQ(Shows(), 0u);
    EXPECT_EQ(service->InterstitialTimer(), 29.0f) << "an attempt takes no time";
    EXPECT_TRUE(looping()) << "the sounds go on";

    Frames(4, 0.25);
    // The limit itself counts as due: exactly 30 shows an ad, where 29 did not.
    ASSERT_EQ(service->InterstitialTimer(), 30.0f);
    Attempt(30);
    EXPECT_TRUE(service->LastInterstitialShown());
    EXPECT_EQ(Shows(), 1u);
    // Not compared with zero, because the routine may need another frame of 0.25 s after the
    // reset.
    EXPECT_LT(service->InterstitialTimer(), 0.5f) << "reset when the ad closed";
    EXPECT_FALSE(sound.seChannels()[size_t(channel)].Busy()) << "the sounds stopped for the ad";
}

TEST_F(Pacing, TheNoConnectionWindowShowsAfterItsToleranceAndHoldsTheAdUntilTheNetworkIsBack) {
    ServicesSettings offline = settings;
    offline.offline = true;
    // Swaps the reachability service alone, so the ad already loaded stays available through the
    // outage.
    auto network = [](const ServicesSettings& s) {
        wm::Sdk::Install(std::unique_ptr<wm::IReachability>(new wm::LocalReachability(s)));
    };
    wm::Canvas* canvas = service->canvas.Get();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(service->noConnectionWindow(), nullptr) << "the game makes none";

    service->InitNoConnectionWindow(3);
    NoConnectionWindow* window = service->noConnectionWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->transform().parent(), service->canvasTransform.Get());
    network(offline);
    // With a tolerance of 3 s, 11 frames stay below it at 2.75 s, and the two that follow pass it
    // at 3.25 s.
    Frames(11, 0.25);  // 2.75 s without network
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(canvas->enabled());
    Frames(2, 0.25);
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(canvas->enabled()) << "the window is on the services' canvas";

    // An interval of 0 is due at once, which leaves the missing network as the thing that holds
    // the routine back for the next 5 s.
    wm::RoutineHandle h = service->StartRoutine(service->CoTryShowInterstitial(0));
    Frames(20, 0.25);
    EXPECT_TRUE(scene->IsRoutineRunning(h.id)) << "the interstitial waits for the network";
    EXPECT_EQ(Shows(), 0u);
    network(settings);
    Frames(1, 0.25);
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(Shows(), 1u) << "the ad loaded before the network went is shown now";
    EXPECT_TRUE(RunUntil([&] { return !scene->IsRoutineRunning(h.id); }, 5, 0.25));
    EXPECT_TRUE(service->LastInterstitialShown());
    EXPECT_FALSE(canvas->enabled());
}

// Relaunched because the no-fill setting has to be in place when the SDKs are made. The 124 frames
// give 31 s, so the interval is over and the missing ad alone prevents a show.
TEST_F(Pacing, AnAttemptWithoutAReadyAdKeepsTheTimerRunning) {
    ServicesSettings s = settings;
    s.noFill = true;
    Relaunch(s);
    StartAndSettle();
    Frames(124, 0.25);
    ASSERT_FALSE(Ads().InterstitialReady());
    float due = service->InterstitialTimer();
    ASSERT_GE(due, 30.0f);
    Attempt(30);
    EXPECT_FALSE(service->LastInterstitialShown());
    EXPECT_EQ(AnalyticsRecords("zu_interstitial_not_ready").size(), 1u);
    EXPECT_EQ(service->InterstitialTimer(), due);
    // One frame later the attempt reports again. Had the failure reset the timer, this call would
    // fall short of the interval and send nothing.
    scene->Frame(0.25);
    Attempt(30);
    EXPECT_EQ(AnalyticsRecords("zu_interstitial_not_ready").size(), 2u) << "tried again at once";
}

// Setting 1200 s and running 120 frames of 0.25 s gives the 1230 in the log line. The review uses
// up this attempt without touching the ad timer, so the next attempt is still due and shows an ad.
TEST_F(Pacing, TheReviewRequestReplacesOneInterstitial) {
    Live().totalPlayTime = 1200;
    Frames(120, 0.25);
    ASSERT_GE(service->InterstitialTimer(), 30.0f);
    float due = service->InterstitialTimer();
    Attempt(30);
    EXPECT_FALSE(service->LastInterstitialShown());
    EXPECT_EQ(Shows(), 0u);
    EXPECT_GE(service->InterstitialTimer(), due) << "the timer is not reset by the review";
    EXPECT_EQ(LogCount(LogLevel::Info, "StoreReview: 1230 >= 1200"), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, "CoAndroidReview: RequestReviewFlow()"), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, "CoAndroidReview: LauncheReviewFlow()"), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, "CoAndroidReview end : NoError"), 1);
    EXPECT_EQ(wm::testing::Records("review", "call", "request_review_flow").size(), 1u);
    EXPECT_EQ(wm::testing::Records("review", "call", "launch_review_flow").size(), 1u);
    EXPECT_EQ(AnalyticsRecords("zu_store_review").size(), 1u);
    EXPECT_TRUE(AnalyticsRecords("zu_store_review")[0]["parameters"].empty());
    // Read from the file, because the flag has to outlast the process for the request to remain a
    // single one.
    EXPECT_EQ(StoredOnDisk()["reviewRequested"], true);

    Attempt(30);
    EXPECT_TRUE(service->LastInterstitialShown()) << "the next call shows one";
    EXPECT_EQ(Shows(), 1u);
    EXPECT_EQ(AnalyticsRecords("zu_store_review").size(), 1u);
}

// The request fails before the launch step, so no launch line appears. The flag is still saved and
// the event still sent, which means a failure is not tried again later.
TEST_F(Pacing, AFailedReviewRequestStillCountsAsRequested) {
    ServicesSettings s = settings;
    s.reviewRequestFails = true;
    Relaunch(s);
    StartAndSettle();
    Live().totalPlayTime = 1300;
    Attempt(30);
    EXPECT_EQ(LogCount(LogLevel::Error, "RequestReviewFlow Error: "), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, "CoAndroidReview: LauncheReviewFlow()"), 0);
    EXPECT_EQ(StoredOnDisk()["reviewRequested"], true);
    EXPECT_EQ(AnalyticsRecords("zu_store_review").size(), 1u);
}

TEST_F(Pacing, TheReviewRoutineLogsALaunchFailure) {
    ServicesSettings s = settings;
    s.reviewLaunchFails = true;
    Relaunch(s);
    StartAndSettle();
    // Runs the review routine directly, without the play time condition of an interstitial
    // attempt. The closing line must come even after the launch error.
    wm::RoutineHandle h = service->StartRoutine(service->CoInAppReview());
    RunUntil([&] { return !scene->IsRoutineRunning(h.id); }, 5);
    EXPECT_EQ(LogCount(LogLevel::Error, "LaunchReviewFlow Error: "), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, "CoAndroidReview end : "), 1);
}

// Rewarded ads wait for a request, whereas the interstitial of the setup loads by itself.
// LoadRewarded just sets the timer to load now, and the loading happens in the frames that follow.
TEST_F(Pacing, RewardedAdsLoadOnRequestAndShow) {
    EXPECT_TRUE(AdService::TimerIdle(Ads().RewardedLoadTimer()));
    service->LoadRewarded();
    EXPECT_EQ(Ads().RewardedLoadTimer(), AdService::kTimerLoadNow);
    ASSERT_TRUE(RunUntil([&] { return service->RewardedReady(); }, 10));
    service->LoadRewarded();
    EXPECT_TRUE(service->RewardedReady()) << "a ready ad stays";
    wm::RoutineHandle h = service->StartRoutine(service->CoShowRewarded());
    // The result is read once the routine has ended, and 10 s is ample for an ad that closes after
    // 2 s.
    RunUntil([&] { return !scene->IsRoutineRunning(h.id); }, 10, 0.25);
    EXPECT_TRUE(service->LastRewardedReceived());
}

}  // namespace
}  // namespace Drumo::HyperCasual::testing
