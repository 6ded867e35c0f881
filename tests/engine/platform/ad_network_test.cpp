/*
 * Drives a local ad network through simulated time and checks which callbacks it makes and in what
 * order, what reaches the ads journal and what covers the screen. Start configures the SDK, hooks
 * lambdas that append short strings to `calls`, and steps frames until initialisation is over. The
 * tests then load, show and press, and compare `calls` with an exact list, so an extra, missing or
 * reordered callback fails. Waiting means stepping frames with Advance or Sdk::Update, not
 * sleeping, and `calls` is often cleared after loading so that the list holds just the events
 * under test.
 */
#include "engine/platform/ad_network.h"

#include <gtest/gtest.h>

#include "tests/engine/platform/jsonl.h"

namespace wm {
namespace {

constexpr int kW = 540, kH = 960;

/// An initialised local ad network and a record of the callbacks it made, in order.
class AdNetworkTest : public testing::SdkFixture {
protected:
    // Can be called again within one test: it configures anew, fetches `ads` again and hooks the
    // callbacks again. It leaves `calls` alone, so a test that loops over cases clears it itself.
    void Start(ServicesSettings s = {}) {
        Configure(s);
        Sdk::Ads();
        ads = Sdk::LocalAds();
        ASSERT_NE(ads, nullptr);
        for (auto* cb : {&ads->interstitial, &ads->rewarded}) {
            // Both formats share one callback type, so the address tells them apart. The lambdas
            // copy the prefix because it dies at the end of each pass, while they run later,
            // during frames.
            std::string f = cb == &ads->interstitial ? "interstitial." : "rewarded.";
            cb->loaded.Add([this, f](auto&, auto&) { calls.push_back(f + "loaded"); });
            cb->loadFailed.Add([this, f](auto&, const AdErrorInfo& e) {
                calls.push_back(f + "load_failed " + std::to_string(e.code));
            });
            cb->displayed.Add([this, f](auto&, auto&) { calls.push_back(f + "displayed"); });
            cb->displayFailed.Add([this, f](auto&, const AdErrorInfo& e, auto&) {
                calls.push_back(f + "display_failed " + std::to_string(e.code));
            });
            cb->hidden.Add([this, f](auto&, auto&) { calls.push_back(f + "hidden"); });
            cb->clicked.Add([this, f](auto&, auto&) { calls.push_back(f + "clicked"); });
            cb->revenuePaid.Add([this, f](auto&, const AdInfo& i) {
                calls.push_back(f + "revenue");
                lastRevenue = i;
            });
            // Hooked for interstitials too, so a reward sent to the wrong format would show up as
            // "interstitial.reward" and break the exact lists.
            cb->rewardReceived.Add(
                [this, f](auto&, auto&, auto&) { calls.push_back(f + "reward"); });
        }
        ads->banner.loaded.Add([this](auto&, auto&) { calls.push_back("banner.loaded"); });
        ads->banner.loadFailed.Add([this](auto&, auto&) { calls.push_back("banner.load_failed"); });
        ads->banner.clicked.Add([this](auto&, auto&) { calls.push_back("banner.clicked"); });
        ads->banner.revenuePaid.Add([this](auto&, auto&) { calls.push_back("banner.revenue"); });
        ads->SetSdkKey("test-key-0123456789");
        ads->InitializeSdk();
        // The extra 0.1 s is one more frame of the default step, which carries the clock past the
        // limit instead of just up to it.
        Advance(settings.adInitSeconds + 0.1);
        ASSERT_TRUE(ads->IsInitialized());
    }
    void LoadInterstitial() {
        ads->LoadInterstitial("inter1");
        Advance(settings.adFillSeconds + 0.1);
    }
    void PressClose() {
        AdOverlayLayout l = AdOverlayLayout::For(kW, kH);
        // Two pixels in from the button's top left corner is inside it. The position comes from
        // the layout for the same screen size that is passed to Press, so the two agree.
        ads->Press(l.closeButton.x + 2, l.closeButton.y + 2, kW, kH);
    }

    LocalAdNetwork* ads = nullptr;
    std::vector<std::string> calls;
    AdInfo lastRevenue;
};

TEST_F(AdNetworkTest, InitialisesAfterItsTimeWithTheCountryCode) {
    ServicesSettings s;
    s.countryCode = "CN";
    Configure(s);
    // Start is not used here because it returns only once initialisation is over, and this test
    // needs the state before that.
    IAdNetwork& n = Sdk::Ads();
    n.InitializeSdk();
    Advance(0.4);
    EXPECT_FALSE(n.IsInitialized());
    // The code is already configured as "CN", but reads as empty until initialisation ends,
    // somewhere between 0.4 and 0.6 s.
    EXPECT_EQ(n.CountryCode(), "");
    Advance(0.2);
    EXPECT_TRUE(n.IsInitialized());
    EXPECT_EQ(n.CountryCode(), "CN");
    auto init = testing::Records("ads", "callback", "initialized");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0]["country_code"], "CN");
}

TEST_F(AdNetworkTest, TheSdkKeyIsNotWrittenDown) {
    Start();
    for (auto& j : Journal("ads"))
        EXPECT_EQ(j.dump().find("test-key"), std::string::npos) << j.dump();
    // The journal keeps only the length: "test-key-" is 9 characters and the digits are 10, which
    // makes 19.
    EXPECT_EQ(testing::Records("ads", "call", "set_sdk_key")[0]["sdk_key_length"], 19);
}

TEST_F(AdNetworkTest, LoadBecomesReadyAfterTheFillTime) {
    Start();
    ads->LoadInterstitial("inter1");
    // The default fill time is 1 s: after 0.9 s the ad is still loading, and 0.2 s more takes it
    // to 1.1 s.
    Advance(0.9);
    EXPECT_FALSE(ads->IsInterstitialReady("inter1"));
    Advance(0.2);
    EXPECT_TRUE(ads->IsInterstitialReady("inter1"));
    EXPECT_FALSE(ads->IsRewardedAdReady("inter1"));
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial.loaded"});
}

TEST_F(AdNetworkTest, FailingSettingsFailLoadsWithTheirCodes) {
    struct Case {
        // A pointer to member lets each case switch on a different flag through the same loop
        // body.
        bool ServicesSettings::*flag;
        int code;
    } cases[] = {{&ServicesSettings::offline, kAdErrorNoNetwork},
                 {&ServicesSettings::noFill, kAdErrorNoFill},
                 {&ServicesSettings::loadFailures, kAdErrorNetwork}};
    for (const Case& c : cases) {
        ServicesSettings s;
        s.*c.flag = true;
        calls.clear();
        Start(s);
        ads->LoadRewardedAd("rew1");
        Advance(1.1);
        EXPECT_FALSE(ads->IsRewardedAdReady("rew1"));
        EXPECT_EQ(calls,
                  std::vector<std::string>{"rewarded.load_failed " + std::to_string(c.code)});
        auto failed = testing::Records("ads", "callback", "load_failed");
        ASSERT_FALSE(failed.empty());
        // All cases write into the same data folder, so the last record is the one that belongs to
        // this case.
        EXPECT_EQ(failed.back()["code"], c.code);
    }
}

TEST_F(AdNetworkTest, ShownInterstitialPaysRevenueAndClosesByItselfInHeadlessRuns) {
    // The flag is shared by the whole process and the fixture does not save it as it does the data
    // path, so the test keeps the old value itself.
    bool batch = Application::isBatchMode;
    Application::isBatchMode = true;
    ServicesSettings s;
    s.adRevenue = 0.25;
    Start(s);
    LoadInterstitial();
    calls.clear();
    ads->ShowInterstitial("inter1", "level_end");
    // Checked before any frame has run: the ad is used up by the show call, not when it is
    // displayed or closed.
    EXPECT_FALSE(ads->IsInterstitialReady("inter1")) << "an ad is shown once";
    EXPECT_TRUE(ads->Covering());
    Advance(1.9);
    EXPECT_EQ(calls, (std::vector<std::string>{"interstitial.displayed", "interstitial.revenue"}));
    EXPECT_DOUBLE_EQ(lastRevenue.revenue, 0.25);
    EXPECT_EQ(lastRevenue.placement, "level_end");
    EXPECT_EQ(lastRevenue.adUnitIdentifier, "inter1");
    // Brings the time since the show call from 1.9 to 2.2 s, and the closing timer runs out in
    // between.
    Advance(0.3);
    EXPECT_EQ(calls.back(), "interstitial.hidden");
    EXPECT_FALSE(ads->Covering());
    auto hidden = testing::Records("ads", "callback", "hidden");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0]["closed_by"], "timer");
    Application::isBatchMode = batch;
}

TEST_F(AdNetworkTest, WindowedAdWaitsForTheCloseControlAndCountsClicks) {
    bool batch = Application::isBatchMode;
    Application::isBatchMode = false;
    Start();
    LoadInterstitial();
    ads->ShowInterstitial("inter1", "");
    // Far longer than the roughly two seconds after which the headless ad closes, so a timer still
    // running here would be noticed.
    Advance(60);
    EXPECT_TRUE(ads->Covering());
    calls.clear();
    // A press on the ad away from the close control counts as a click and leaves the ad open, so
    // two presses give two clicks.
    EXPECT_TRUE(ads->Press(kW / 2.0f, kH / 2.0f, kW, kH));
    EXPECT_TRUE(ads->Press(kW / 2.0f, kH / 3.0f, kW, kH));
    PressClose();
    EXPECT_EQ(calls, (std::vector<std::string>{"interstitial.clicked", "interstitial.clicked",
                                               "interstitial.hidden"}));
    EXPECT_FALSE(ads->Press(kW / 2.0f, kH / 2.0f, kW, kH)) << "nothing on screen takes the press";
    Application::isBatchMode = batch;
}

TEST_F(AdNetworkTest, RewardOnlyAfterTheRewardTime) {
    struct Case {
        double watched;
        bool rewarded;
    } cases[] = {{0.5, false}, {1.5, true}};
    for (const Case& c : cases) {
        ServicesSettings s;
        // Keeps a timer from closing the ad during the watch, so that PressClose is what ends it.
        s.adCloseSeconds = 100;
        Start(s);
        ads->LoadRewardedAd("rew1");
        Advance(1.1);
        calls.clear();
        ads->ShowRewardedAd("rew1", "");
        Advance(c.watched + 0.1);  // the first frame displays
        PressClose();
        std::vector<std::string> want = {"rewarded.displayed", "rewarded.revenue"};
        // The reward has to come before hidden. Closing after 0.5 s gives hidden alone, closing
        // after 1.5 s gives both.
        if (c.rewarded) want.push_back("rewarded.reward");
        want.push_back("rewarded.hidden");
        EXPECT_EQ(calls, want) << c.watched;
    }
}

TEST_F(AdNetworkTest, ShowFailuresComeInTheNextFrame) {
    ServicesSettings s;
    s.displayFailures = true;
    Start(s);
    ads->ShowInterstitial("inter1", "");  // nothing loaded
    // A failure is not reported from inside the show call, so a caller is not re-entered while it
    // is still showing the ad.
    EXPECT_TRUE(calls.empty());
    Sdk::Update(0.01f);
    // With nothing loaded the code is -24 even though displayFailures is on; -23 below needs an ad
    // that was loaded and then failed to display.
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial.display_failed -24"});
    LoadInterstitial();
    calls.clear();
    ads->ShowInterstitial("inter1", "");
    Sdk::Update(0.01f);
    EXPECT_EQ(calls, std::vector<std::string>{"interstitial.display_failed -23"});
    EXPECT_FALSE(ads->IsInterstitialReady("inter1")) << "the failed ad is used up";
}

TEST_F(AdNetworkTest, AnAdThatNeverClosesLeavesTheScreenWithoutACallback) {
    ServicesSettings s;
    s.adNeverCloses = true;
    s.adCloseSeconds = 2;
    Start(s);
    LoadInterstitial();
    calls.clear();
    ads->ShowInterstitial("inter1", "");
    Advance(10);
    // The screen is free again, yet no hidden callback came. The journal event is the only trace
    // of the closing checked here, so code that waits for hidden gets no signal.
    EXPECT_FALSE(ads->Covering());
    EXPECT_EQ(calls, (std::vector<std::string>{"interstitial.displayed", "interstitial.revenue"}));
    EXPECT_EQ(testing::Records("ads", "event", "closed_without_callback").size(), 1u);
}

TEST_F(AdNetworkTest, BannerLoadsShowsPaysAndTakesClicksWithItsColour) {
    ServicesSettings s;
    s.bannerRefreshSeconds = 30;
    Start(s);
    ads->CreateBanner("ban1", BannerPosition::BottomCenter);
    ads->SetBannerBackgroundColor("ban1", {0.75f, 0.75f, 0.75f, 0.75f});
    Advance(1.1);
    EXPECT_EQ(calls, std::vector<std::string>{"banner.loaded"});
    // Loading alone neither shows the banner nor pays: the first banner.revenue comes after
    // ShowBanner.
    EXPECT_FALSE(ads->Overlay(kW, kH).bannerVisible) << "shown only when asked";
    ads->ShowBanner("ban1");
    Advance(0.1);
    AdOverlay o = ads->Overlay(kW, kH);
    ASSERT_TRUE(o.bannerVisible);
    EXPECT_EQ(o.bannerColor, Color(0.75f, 0.75f, 0.75f, 0.75f));
    EXPECT_FLOAT_EQ(o.bannerRect.y + o.bannerRect.height, float(kH)) << "along the bottom";
    EXPECT_TRUE(ads->Press(kW / 2.0f, kH - 5.0f, kW, kH));
    // Passes the 30 s refresh once. The refresh pays a second time but sends no second
    // banner.loaded.
    Advance(30.5);
    EXPECT_EQ(calls, (std::vector<std::string>{"banner.loaded", "banner.revenue", "banner.clicked",
                                               "banner.revenue"}));
    ads->HideBanner("ban1");
    EXPECT_FALSE(ads->Overlay(kW, kH).bannerVisible);
    auto color = testing::Records("ads", "call", "set_banner_background_color");
    ASSERT_EQ(color.size(), 1u);
    // 0.75 is exact in binary, so the float colour equals the double in the JSON without a
    // tolerance.
    EXPECT_EQ(color[0]["color"], nlohmann::json({0.75, 0.75, 0.75, 0.75}));
}

TEST_F(AdNetworkTest, DebuggerScreensOpenAndCloseByTheirControl) {
    Start();
    ads->ShowMediationDebugger();
    // No frame is stepped in this test after Start: the screen opens and closes within the calls
    // themselves.
    AdOverlay o = ads->Overlay(kW, kH);
    EXPECT_EQ(o.screen, AdOverlay::Screen::MediationDebugger);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines[0], "MEDIATION DEBUGGER");
    // The press is taken although it hits no control, so it does not fall through to the game
    // beneath.
    EXPECT_TRUE(ads->Press(10, 500, kW, kH));
    EXPECT_TRUE(ads->Covering()) << "only the close control closes it";
    PressClose();
    EXPECT_FALSE(ads->Covering());
    ads->ShowCreativeDebugger();
    EXPECT_EQ(ads->Overlay(kW, kH).screen, AdOverlay::Screen::CreativeDebugger);
}

TEST(AdOverlayLayout, CloseControlInTheCornerAndBannerAtTheBottom) {
    // The button is 44 wide with a margin of 12, so x is 304. The 320 wide banner is centred, (360
    // - 320) / 2 = 20, and its top is at 640 - 50 = 590.
    AdOverlayLayout l = AdOverlayLayout::For(360, 640);  // one point a pixel
    EXPECT_FLOAT_EQ(l.closeButton.x, 360 - 44 - 12);
    EXPECT_FLOAT_EQ(l.closeButton.y, 12);
    EXPECT_FLOAT_EQ(l.banner.width, 320);
    EXPECT_FLOAT_EQ(l.banner.height, 50);
    EXPECT_FLOAT_EQ(l.banner.x, 20);
    EXPECT_FLOAT_EQ(l.banner.y, 590);
}

}  // namespace
}  // namespace wm
