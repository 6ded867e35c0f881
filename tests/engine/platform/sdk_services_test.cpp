/*
 * Drives the local attribution, analytics, review, reachability, vibration and ad services and
 * checks the answers they give through callbacks and the records they leave in the journal. Some
 * tests build a service directly from settings and step it by hand; others call Configure and then
 * reach the service through Sdk, with Advance moving time on. SdkPumpTest instead runs whole scene
 * frames, where SdkPump carries posted work and queued input to the services. Settings shorten,
 * lengthen or fail an operation, so the expected moment of each answer follows from the time the
 * test has advanced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "tests/engine/platform/jsonl.h"

namespace wm {
namespace {

using testing::Records;

using AttributionTest = testing::SdkFixture;

AttributionConfig WithToken(std::string token) {
    AttributionConfig c;
    c.appToken = std::move(token);
    return c;
}

TEST_F(AttributionTest, RefusesToStartWithoutAnAppToken) {
    LocalAttribution a(settings);
    // A refused start leaves an error record, and the event sent afterwards leaves its own, so a
    // misconfigured game shows up twice in the journal instead of failing silently.
    a.Start(AttributionConfig());
    a.TrackEvent(AttributionEvent("abc123"));
    EXPECT_FALSE(a.started());
    EXPECT_EQ(a.GetAdid(), "");
    auto lines = Journal("attribution");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["error"], "missing app token");
    EXPECT_EQ(lines[1]["error"], "not started");
}

TEST_F(AttributionTest, DeviceIdentifierSurvivesARestart) {
    std::string first;
    {
        // The inner scope destroys the first instance before the second is built, so an equal
        // identifier must come from something that outlives the object.
        LocalAttribution a(settings);
        a.Start(WithToken("apptoken0001"));
        first = a.GetAdid();
    }
    LocalAttribution b(settings);
    b.Start(WithToken("apptoken0001"));
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(b.GetAdid(), first);
    // Searching the dumped text covers nested fields too, wherever in a record the token might
    // appear.
    for (auto& j : Journal("attribution"))
        EXPECT_EQ(j.dump().find("apptoken0001"), std::string::npos) << "no token written down";
}

TEST_F(AttributionTest, TestAttributionArrivesShortlyAfterStart) {
    ServicesSettings s;
    s.attributionDelaySeconds = 1;
    s.attributionNetwork = "Test Network";
    s.attributionCampaign = "spring";
    LocalAttribution a(s);
    std::optional<AttributionData> got;
    AttributionConfig c = WithToken("apptoken0001");
    c.attributionChanged = [&](const AttributionData& d) { got = d; };
    a.Start(c);
    // Nine steps reach 0.9 s, short of the 1 s delay. The next step is 0.11 rather than 0.1 so
    // that float rounding cannot leave the sum just below 1.
    for (int i = 0; i < 9; ++i) a.Update(0.1f);
    EXPECT_FALSE(got);
    a.Update(0.11f);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->network, "Test Network");
    EXPECT_EQ(got->campaign, "spring");
    EXPECT_EQ(got->adid, a.GetAdid());
    EXPECT_FALSE(got->costAmount);
    // Emptying got first means that a second callback during the long update would fill it again
    // and be noticed.
    got.reset();
    a.Update(10);
    EXPECT_FALSE(got) << "once";
}

TEST_F(AttributionTest, OfflineNoAttributionButEventsAreKept) {
    ServicesSettings s;
    s.offline = true;
    LocalAttribution a(s);
    bool called = false;
    AttributionConfig c = WithToken("apptoken0001");
    c.attributionChanged = [&](const AttributionData&) { called = true; };
    a.Start(c);
    a.Update(100);
    EXPECT_FALSE(called);
    a.TrackEvent(AttributionEvent("tok001"));
    // The event is recorded and marked as queued, so being offline does not drop it.
    EXPECT_EQ(Records("attribution", "call", "track_event")[0]["queued_offline"], true);
}

TEST_F(AttributionTest, EventsRevenueAndAdRevenueAsSent) {
    LocalAttribution a(settings);
    a.Start(WithToken("apptoken0001"));
    AttributionEvent e("tok001");
    // Parameters are written as an array of key and value pairs, which keeps the order they were
    // added in; the comparison below depends on it.
    e.AddCallbackParameter("event_name", "zu_revenue");
    e.AddCallbackParameter("revenue", "0.5");
    e.SetRevenue(1.99, "EUR");
    a.TrackEvent(e);
    // An event without a token still makes a record, carrying an error, hence two records for two
    // calls.
    a.TrackEvent(AttributionEvent(""));
    // The fields are filled by position: the first is read back as source, the fifth as ad_unit
    // and the sixth as placement.
    a.TrackAdRevenue({"applovin_max_sdk", 0.01, "USD", "net", "unit1", "place"});
    auto ev = Records("attribution", "call", "track_event");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["event_token"], "tok001");
    EXPECT_EQ(ev[0]["callback_parameters"],
              nlohmann::json::parse(R"([{"key":"event_name","value":"zu_revenue"},
                                        {"key":"revenue","value":"0.5"}])"));
    EXPECT_EQ(ev[0]["revenue"], 1.99);
    EXPECT_EQ(ev[0]["currency"], "EUR");
    EXPECT_EQ(ev[1]["error"], "missing event token");
    auto rev = Records("attribution", "call", "track_ad_revenue");
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_EQ(rev[0]["source"], "applovin_max_sdk");
    EXPECT_EQ(rev[0]["ad_unit"], "unit1");
    EXPECT_EQ(rev[0]["placement"], "place");
}

using AnalyticsSdkTest = testing::SdkFixture;

TEST_F(AnalyticsSdkTest, DependencyCheckAnswersOnAnotherThreadAfterItsTime) {
    struct Case {
        bool fails;
        DependencyStatus want;
    } cases[] = {{false, DependencyStatus::Available}, {true, DependencyStatus::UnavailableOther}};
    for (const Case& c : cases) {
        ServicesSettings s;
        s.dependencyCheckFails = c.fails;
        s.dependencyCheckSeconds = 0.5f;
        Configure(s);
        // The callback runs on another thread, so the flags are atomic. answeredOn can stay a
        // plain variable because it is written before done is set and read only after done is seen
        // true.
        std::atomic<bool> done{false};
        // Starts at a status that neither case expects, so an answer that was never stored cannot
        // pass.
        std::atomic<DependencyStatus> status{DependencyStatus::UnavailableInvalid};
        std::thread::id answeredOn;
        Sdk::Analytics().CheckAndFixDependenciesAsync([&](DependencyStatus st) {
            answeredOn = std::this_thread::get_id();
            status = st;
            done = true;
        });
        // 0.4 s is short of the 0.5 s check; the next 0.2 s takes the total past it.
        Advance(0.4);
        EXPECT_FALSE(done);
        Advance(0.2);
        ASSERT_TRUE(done) << "the frame that reaches the time waits for the answer";
        EXPECT_EQ(status.load(), c.want);
        EXPECT_NE(answeredOn, std::this_thread::get_id());
    }
}

TEST_F(AnalyticsSdkTest, EventsKeepParameterOrderAndKinds) {
    LocalAnalytics a(settings);
    // The index is 2 to the power 40, which would not fit in 32 bits. JSON has no number for
    // infinity, so that value is expected as the string "Infinity" while its type stays double.
    a.LogEvent("level_end", {{"level_time", 1.5},
                             {"index", int64_t(1) << 40},
                             {"level_name", std::string("Level 1")},
                             {"avg_frame_time", std::numeric_limits<double>::infinity()}});
    a.LogEvent("app_open");
    a.SetUserProperty("test_group_0", "2");
    auto lines = Journal("analytics");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["name"], "level_end");
    EXPECT_EQ(lines[0]["parameters"], nlohmann::json::parse(R"([
        {"name":"level_time","type":"double","value":1.5},
        {"name":"index","type":"int","value":1099511627776},
        {"name":"level_name","type":"string","value":"Level 1"},
        {"name":"avg_frame_time","type":"double","value":"Infinity"}])"));
    // An event without parameters has an empty array, not a null or a missing field.
    EXPECT_EQ(lines[1]["parameters"], nlohmann::json::array());
    EXPECT_EQ(lines[2]["call"], "set_user_property");
    EXPECT_EQ(lines[2]["name"], "test_group_0");
    EXPECT_EQ(lines[2]["value"], "2");
}

TEST_F(AnalyticsSdkTest, ACheckStillRunningAtShutdownEnds) {
    ServicesSettings s;
    // Far longer than the test runs, so only Shutdown can end the check.
    s.dependencyCheckSeconds = 1000;
    Configure(s);
    std::atomic<bool> done{false};
    Sdk::Analytics().CheckAndFixDependenciesAsync([&](DependencyStatus) { done = true; });
    // Shutdown must have delivered the answer by the time it returns, since the callback refers to
    // a local variable of this test.
    Sdk::Shutdown();
    EXPECT_TRUE(done);
}

using ReviewFlowTest = testing::SdkFixture;

TEST_F(ReviewFlowTest, RequestThenLaunchEachAnswerWithAResult) {
    // The second case launches with the info left by a failed request and expects Unknown,
    // although the launch itself is not set to fail.
    struct Case {
        bool requestFails, launchFails;
        ReviewErrorCode request, launch;
    } cases[] = {
        {false, false, ReviewErrorCode::NoError, ReviewErrorCode::NoError},
        {true, false, ReviewErrorCode::ServiceNotAvailable, ReviewErrorCode::Unknown},
        {false, true, ReviewErrorCode::NoError, ReviewErrorCode::Canceled},
    };
    for (const Case& c : cases) {
        ServicesSettings s;
        s.reviewRequestFails = c.requestFails;
        s.reviewLaunchFails = c.launchFails;
        Configure(s);
        std::optional<ReviewErrorCode> requested, launched;
        ReviewInfo info;
        Sdk::Review().RequestReviewFlow([&](ReviewErrorCode e, ReviewInfo i) {
            requested = e;
            info = i;
        });
        // The callback must not run inside the request call; it comes once time advances.
        EXPECT_FALSE(requested) << "asynchronous";
        Advance(0.4);
        ASSERT_TRUE(requested);
        EXPECT_EQ(*requested, c.request);
        Sdk::Review().LaunchReviewFlow(info, [&](ReviewErrorCode e) { launched = e; });
        Advance(0.4);
        ASSERT_TRUE(launched);
        EXPECT_EQ(*launched, c.launch);
    }
    // Configure does not empty the journal, so the launches of all three cases add up. A launch
    // that fails is recorded too.
    EXPECT_EQ(Records("review", "callback", "review_flow_launched").size(), 3u);
}

using DeviceTest = testing::SdkFixture;

TEST_F(DeviceTest, ReachabilityFollowsTheOfflineSetting) {
    EXPECT_EQ(Sdk::Reachability().Current(), NetworkReachability::ReachableViaLocalAreaNetwork);
    ServicesSettings s;
    s.offline = true;
    Configure(s);
    EXPECT_EQ(Sdk::Reachability().Current(), NetworkReachability::NotReachable);
}

TEST_F(DeviceTest, HeadlessVibrationIsWrittenDown) {
    // isBatchMode is static and would carry over into later tests, so its value is kept here to be
    // put back.
    bool batch = Application::isBatchMode;
    Application::isBatchMode = true;
    EXPECT_FALSE(Sdk::Vibration().HasVibrator());
    ServicesSettings s;
    s.simulateVibrator = true;
    Configure(s);
    EXPECT_TRUE(Sdk::Vibration().HasVibrator());
    Sdk::Vibration().Vibrate(125);
    auto v = Records("vibration", "call", "vibrate");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]["milliseconds"], 125);
    EXPECT_EQ(v[0]["device"], false);
    Application::isBatchMode = batch;
}

/// The pump inside a scene's frames.
class SdkPumpTest : public testing::SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        Time::Reset();
        Screen::Reset();
        scene = std::make_unique<Scene>();
        scene->GetSubsystem<InputSystem>();
        scene->GetSubsystem<SdkPump>();
    }
    void TearDown() override {
        scene.reset();
        SdkFixture::TearDown();
    }
    std::unique_ptr<Scene> scene;
};

TEST_F(SdkPumpTest, WorkPostedFromAnotherThreadRunsInTheNextFrameOnTheMainThread) {
    std::thread::id ranOn;
    int64_t frame = -1;
    // Joining before the checks means the post has finished, so a frame still at -1 shows that
    // posting alone does not run the work.
    std::thread([&] {
        MainThreadQueue::Post([&] {
            ranOn = std::this_thread::get_id();
            frame = Time::frameCount;
        });
    }).join();
    EXPECT_EQ(frame, -1);
    scene->Frame(0.02);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // SetUp resets the clock, so the first frame of the scene is number 1.
    EXPECT_EQ(frame, 1);
}

TEST_F(SdkPumpTest, APressOnTheCloseControlClosesTheTestAd) {
    ServicesSettings s;
    // Keeps the ad from closing by itself during the test, leaving the press as the only cause.
    s.adCloseSeconds = 1000;
    Configure(s);
    LocalAdNetwork* ads = (Sdk::Ads(), Sdk::LocalAds());
    int hidden = 0;
    ads->interstitial.hidden.Add([&](auto&, auto&) { ++hidden; });
    ads->InitializeSdk();
    scene->Run(1, 0.05);
    ads->LoadInterstitial("inter1");
    scene->Run(1.5, 0.05);
    ads->ShowInterstitial("inter1", "");
    scene->Run(0.5, 0.05);
    // The layout is computed from the same screen size the running ad sees, so the press lands in
    // the middle of the control.
    AdOverlayLayout l = AdOverlayLayout::For(Screen::width(), Screen::height());
    InputEvent down;
    down.kind = InputEvent::Kind::MouseDown;
    down.position = {l.closeButton.x + l.closeButton.width / 2,
                     l.closeButton.y + l.closeButton.height / 2};
    Input::QueueEvent(down);
    // One frame has to take the press from the queue, close the ad and report it hidden.
    scene->Frame(0.05);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(ads->Covering());
}

}  // namespace
}  // namespace wm
