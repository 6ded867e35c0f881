// SystemService's start-up and per-frame step through the shipped template, the real preferences
// store and the local stand-ins: the first and second launch, older records, the frame rate, the
// clocks while an ad plays, the in-level resolution check, exception reports, the attribution
// event and the overlay canvas.

#include <fstream>
#include <iterator>

#include "engine/assets/text_asset.h"
#include "engine/core/application.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "framework/services/debug_menu.h"
#include "framework/services/fps_view.h"
#include "framework/services/hidden_command.h"
#include "hub_fixture.h"

namespace Drumo::HyperCasual::testing {
namespace {

using wm::LogLevel;

AbTestEntries TwoTests() {
    return {std::nullopt, AbTestEntry{1, "Level", {"6", "13"}}, AbTestEntry{2, "Skin", {"0", "1"}}};
}

using ServiceStart = HubFixture;

TEST_F(ServiceStart, FirstLaunchReportsTheInstallAndStoresTheRecordOnceGroupsAreDrawn) {
    int assigned = 0;
    nlohmann::json storedWhenAssigned;
    Start(TwoTests(), [&] {
        ++assigned;
        storedWhenAssigned = StoredOnDisk();
    });
    EXPECT_EQ(assigned, 1);
    ASSERT_TRUE(storedWhenAssigned.is_object()) << "saved before the callback";
    EXPECT_EQ(storedWhenAssigned["testGroupAssigned"], true);
    ASSERT_EQ(storedWhenAssigned["testGroupValues"].size(), 3u);
    EXPECT_EQ(kit->state(), CpiTestKit::State::Released) << "the kit was started, then taken over";
    EXPECT_EQ(kit->analytics(), nullptr);
    ASSERT_NE(service->analytics(), nullptr);
    EXPECT_NE(service->adjust(), nullptr);

    for (int i = 0; i < 200 && !(service->firebase() && service->firebase()->Ready()); ++i)
        scene->Frame(0.05);
    scene->Frame(0.05);
    // The kit's start events, then the service's first open, all after the user properties.
    std::vector<std::string> names = AnalyticsEvents();
    ASSERT_EQ(names,
              (std::vector<std::string>{"zu_first_open", "zu_session_start", "zu_first_open"}));
    nlohmann::json install = AnalyticsRecords("zu_first_open")[1];
    ASSERT_EQ(install["parameters"].size(), 1u);
    EXPECT_EQ(install["parameters"][0]["name"], "install_time");
    EXPECT_EQ(install["parameters"][0]["type"], "int");
    EXPECT_EQ(install["parameters"][0]["value"].get<int64_t>(), service->GetInstallTimestamp());
    auto properties = wm::testing::Records("analytics", "call", "set_user_property");
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0]["name"], "test_group_0");
    EXPECT_EQ(properties[0]["value"], "");
}

TEST_F(ServiceStart, SecondLaunchDrawsNothingAndReportsNoFirstOpen) {
    StartAndSettle(TwoTests());
    std::vector<std::string> groups = service->saveData()->testGroupValues;

    std::filesystem::remove_all(dir + "/sdk");
    Relaunch();
    int assigned = 0;
    Start(TwoTests(), [&] { ++assigned; });
    for (int i = 0; i < 200 && !(service->firebase() && service->firebase()->Ready()); ++i)
        scene->Frame(0.05);
    scene->Frame(0.05);
    EXPECT_EQ(assigned, 0);
    EXPECT_EQ(service->saveData()->testGroupValues, groups);
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"zu_session_start"});
}

TEST_F(ServiceStart, AnOlderBuildsRecordIsRepairedBeforeItsResolutionIsApplied) {
    StoreRecord(R"({"msaa":0,"urpDpi":0,"testGroupAssigned":true,"totalPlayTime":5})");
    Start();
    EXPECT_EQ(service->saveData()->msaa, 1);
    EXPECT_EQ(service->saveData()->urpDpi, 250);
    EXPECT_EQ(LogCount(LogLevel::Info, "SetReso: 676x1464 physicalDpi=400 settingDpi=250"), 1);
    EXPECT_EQ(LogCount(LogLevel::Info, " msaa=1 "), 1);
    EXPECT_EQ(wm::Screen::width(), 676);
    EXPECT_EQ(wm::Screen::height(), 1464);
    EXPECT_EQ(StoredOnDisk()["urpDpi"], 0.0) << "the same dpi applied: nothing to save";
}

TEST_F(ServiceStart, ADpiTheScreenCannotGiveIsStoredAsTheAppliedOne) {
    wm::Screen::SetPlatformFacts(1080, 2340, 200, {1080, 2340, {60, 1}});
    StoreRecord(R"({"urpDpi":300,"msaa":2,"testGroupAssigned":true})");
    Start();
    EXPECT_EQ(service->saveData()->urpDpi, 200);
    EXPECT_EQ(StoredOnDisk()["urpDpi"], 200.0);
    EXPECT_EQ(StoredOnDisk()["msaa"], 2);
}

TEST_F(ServiceStart, TheTargetFrameRateIsTheRefreshRateRounded) {
    struct Case {
        uint32_t numerator, denominator;
        int expected;
    };
    const Case cases[] = {
        {60, 1, 60}, {59940, 1000, 60}, {120000, 1001, 120}, {89, 2, 45}};
    for (const Case& c : cases) {
        Relaunch();
        wm::Screen::SetPlatformFacts(1080, 2340, 400, {1080, 2340, {c.numerator, c.denominator}});
        logs.clear();
        Start();
        EXPECT_EQ(wm::Application::targetFrameRate, c.expected)
            << c.numerator << "/" << c.denominator;
        EXPECT_EQ(LogCount(LogLevel::Info,
                           "SystemService.ManualStart: refreshRate=" + std::to_string(c.expected)),
                  1);
    }
}

TEST_F(ServiceStart, TheShippedBuildNumberIsReadAndAVersionTextReadsZero) {
    StartAndSettle();
    auto text = wm::Resources::Load<wm::TextAsset>("Drumo/buildVersion");
    ASSERT_TRUE(text);
    const std::string shipped = text->text;
    EXPECT_GT(service->BuildVersion(), 0) << "shipped text: " << shipped;
    EXPECT_EQ(std::to_string(service->BuildVersion()) + "\n", shipped);
    text->text = "0.1.0";
    service->StartRoutine(service->CoStart());
    RunUntil([&] { return service->BuildVersion() == 0; }, 3);
    EXPECT_EQ(service->BuildVersion(), 0);
    text->text = shipped;
}

// ---- the per-frame step ----

using ServiceFrame = HubFixture;

TEST_F(ServiceFrame, ClocksStandStillWhileAnAdPlays) {
    StartAndSettle();
    ASSERT_TRUE(RunUntil([&] { return Ads().InterstitialReady(); }, 10));
    service->ResetInterstitialTimer();
    Frames(4, 0.25);
    EXPECT_FLOAT_EQ(service->InterstitialTimer(), 1.0f);

    service->StartRoutine(service->CoTryShowInterstitial(0));
    ASSERT_TRUE(RunUntil([&] { return service->AdPlaying(); }, 1));
    double played = service->saveData()->totalPlayTime;
    float level = service->LevelTime();
    int frames = service->LevelFrames();
    float interstitial = service->InterstitialTimer();
    Frames(6, 0.25);  // 1.5 s: the stand-in closes its ad after 2 s
    ASSERT_TRUE(service->AdPlaying());
    EXPECT_EQ(service->saveData()->totalPlayTime, played);
    EXPECT_EQ(service->LevelTime(), level);
    EXPECT_EQ(service->LevelFrames(), frames);
    EXPECT_EQ(service->InterstitialTimer(), interstitial);

    ASSERT_TRUE(RunUntil([&] { return service->LastInterstitialShown(); }, 5, 0.25));
    float afterAd = service->InterstitialTimer();
    EXPECT_LT(afterAd, 0.5f) << "reset by the shown ad";
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(service->InterstitialTimer(), afterAd + 0.5f);
    EXPECT_GT(service->LevelFrames(), frames);
}

/// Frames of 1/16 s and a threshold of 0.5 s: the level clock crosses it in the eighth frame, at
/// 7 / 16 s after seven frames, so the decision sees 62.5 ms a frame (16 fps). The choice is made
/// steep so that, were it allowed, it would step up.
class InLevelResolution : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        service->resolutionSettings.resolutionUpdateTimeThreshold = 0.5f;
        service->resolutionSettings.resoScorePower = 400;
        // The previous decision saw the same state at the same rate: nothing learnt to skew it.
        StoreRecord(R"({"urpDpi":250,"msaa":1,"testGroupAssigned":true,"prevFps":16,)"
                    R"("prevUrpDpi":250,"prevMsaa":1})");
        Start();
        scene->Frame(0.05);
        service->OnLevelStart(false);
        Live().prevFps = -1;  // a decision overwrites it
    }
};

TEST_F(InLevelResolution, TheCheckRunsOnceInTheCrossingFrameAndOnlyDownwards) {
    Frames(7, 0.0625);
    EXPECT_EQ(Live().prevFps, -1) << "no decision before the crossing frame";
    scene->Frame(0.0625);
    EXPECT_FLOAT_EQ(Live().prevFps, 16.0f) << "decided on the 7 frames before this one";
    EXPECT_EQ(Live().urpDpi, 250) << "an up step is not allowed here";
    Live().prevFps = -1;
    Frames(40, 0.0625);
    EXPECT_EQ(Live().prevFps, -1) << "no second decision in the same level";

    // The full decision at the next level start may step up: the same draw does.
    Live().prevFps = 16;
    service->OnLevelStart(false);
    EXPECT_NEAR(Live().urpDpi, 275, 0.01);
    EXPECT_EQ(LogCount(LogLevel::Info, "LevelStart: t=3.000 avgFrameTime=62.50"), 1);
}

TEST_F(InLevelResolution, ALevelShorterThanTheThresholdDecidesNothingButStillResetsAndSaves) {
    Frames(7, 0.0625);
    service->OnLevelStart(true);
    EXPECT_EQ(Live().prevFps, -1);
    EXPECT_EQ(service->LevelTime(), 0);
    EXPECT_EQ(service->LevelFrames(), 0);
    EXPECT_EQ(StoredOnDisk()["totalPlayTime"], service->saveData()->totalPlayTime);
    EXPECT_EQ(LogCount(LogLevel::Info, "LevelStart: t="), 0);
}

// ---- exceptions ----

class ExceptionReport : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        StartAndSettle();
    }
    nlohmann::json Reported() {
        scene->Frame(0.05);
        auto records = AnalyticsRecords("zu_exception");
        return records.empty() ? nlohmann::json() : records.back();
    }
};

TEST_F(ExceptionReport, EmptyLinesAreDroppedFromTheTrace) {
    // A line logged by a log listener reaches no listener: read it from the log file.
    std::string file = dir + "/log.txt";
    ASSERT_TRUE(wm::Log::SetFile(file));
    wm::Log::Exception("boom", "\n\nat A()\n\n\nat B()\nat C()\n\n");
    (void)wm::Log::SetFile("");
    nlohmann::json e = Reported();
    ASSERT_EQ(e["parameters"].size(), 4u);
    const char* names[] = {"message", "trace1", "trace2", "trace3"};
    const char* values[] = {"boom", "at A()", "at B()", "at C()"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e["parameters"][i]["name"], names[i]);
        EXPECT_EQ(e["parameters"][i]["type"], "string");
        EXPECT_EQ(e["parameters"][i]["value"], values[i]);
    }
    std::ifstream in(file);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("[error] Send Error to Firebase: boom\n\ttrace1: at A()\n\ttrace2: "
                           "at B()\n\ttrace3: at C()\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(AnalyticsRecords("zu_exception").size(), 1u) << "the error line is not reported";
}

TEST_F(ExceptionReport, TheEighthPieceCarriesTheRestOfALongTraceCut) {
    std::string trace;
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) {
        lines.push_back(
            fmt::format("at Frame{:02}() in /src/some/rather/long/file_{:02}.cpp", i, i));
        trace += lines.back() + "\n";
    }
    wm::Log::Exception("deep", trace);
    nlohmann::json e = Reported();
    ASSERT_EQ(e["parameters"].size(), 9u);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(e["parameters"][k]["value"], lines[size_t(k - 1)]);
    std::string rest = trace.substr(trace.find(lines[7]));
    EXPECT_EQ(e["parameters"][8]["name"], "trace8");
    EXPECT_EQ(e["parameters"][8]["value"], rest.substr(0, 99));
    EXPECT_EQ(SystemService::SplitTrace(trace).back(), rest) << "the log keeps the whole rest";
}

}  // namespace

// Outside the anonymous namespace: exported, so the trace can name it.
[[gnu::noinline]] void ThrowingSdkCallOfTheTest() {
    try {
        throw std::runtime_error("sdk failed");
    } catch (const std::exception& e) {
        wm::Log::Exception(e.what());
    }
}

namespace {

TEST_F(ExceptionReport, AnExceptionLoggedWithoutATraceCarriesTheCallersStack) {
    ThrowingSdkCallOfTheTest();
    nlohmann::json e = Reported();
    ASSERT_GE(e["parameters"].size(), 3u) << e.dump();
    EXPECT_EQ(e["parameters"][0]["value"], "sdk failed");
    EXPECT_EQ(e["parameters"][1]["name"], "trace1");
    // Innermost first, the logging itself left out, names rather than addresses.
    std::string first = e["parameters"][1]["value"];
    EXPECT_EQ(first.find("wm::Log::"), std::string::npos) << first;
    EXPECT_NE(first.find("ThrowingSdkCallOfTheTest"), std::string::npos) << e.dump();
    EXPECT_LE(e["parameters"].size(), 9u);
    for (size_t i = 1; i < e["parameters"].size(); ++i)
        EXPECT_LE(e["parameters"][i]["value"].get<std::string>().size(), 99u);
}

TEST_F(ExceptionReport, OtherLevelsAreNotReported) {
    wm::Log::Error("bad");
    wm::Log::Warning("odd");
    wm::Log::Info("fine");
    EXPECT_TRUE(Reported().is_null());
}

TEST(TraceSplit, PiecesOfTraces) {
    struct Case {
        const char* trace;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a\r", "b"}},
        {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"1\n\n2\n3\n4\n5\n6\n7\n\n8\n\n9\n", {"1", "2", "3", "4", "5", "6", "7", "8\n\n9\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemService::SplitTrace(c.trace), c.pieces) << c.trace;
}

// ---- attribution ----

TEST_F(ServiceFrame, TheAttributionIsReportedOnceInTheFrameAfterItArrives) {
    ServicesSettings s = settings;
    s.attributionDelaySeconds = 1000;  // it comes when the test says
    Relaunch(s);
    StartAndSettle();
    Frames(5, 0.05);
    EXPECT_FALSE(service->AttributionSent());

    wm::AttributionData data;
    data.network = "Unity Ads";
    data.campaign = "spring";
    data.costAmount = 0.25;
    service->adjust()->OnAttributionChanged(data);
    EXPECT_FALSE(service->AttributionSent());
    scene->Frame(0.05);
    EXPECT_TRUE(service->AttributionSent());
    service->adjust()->OnAttributionChanged(data);
    Frames(3, 0.05);

    auto events = AnalyticsRecords("zu_attribution");
    ASSERT_EQ(events.size(), 1u);
    const nlohmann::json& p = events[0]["parameters"];
    const char* names[] = {"attr_ad_id",        "attr_network",       "attr_ad_group",
                           "attr_campaign",     "attr_creative",      "attr_click_label",
                           "attr_tracker_name", "attr_tracker_token", "attr_cost_type",
                           "attr_cost_amount",  "attr_cost_currency", "attr_fb_install_referrer"};
    ASSERT_EQ(p.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(p[i]["name"], names[i]);
    EXPECT_EQ(p[1]["value"], "Unity Ads");
    EXPECT_EQ(p[3]["value"], "spring");
    EXPECT_EQ(p[9]["type"], "double");
    EXPECT_EQ(p[9]["value"], 0.25);
    EXPECT_EQ(LogCount(LogLevel::Info, "[AttributeionInfo]\n"), 3) << "the wrapper's two and ours";
}

// ---- overlay and developer tools ----

TEST_F(ServiceFrame, TheOverlayCanvasIsOnOnlyWhileSomethingShows) {
    StartAndSettle();
    wm::Canvas* canvas = service->canvas.Get();
    ASSERT_TRUE(canvas);
    scene->Frame(0.05);
    EXPECT_FALSE(canvas->enabled()) << "nothing shows after start";

    service->SetEnableLevelMoveDebug(true);
    scene->Frame(0.05);
    EXPECT_TRUE(canvas->enabled());
    service->SetEnableLevelMoveDebug(false);
    service->SetEnableFpsView(true);
    scene->Frame(0.05);
    EXPECT_TRUE(canvas->enabled());
    ASSERT_TRUE(service->fpsView());
    EXPECT_NE(service->fpsView()->text()->text.find(" ms"), std::string::npos);
    service->SetEnableFpsView(false);
    scene->Frame(0.05);
    EXPECT_FALSE(canvas->enabled());

    service->ShowDebugMenu();
    scene->Frame(0.05);
    EXPECT_TRUE(canvas->enabled());
    service->debugMenu()->Hide();
    scene->Frame(0.05);
    EXPECT_FALSE(canvas->enabled());
}

TEST_F(ServiceFrame, TheLevelButtonsRunTheGamesActionsWhenSet) {
    StartAndSettle();
    EXPECT_FALSE(service->levelButtonsRoot->activeSelf()) << "hidden at start";
    service->prevLevelButton->Press();  // nothing set: nothing happens
    int prev = 0, next = 0;
    service->OnPrevLevelButton = [&] { ++prev; };
    service->OnNextLevelButton = [&] { ++next; };
    service->SetEnableLevelMoveDebug(true);
    service->prevLevelButton->Press();
    service->nextLevelButton->Press();
    service->nextLevelButton->Press();
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 2);
}

TEST_F(ServiceFrame, TheHiddenCodeOpensTheDebugMenuWhoseSwitchesDriveTheTools) {
    StartAndSettle();
    HiddenCommand* hidden = service->hiddenCommand.Get();
    ASSERT_TRUE(hidden);
    ASSERT_FALSE(hidden->code.empty());
    for (int cell : hidden->code) {
        EXPECT_EQ(service->debugMenu(), nullptr);
        float x = (float(cell % 3) + 0.5f) * 1080 / 3, y = (2.5f - float(cell / 3)) * 2340 / 3;
        hidden->Press({x, y}, 1080, 2340);
    }
    ASSERT_NE(service->debugMenu(), nullptr);
    EXPECT_TRUE(service->debugMenu()->Visible());
    EXPECT_EQ(&service->debugMenu()->gameObject().transform().parent()->gameObject(),
              &service->canvasTransform->gameObject());

    auto* menu = dynamic_cast<DebugMenu*>(service->debugMenu());
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->InfoText().find("676x1464 of 1080x2340"), std::string::npos)
        << menu->InfoText();
    menu->ToggleFpsView();
    menu->ToggleLevelButtons();
    EXPECT_TRUE(service->fpsView() && service->fpsView()->TextEnabled());
    EXPECT_TRUE(service->levelButtonsRoot->activeSelf());
    menu->ToggleFpsView();
    EXPECT_FALSE(service->fpsView()->TextEnabled());
}

TEST(HiddenCode, CellsOfAThreeByThreeGrid) {
    struct Case {
        float x, y;
        int cell;
    };
    // 300 x 600: columns split at 100 and 200, rows at 200 and 400 (y from the bottom).
    const Case cases[] = {{0, 599, 0},   {150, 599, 1},   {299, 599, 2}, {0, 300, 3},
                          {150, 300, 4}, {299, 399, 5},   {0, 0, 6},     {100, 199.9f, 7},
                          {299, 0, 8},   {99.9f, 400, 0}, {300, 600, 2}, {-5, -5, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(HiddenCommand::CellOf({c.x, c.y}, 300, 600), c.cell) << c.x << "," << c.y;
}

TEST(HiddenCode, OnlyTheLatestPressesCount) {
    wm::Scene scene;
    auto* h = scene.CreateGameObject("Hidden")->AddComponent<HiddenCommand>();
    h->code = {0, 8, 0};
    int matches = 0;
    h->SetMatchAction([&] { ++matches; });
    auto press = [&](int cell) {
        h->Press({(float(cell % 3) + 0.5f) * 100, (2.5f - float(cell / 3)) * 100}, 300, 300);
    };
    for (int cell : {0, 8, 8, 0, 8}) press(cell);
    EXPECT_EQ(matches, 0);
    press(0);
    EXPECT_EQ(matches, 1);

    h->code.clear();
    h->Start();
    for (int cell = 0; cell < 9; ++cell) press(cell);
    EXPECT_EQ(matches, 1) << "an empty code matches nothing";
}

TEST_F(ServiceFrame, LowMemoryUnloadsWhatNothingUses) {
    StartAndSettle();
    std::weak_ptr<wm::Template> held = wm::Resources::Load<wm::Template>("Drumo/Prefabs/FpsView");
    ASSERT_FALSE(held.expired());
    wm::Application::NotifyLowMemory();
    EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace Drumo::HyperCasual::testing
