/*
 * Runs AdService against a simulated ad SDK in frames of fixed length and judges it by the SDK's
 * call records, the analytics events and the log. Apart from the template test at the end, each
 * test calls Make to build the scene, then Start to run the start-up routine, and only then loads
 * or shows ads. Keys and the analytics object are taken over by Start, so changes to them come
 * before it. Frames moves the load timers and callbacks on, while a show routine already takes its
 * first step inside the call that starts it.
 */
#include "framework/services/ad_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/template.h"
#include "engine/platform/sdk.h"
#include "engine/render/register.h"
#include "engine/ui/button.h"
#include "engine/ui/register.h"
#include "framework/services/ad_keys.h"
#include "tests/framework/services/services_fixture.h"

namespace Drumo::HyperCasual {
namespace {

using testing::ServicesFixture;
using wm::testing::Records;
using Strings = std::vector<std::string>;

// A power of two, so that timers and clocks add up exactly.
constexpr double kDt = 0.125;

// Keys that a test can change through the fields. By default there is no banner unit, so a test
// that wants a banner sets one before Start.
struct TestAdKeys : Drumo::AdKeys {
    std::optional<std::string> sdk = "sdk-key-0123";
    std::optional<std::string> interstitial = "inter-unit";
    std::optional<std::string> rewarded = "rewarded-unit";
    std::optional<std::string> banner;
    std::optional<std::string> MaxSdkKey() const override { return sdk; }
    std::optional<std::string> MaxInterstitialAdUnitId() const override { return interstitial; }
    std::optional<std::string> MaxRewardedAdUnitId() const override { return rewarded; }
    std::optional<std::string> MaxBannerAdUnitId() const override { return banner; }
};

/// The analytics SDK's end of the queue: ready at once, keeps what it is sent.
struct RecordingFirebase : IFirebaseWrapper {
    // Never initialising and always ready, so that events do not wait in the queue and Events can
    // collect them at any moment.
    bool Initializing() const override { return false; }
    bool Ready() const override { return true; }
    void SendEvent(const Analytics::Event& e) override { events.push_back(e); }
    void SendUserProperty(const Analytics::UserProperty&) override {}
    std::vector<Analytics::Event> events;
};

/// Stands in for SystemService's per-frame step.
class AdDriver final : public wm::Component {
public:
    // Set by Make straight after the component is added, before the first frame calls Update.
    // Driver and service sit on the same object, so destroying it ends the updates as well.
    AdService* ads = nullptr;
    void Update() override { ads->ManualUpdate(); }
};

class AdServiceTest : public ServicesFixture {
public:  // the tables' cases reach in too
    // Also called by hand inside tests that loop over cases, together with TearDown, to give each
    // case a fresh scene. It must therefore reset whatever a case leaves behind. The keys are not
    // renewed here, so a case that changes them sets them again.
    void SetUp() override {
        ServicesFixture::SetUp();
        firebase = std::make_shared<RecordingFirebase>();
        // Without an attribution wrapper by default; the test of the tracking status puts in an
        // object that has one.
        analytics = std::make_unique<Analytics>(nullptr);
        analytics->SetFirebase(firebase);
        logs.clear();
        failures.clear();
        // Records each load failure with the time of its frame, from which the tests measure the
        // retry intervals. The listener captures this, so TearDown must remove it before the
        // fixture goes.
        failLogId =
            wm::Log::AddListener([this](wm::LogLevel, std::string_view m, std::string_view) {
                if (m.find("Load Failed: ") != std::string_view::npos)
                    failures.push_back({wm::Time::unscaledTimeAsDouble, std::string(m)});
            });
    }
    void TearDown() override {
        wm::Log::RemoveListener(failLogId);
        ServicesFixture::TearDown();
    }

    /// The stand-ins with `s`, a scene with the SDK pump, the service and its emergency button.
    void Make(wm::ServicesSettings s = {}, float fillSeconds = 0.5f) {
        // Overrides the start-up and fill times in the caller's settings. Both defaults are whole
        // numbers of frames, 2 and 4, so expected times can be compared exactly.
        s.adInitSeconds = 0.25f;
        s.adFillSeconds = fillSeconds;
        // The settings are in force before the pump and the service are created, so both meet the
        // configured SDK.
        Configure(s);
        scene->GetSubsystem<wm::SdkPump>();
        wm::GameObject* go = scene->CreateGameObject("AdService");
        ads = go->AddComponent<AdService>();
        button = scene->CreateGameObject("EmergencyNextButton")->AddComponent<wm::Button>();
        ads->emergencyNextButton = button;
        go->AddComponent<AdDriver>()->ads = ads;
    }
    // Allows five seconds, 40 frames, for the service to become ready. The SDK needs just 0.25 s
    // of that, so running out means that start-up hangs.
    void Start() {
        ads->StartRoutine(ads->CoStart(nullptr, analytics.get(), keys));
        ASSERT_TRUE(RunUntil([&] { return ads->Ready(); }, 5));
    }
    void Frames(double seconds) { scene->Run(seconds, kDt); }
    // Tests the condition before each frame and once more after the last, so a condition that
    // already holds costs no frame. A limit of 1 s means at most 8 frames and 9 checks.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
        for (double t = 0; t < maxSeconds; t += kDt) {
            if (done()) return true;
            scene->Frame(kDt);
        }
        return done();
    }
    // The routine runs up to its first wait inside this call. A show that is refused has therefore
    // ended by the time the handle is returned, and Running gives false without a frame in
    // between.
    wm::RoutineHandle Show(const std::string& placement = "") {
        return ads->StartRoutine(ads->CoShowInterstitial(placement));
    }
    bool Running(wm::RoutineHandle h) const { return scene->IsRoutineRunning(h.id); }

    /// Load requests of "interstitial" or "rewarded" ads.
    std::vector<double> LoadTimes(const std::string& format) {
        // Gives the time of each request that reached the SDK. Attempts refused inside the service
        // leave no entry, which is how the offline test tells them apart.
        std::vector<double> out;
        for (auto& j : Records("ads", "call", "load"))
            if (j["format"] == format) out.push_back(j["time"]);
        return out;
    }
    size_t Calls(const std::string& call) { return Records("ads", "call", call).size(); }
    /// Names of the analytics events sent so far, with the "placement" value where there is one.
    Strings Events() {
        // Sends what is still queued first; otherwise events raised since the last send would be
        // missing. The list is never cleared within a test, so it holds everything since SetUp.
        analytics->TrySend();
        Strings out;
        for (auto& e : firebase->events) {
            // Joins the name and the telling parameter into one text, such as
            // zu_revenue:interstitial, so that a test can compare plain strings. Other parameters
            // are left out.
            std::string text = e.CustomName.value_or("?");
            for (auto& p : e.Parameters)
                if (p.CustomName == "placement" || p.CustomName == "arg")
                    text += ":" + p.StringValue;
            out.push_back(text);
        }
        return out;
    }
    // Matches the whole text, so an event that carries a placement must be asked for with it.
    size_t Count(const std::string& event) {
        Strings all = Events();
        return size_t(std::count(all.begin(), all.end(), event));
    }
    wm::IAdNetwork& Sdk() { return wm::Sdk::Ads(); }

    // Shared with the service through CoStart, so the test and the service look at the same
    // object.
    std::shared_ptr<TestAdKeys> keys = std::make_shared<TestAdKeys>();
    std::shared_ptr<RecordingFirebase> firebase;
    std::unique_ptr<Analytics> analytics;
    // The service and the button belong to the scene; these pointers are good until the scene or
    // the object is destroyed.
    AdService* ads = nullptr;
    wm::Button* button = nullptr;
    struct Failure {
        double time;
        std::string text;
    };
    std::vector<Failure> failures;
    int failLogId = 0;
};

// ---- start-up ----

TEST_F(AdServiceTest, StartInitialisesTheSdkAndLoadsTheFirstInterstitialAtOnce) {
    // Start-up requests an interstitial by itself, so its timer is no longer idle, while the
    // rewarded one stays idle until LoadRewarded is called. No tracking status is asked for, since
    // the analytics object here has no attribution wrapper.
    Make();
    Start();
    EXPECT_EQ(Calls("set_sdk_key"), 1u);
    EXPECT_FALSE(AdService::TimerIdle(ads->InterstitialLoadTimer()));
    EXPECT_TRUE(AdService::TimerIdle(ads->RewardedLoadTimer()));
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    EXPECT_EQ(LoadTimes("interstitial").size(), 1u);
    EXPECT_TRUE(LoadTimes("rewarded").empty());  // until LoadRewarded
    EXPECT_FALSE(button->gameObject().activeSelf());
    EXPECT_FALSE(ads->IsInChina());
    EXPECT_EQ(Records("attribution", "call", "check_for_new_att_status").size(), 0u);
}

// None and empty are handled alike: the service becomes ready, but the SDK is not touched. A show
// then ends in its first step and reports that no ad was ready, and Playing stays false, so the
// game is not left waiting.
TEST_F(AdServiceTest, MissingSdkKeyLeavesTheServiceRunningWithoutAds) {
    for (std::optional<std::string> key :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(key ? "empty" : "none");
        // Ends the fixture of the round before and opens a new one. The framework's own calls
        // supply the first SetUp and the last TearDown, so the pairs stay balanced.
        TearDown();
        SetUp();
        keys->sdk = key;
        Make();
        Start();
        EXPECT_TRUE(Logged(wm::LogLevel::Error, "No MaxSDK Key. Inialization Skipped."));
        Frames(10);
        EXPECT_EQ(Calls("set_sdk_key") + Calls("initialize") + Calls("create_banner"), 0u);
        EXPECT_TRUE(LoadTimes("interstitial").empty());
        ads->LoadRewarded();
        Frames(5);
        EXPECT_TRUE(LoadTimes("rewarded").empty());  // no callbacks, so no loads at all
        wm::RoutineHandle h = Show();
        EXPECT_FALSE(Running(h));
        EXPECT_EQ(Events(), Strings{"zu_interstitial_not_ready"});
        EXPECT_FALSE(ads->Playing());
    }
}

// The codes are accepted in both lengths and as the full name, in more than one letter case. A
// blank code counts as outside China.
TEST_F(AdServiceTest, CountryCodeDecidesChina) {
    struct Case {
        const char* code;
        bool china;
    } cases[] = {{"cn", true}, {"CHN", true}, {"China", true}, {"US", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        wm::ServicesSettings s;
        s.countryCode = c.code;
        Make(s);
        Start();
        EXPECT_EQ(ads->IsInChina(), c.china);
    }
}

TEST_F(AdServiceTest, StartAsksTheAttributionWrapperForTheTrackingStatus) {
    Make();
    // Replaced between Make and Start: the service gets the raw pointer in Start, so exchanging
    // the object later would leave it with a dangling one. The new object has no Firebase wrapper
    // yet and is given the same recorder.
    analytics = std::make_unique<Analytics>(MakeAdjust());
    analytics->SetFirebase(firebase);
    Start();
    EXPECT_EQ(Records("attribution", "call", "check_for_new_att_status").size(), 1u);
}

// One unit is empty and the other none, and both turn their format off. Loads are not attempted
// and shows end at once.
TEST_F(AdServiceTest, MissingUnitsSwitchTheirFormatOff) {
    keys->interstitial = "";
    keys->rewarded.reset();
    Make();
    Start();
    ads->LoadRewarded();
    Frames(5);
    EXPECT_TRUE(LoadTimes("interstitial").empty());
    EXPECT_TRUE(LoadTimes("rewarded").empty());
    EXPECT_FALSE(Running(Show()));
    EXPECT_FALSE(Running(ads->StartRoutine(ads->CoShowRewarded())));
    EXPECT_TRUE(Events().empty());  // not "not ready": there is no interstitial at all
}

// ---- load retries ----

TEST_F(AdServiceTest, OfflineEveryLoadFailsAtOnceAndIsRetriedEveryTwoSeconds) {
    wm::ServicesSettings s;
    s.offline = true;
    Make(s);
    Start();
    Frames(9);
    EXPECT_TRUE(LoadTimes("interstitial").empty());  // the SDK is never asked
    ASSERT_GE(failures.size(), 4u);
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i].text, "Interstitial Load Failed: 1 t=2");
        if (i > 0) {
            EXPECT_DOUBLE_EQ(failures[i].time - failures[i - 1].time, 2.0);
        }
    }
}

// The delay is 2 to the power of the failure count, with the count capped at 6 for this purpose:
// 2, 4, 8, 16, 32, 64 and 64 again. The seven delays add up to 190 s, to which the fill times are
// added, so 200 s are enough for the eighth request.
TEST_F(AdServiceTest, FailedLoadsWaitTwiceAsLongEachTimeUpToSixtyFourSeconds) {
    wm::ServicesSettings s;
    s.loadFailures = true;
    Make(s);
    Start();
    Frames(200);
    ASSERT_GE(failures.size(), 7u);
    Strings texts;
    for (size_t i = 0; i < 7; ++i) texts.push_back(failures[i].text);
    EXPECT_EQ(texts,
              (Strings{"Interstitial Load Failed: 1 t=2", "Interstitial Load Failed: 2 t=4",
                       "Interstitial Load Failed: 3 t=8", "Interstitial Load Failed: 4 t=16",
                       "Interstitial Load Failed: 5 t=32", "Interstitial Load Failed: 6 t=64",
                       "Interstitial Load Failed: 7 t=64"}));
    // From one load request to the next: the fill time, then the delay, whose countdown begins in
    // the frame the failure arrives.
    std::vector<double> loads = LoadTimes("interstitial");
    ASSERT_GE(loads.size(), 8u);
    const double delays[] = {2, 4, 8, 16, 32, 64, 64};
    // For the first pair this is 0.5 + 2 - 0.125 = 2.375 s. Each term is a multiple of 1/8, so the
    // sums are exact and need no tolerance.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(loads[i + 1] - loads[i], 0.5 + delays[i] - kDt) << "after failure " << i;
}

// Two failures bring the count to 2 and the delay to 4 s. The ad that becomes ready sets the count
// back to 0, so the next failure starts again with 1 and 2 s rather than 3 and 8 s.
TEST_F(AdServiceTest, AReadyAnswerResetsTheFailureCount) {
    Make();
    Start();
    // Waits until the request is out, so that the simulated SDK has a load under way that can
    // still succeed after the failures raised by hand.
    ASSERT_TRUE(RunUntil([&] { return LoadTimes("interstitial").size() == 1; }, 2));
    // The SDK reports two failures; the stand-in's own load still comes good meanwhile.
    Sdk().interstitial.loadFailed.Invoke("inter-unit", {wm::kAdErrorNoFill, "No fill"});
    Sdk().interstitial.loadFailed.Invoke("inter-unit", {wm::kAdErrorNoFill, "No fill"});
    EXPECT_EQ(ads->InterstitialLoadFailCount(), 2);
    EXPECT_FLOAT_EQ(ads->InterstitialLoadTimer(), 4);
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 6));
    EXPECT_EQ(ads->InterstitialLoadFailCount(), 0);
    Sdk().interstitial.loadFailed.Invoke("inter-unit", {wm::kAdErrorNoFill, "No fill"});
    EXPECT_EQ(failures.back().text, "Interstitial Load Failed: 1 t=2");
}

TEST_F(AdServiceTest, RewardedLoadsAreLoggedAndRetriedLikeInterstitials) {
    wm::ServicesSettings s;
    s.loadFailures = true;
    Make(s);
    Start();
    ads->LoadRewarded();
    // LoadRewarded only marks the load as wanted; the request goes out with the next update, hence
    // one frame.
    Frames(kDt);
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "LoadRewarded"));
    EXPECT_EQ(LoadTimes("rewarded").size(), 1u);
    ads->LoadRewarded();  // outstanding: nothing
    EXPECT_TRUE(AdService::TimerOutstanding(ads->RewardedLoadTimer()));
    // The fill fails after 0.5 s and the retry waits 2 s more, so after this second there is still
    // one request.
    Frames(1);
    EXPECT_EQ(LoadTimes("rewarded").size(), 1u);
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "Rewarded Load Failed: 1 t=2"));
}

// ---- the rewarded ad holds back the interstitial ----

TEST_F(AdServiceTest, InterstitialCountdownWaitsForTheRewardedAd) {
    struct Case {
        const char* name;
        std::function<void(AdServiceTest&)> rewarded;
        float interstitialAfterOneSecond;
    } cases[] = {
        {"idle", [](AdServiceTest&) {}, 1.0f},
        {"waiting after a failure",
         [](AdServiceTest& t) {
             t.Sdk().rewarded.loadFailed.Invoke("rewarded-unit", {wm::kAdErrorNoFill, "No fill"});
         },
         2.0f},
        {"loading", [](AdServiceTest& t) { t.ads->LoadRewarded(); }, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A fill time of 3 s keeps the rewarded load out for the whole second below.
        Make({}, 3);
        Start();
        ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 6));
        // A failure raised by hand starts the 2 s delay in a known frame, with no real
        // interstitial load under way.
        Sdk().interstitial.loadFailed.Invoke("inter-unit", {wm::kAdErrorNoFill, "No fill"});
        ASSERT_FLOAT_EQ(ads->InterstitialLoadTimer(), 2);
        // Applied after the interstitial's timer is set and before time moves on, so the hold
        // covers the whole second.
        c.rewarded(*this);
        Frames(1);
        EXPECT_FLOAT_EQ(ads->InterstitialLoadTimer(), c.interstitialAfterOneSecond);
    }
}

// ---- showing ----

TEST_F(AdServiceTest, InterstitialIsShownUntilClosedAndThenReloaded) {
    wm::ServicesSettings s;
    s.adCloseSeconds = 1;
    Make(s);
    Start();
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    wm::RoutineHandle h = Show("level_end");
    EXPECT_TRUE(ads->Playing());
    EXPECT_FALSE(ads->LastAdShown());
    auto shows = Records("ads", "call", "show");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]["placement"], "level_end");
    ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 3));
    EXPECT_FALSE(ads->Playing());
    EXPECT_TRUE(ads->LastAdShown());
    EXPECT_EQ(Events(), Strings{"zu_revenue:interstitial"});
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    EXPECT_EQ(LoadTimes("interstitial").size(), 2u);
}

// The first ad leaves LastAdShown true. The second show fails because the reload still needs its
// fill time, and it must clear that result; otherwise a caller would take the old success for the
// new one.
TEST_F(AdServiceTest, NotReadyInterstitialIsReportedAndClearsTheLastResult) {
    wm::ServicesSettings s;
    s.adCloseSeconds = 0.5f;
    Make(s);
    Start();
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    wm::RoutineHandle h = Show();
    ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 3));
    ASSERT_TRUE(ads->LastAdShown());
    h = Show();  // the next one is not loaded yet
    EXPECT_FALSE(Running(h));
    EXPECT_FALSE(ads->LastAdShown());
    EXPECT_FALSE(ads->Playing());
    EXPECT_EQ(Count("zu_interstitial_not_ready"), 1u);
}

// The refused show must leave the running ad's state alone: the loaded interstitial is kept, no
// second show reaches the SDK and no event is sent. The rewarded routine still ends with its own
// result and its reward.
TEST_F(AdServiceTest, ShowingWhileAnotherAdPlaysEndsAtOnceAndChangesNothing) {
    wm::ServicesSettings s;
    s.adCloseSeconds = 3;
    Make(s);
    Start();
    ads->LoadRewarded();
    // Both ads must be loaded first, so that the refusal below can come just from the ad that is
    // playing and not from a missing interstitial.
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady() && ads->RewardedReady(); }, 5));
    wm::RoutineHandle rewarded = ads->StartRoutine(ads->CoShowRewarded());
    Frames(2);  // watched long enough for the reward, still playing
    ASSERT_TRUE(ads->Playing());

    wm::RoutineHandle h = Show();
    EXPECT_FALSE(Running(h));
    EXPECT_TRUE(ads->Playing());
    EXPECT_FALSE(ads->LastAdShown());
    EXPECT_TRUE(ads->InterstitialReady());
    EXPECT_EQ(Calls("show"), 1u);
    EXPECT_EQ(Count("zu_interstitial_not_ready"), 0u);

    ASSERT_TRUE(RunUntil([&] { return !Running(rewarded); }, 3));
    EXPECT_TRUE(ads->LastAdShown());
    EXPECT_TRUE(ads->LastRewardedReceived());
}

// The reward is due after 1 s. An ad closed at 0.5 s earns nothing and is loaded again by itself,
// giving two requests. One closed at 1.5 s earns it, and the next load waits for LoadRewarded.
TEST_F(AdServiceTest, RewardedAdReloadsAtOnceOnlyWithoutTheReward) {
    struct Case {
        float closeSeconds;
        bool reward;
    } cases[] = {{0.5f, false}, {1.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeSeconds);
        TearDown();
        SetUp();
        wm::ServicesSettings s;
        s.adCloseSeconds = c.closeSeconds;
        s.rewardSeconds = 1;
        Make(s);
        Start();
        ads->LoadRewarded();
        ASSERT_TRUE(RunUntil([&] { return ads->RewardedReady(); }, 3));
        ads->LoadRewarded();  // ready: nothing
        EXPECT_TRUE(ads->RewardedReady());
        wm::RoutineHandle h = ads->StartRoutine(ads->CoShowRewarded());
        ASSERT_TRUE(ads->Playing());
        ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 3));
        EXPECT_TRUE(ads->LastAdShown());
        EXPECT_EQ(ads->LastRewardedReceived(), c.reward);
        EXPECT_EQ(Records("ads", "call", "show")[0]["placement"], "");
        // Long enough for a reload to be requested and filled, so a single request here means that
        // none was wanted.
        Frames(5);
        EXPECT_EQ(LoadTimes("rewarded").size(), c.reward ? 1u : 2u);
        if (c.reward) {
            EXPECT_TRUE(AdService::TimerIdle(ads->RewardedLoadTimer()));
            ads->LoadRewarded();
            Frames(kDt);
            EXPECT_EQ(LoadTimes("rewarded").size(), 2u);
        }
        EXPECT_EQ(Count("zu_revenue:rewarded"), 1u);
    }
}

// A failed display must end the routine, or the caller would wait for a close that never comes.
// LastAdShown stays false, both formats send an error event, and both are loaded again.
TEST_F(AdServiceTest, DisplayFailureIsAnErrorEventAndTheAdIsReloaded) {
    wm::ServicesSettings s;
    s.displayFailures = true;
    Make(s);
    Start();
    ads->LoadRewarded();
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady() && ads->RewardedReady(); }, 5));
    wm::RoutineHandle h = Show();
    ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 1));
    EXPECT_FALSE(ads->LastAdShown());
    h = ads->StartRoutine(ads->CoShowRewarded());
    ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 1));
    EXPECT_FALSE(ads->Playing());
    EXPECT_FALSE(ads->LastAdShown());
    EXPECT_EQ(Events(), (Strings{"zu_error:AddService.InterstitialDisplayFailed",
                                 "zu_error:AddService.RewardedDisplayFailed"}));
    Frames(1);
    EXPECT_EQ(LoadTimes("interstitial").size(), 2u);
    EXPECT_EQ(LoadTimes("rewarded").size(), 2u);  // no reward: another one is wanted
}

// The first ad is pressed twice and the second once: three callbacks from the SDK but two reports.
// Showing the next ad allows one report again.
TEST_F(AdServiceTest, OneClickReportPerFullScreenAd) {
    wm::ServicesSettings s;
    s.adCloseSeconds = 1;
    Make(s);
    Start();
    auto clickAd = [] { wm::Sdk::LocalAds()->Press(540, 960, 1080, 1920); };
    for (int ad = 0; ad < 2; ++ad) {
        ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
        wm::RoutineHandle h = Show();
        // Moves into the 1 s life of the ad, so that the presses land while it is on the screen.
        Frames(0.25);
        clickAd();
        if (ad == 0) clickAd();
        ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 3));
    }
    EXPECT_EQ(Records("ads", "callback", "clicked").size(), 3u);
    EXPECT_EQ(Count("zu_ad_click:interstitial"), 2u);
}

// ---- emergency button ----

TEST_F(AdServiceTest, EmergencyButtonLeavesAnAdThatNeverCloses) {
    wm::ServicesSettings s;
    s.adNeverCloses = true;
    s.adCloseSeconds = 1;
    Make(s);
    Start();
    // At 0.125 s a step the button is due at step 40. After the first step in Show and 38 frames
    // the clock is at 4.875 s, and one more frame brings it to 5.
    ads->emergencyNextButtonWaitTime = 5;
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    wm::RoutineHandle h = Show();
    // The routine's clock takes the frame time at every step, the first one included (it runs
    // inside the call above, with the last frame's time): 5 s after 39 more frames.
    Frames(38 * kDt);
    EXPECT_FALSE(ads->AnyVisible());
    Frames(kDt);
    EXPECT_TRUE(ads->AnyVisible());
    EXPECT_TRUE(button->gameObject().activeSelf());
    Frames(3);  // the ad has left the screen, but no end was ever reported
    ASSERT_TRUE(ads->Playing());
    ASSERT_TRUE(Running(h));

    // The press itself ends the ad: Playing drops and the button hides within the call, and the ad
    // counts as shown. The routine sees this at its next step, so it is still running until one
    // more frame has passed.
    button->Press();
    EXPECT_FALSE(ads->Playing());
    EXPECT_TRUE(ads->LastAdShown());
    EXPECT_FALSE(ads->AnyVisible());
    Frames(kDt);
    EXPECT_FALSE(Running(h));
    EXPECT_FALSE(ads->AnyVisible());
}

TEST_F(AdServiceTest, EmergencyButtonStaysHiddenForAdsThatCloseInTime) {
    wm::ServicesSettings s;
    s.adCloseSeconds = 4;
    Make(s);
    Start();
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    wm::RoutineHandle h = Show();
    bool everVisible = false;
    // The condition also records whether the button is visible. It is evaluated around each frame,
    // so even a single frame with the button on the screen would be caught.
    ASSERT_TRUE(RunUntil(
        [&] {
            everVisible |= ads->AnyVisible();
            return !Running(h);
        },
        6));
    EXPECT_FALSE(everVisible);
}

// ---- banner and debuggers ----

TEST_F(AdServiceTest, BannerAtTheBottomShownOnceLoadedAndHiddenOnRequest) {
    keys->banner = "banner-unit";
    Make();
    Start();
    auto created = Records("ads", "call", "create_banner");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["position"], "bottom_center");
    auto color = Records("ads", "call", "set_banner_background_color");
    ASSERT_EQ(color.size(), 1u);
    EXPECT_EQ(color[0]["color"], (nlohmann::json{0.75, 0.75, 0.75, 0.75}));
    Frames(2);
    EXPECT_EQ(Calls("show_banner"), 1u);
    EXPECT_EQ(Events(), Strings{"zu_revenue:banner"});

    // A click per impression: the second press on the same one is not reported.
    wm::Sdk::LocalAds()->Press(540, 1900, 1080, 1920);
    wm::Sdk::LocalAds()->Press(540, 1900, 1080, 1920);
    EXPECT_EQ(Count("zu_ad_click:banner"), 1u);
    // A paid impression, raised by hand, marks a new banner view, after which one more click may
    // be reported. The press that follows brings the count from 1 to 2.
    Sdk().banner.revenuePaid.Invoke("banner-unit",
                                    {"banner-unit", wm::AdFormat::Banner, "Net", "", 0.001});
    wm::Sdk::LocalAds()->Press(540, 1900, 1080, 1920);
    EXPECT_EQ(Count("zu_ad_click:banner"), 2u);

    // Leaves a request that the next update carries out, so a frame must pass before the SDK is
    // called.
    ads->HideBanner();
    Frames(kDt);
    EXPECT_EQ(Calls("hide_banner"), 1u);
    Frames(1);
    EXPECT_EQ(Calls("hide_banner"), 1u);  // the request was cleared
}

// The ad runs its full course, so the revenue callback does arrive; its zero amount is what keeps
// the event back.
TEST_F(AdServiceTest, RevenueOfZeroIsNotReported) {
    wm::ServicesSettings s;
    s.adRevenue = 0;
    s.adCloseSeconds = 0.5f;
    Make(s);
    Start();
    ASSERT_TRUE(RunUntil([&] { return ads->InterstitialReady(); }, 3));
    wm::RoutineHandle h = Show();
    ASSERT_TRUE(RunUntil([&] { return !Running(h); }, 3));
    EXPECT_TRUE(Events().empty());
}

TEST_F(AdServiceTest, DebuggersOpenTheSdkScreens) {
    Make();
    Start();
    ads->ShowMediationDebugger();
    ads->ShowCreativeDebugger();
    EXPECT_EQ(Calls("show_mediation_debugger"), 1u);
    EXPECT_EQ(Calls("show_creative_debugger"), 1u);
}

TEST_F(AdServiceTest, DestroyedServiceHearsNoMoreCallbacks) {
    Make();
    Start();
    // Takes the driver along with the service, and the following frame lets the removal finish
    // before the SDK raises its callbacks.
    scene->Destroy(&ads->gameObject());
    Frames(kDt);
    // The listeners would reach a destroyed service.
    Sdk().interstitial.loadFailed.Invoke("inter-unit", {wm::kAdErrorNoFill, "No fill"});
    Sdk().interstitial.hidden.Invoke("inter-unit", {});
    // A listener still attached would have logged a load failure, and the fixture would have
    // recorded it here.
    EXPECT_TRUE(failures.empty());
}

// Checks the real overlay template instead of the scene built by Make: the button must be linked
// to the service, start hidden and appear after 5 s.
TEST_F(AdServiceTest, OverlayTemplateWiresTheHiddenEmergencyButton) {
    // The component types are registered before the template is loaded and instantiated, as it can
    // create just the types that are known by then.
    wm::RegisterRenderTypes();
    wm::RegisterUiTypes();
    RegisterAdServiceType();
    wm::Resources::SetRoot(WM_ASSET_DIR);
    auto t = wm::Resources::Load<wm::Template>("Drumo/HyperCasual/Prefabs/ServicesCanvas");
    ASSERT_TRUE(t);
    wm::GameObject* root = wm::Instantiate(t);
    ASSERT_TRUE(root);
    auto* service = root->GetComponentInChildren<AdService>();
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->emergencyNextButton);
    EXPECT_FALSE(service->emergencyNextButton->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(service->emergencyNextButtonWaitTime, 5);
}

}  // namespace
}  // namespace Drumo::HyperCasual
