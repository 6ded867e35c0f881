#include <gtest/gtest.h>

#include <thread>

#include "engine/assets/template.h"
#include "tests/framework/services/services_fixture.h"

namespace Drumo::HyperCasual {
namespace {

using testing::ServicesFixture;
using wm::testing::Records;
using Strings = std::vector<std::string>;

using AdjustWrapperTest = ServicesFixture;

TEST_F(AdjustWrapperTest, StartsTheSdkAndSendsTheSessionToken) {
    MakeAdjust()->ManualStart();
    auto start = Records("attribution", "call", "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["environment"], "production");
    EXPECT_EQ(start[0]["cost_data"], true);
    // The journal holds the length of the app token, not its text, so the size is what can be
    // compared.
    EXPECT_EQ(start[0]["app_token_length"], keys.adjustAppToken.size());
    EXPECT_EQ(TokenEvents(), Strings{"sess01"});
}

// Covers both wrappers: one is started by hand, the other by its first level call. That second
// wrapper gets two calls but may log one error, because the later call finds it already in the
// Error state. A retry on each call would give three lines instead of two.
TEST_F(AdjustWrapperTest, WithoutAKeySourceTheSdkStaysUnstartedAndItIsAnError) {
    SetAttributionKeySource(nullptr);
    AdjustWrapper* a = MakeAdjust();
    a->ManualStart();
    auto* w = scene->CreateGameObject("W")->AddComponent<ScalabilityAdWrapper>();
    w->OnLevelStart();
    w->OnLevelEnd(true);
    EXPECT_EQ(w->state(), ScalabilityAdWrapper::State::Error);
    EXPECT_TRUE(Records("attribution", "call", "start").empty());
    EXPECT_TRUE(TokenEvents().empty());
    int errors = 0;
    for (auto& [level, message] : logs)
        errors += level == wm::LogLevel::Error && message.find("key source") != std::string::npos;
    EXPECT_EQ(errors, 2) << "one for each wrapper, once";
}

// A level end sends end001 whether the level was won or not, and true adds loop01 after it, so the
// two ends here give three tokens.
TEST_F(AdjustWrapperTest, LevelTokensAndEmptyTokensSendNothing) {
    AdjustWrapper* a = MakeAdjust();
    a->ManualStart();
    a->OnLevelStart();
    a->OnLevelEnd(false);
    a->OnLevelEnd(true);
    EXPECT_EQ(TokenEvents(), (Strings{"sess01", "start1", "end001", "end001", "loop01"}));

    // The keys are emptied before b exists, so b works with the empty ones at whatever moment it
    // reads them.
    keys.adjustLevelStartEventToken.clear();
    keys.adjustGenericEventToken.clear();
    AdjustWrapper* b = MakeAdjust();
    b->ManualStart();  // refused by the started SDK, but the keys are b's
    // Counted after b's start, so that whatever the start sends is not mistaken for the level
    // event.
    size_t before = Records("attribution", "call", "track_event").size();
    b->OnLevelStart();
    EXPECT_EQ(Records("attribution", "call", "track_event").size(), before);
    b->SendEvent(Analytics::Event("zu_a", {}));
    auto last = Records("attribution", "call", "track_event").back();
    EXPECT_EQ(last["event_token"], "") << "the generic event is handed over without a token";
    EXPECT_EQ(last["callback_parameters"][0]["value"], "zu_a");
}

// With an interval of 2 s, 100 frames of 0.05 s reach 5 s: events fall due at about 2 s and 4 s,
// and the next at 6 s is out of reach. The spare second keeps rounding of the summed frame times
// from changing the count.
TEST_F(AdjustWrapperTest, EngagementEventEveryIntervalOfGameTime) {
    AdjustWrapper* a = MakeAdjust();
    a->engagementEventInterval = 2;
    a->ManualStart();
    for (int i = 0; i < 100; ++i) {  // 5 s of game time
        scene->Frame(0.05);
        a->ManualUpdate();
    }
    EXPECT_EQ(TokenEvents(), (Strings{"sess01", "eng001", "eng001"}));
    // Another 5 s of unscaled time would bring events at 6, 8 and 10 s, so an unchanged count
    // shows that the interval follows scaled time. The scale is global and must be put back for
    // the tests that follow.
    wm::Time::timeScale = 0;
    for (int i = 0; i < 100; ++i) {
        scene->Frame(0.05);
        a->ManualUpdate();
    }
    wm::Time::timeScale = 1;
    EXPECT_EQ(TokenEvents().size(), 3u) << "scaled time";
}

TEST_F(AdjustWrapperTest, AttributionArrivesOnTheMainThreadAndIsKept) {
    wm::ServicesSettings s;
    s.attributionNetwork = "Unattributed";
    s.attributionTrackerName = "Unattributed";
    s.attributionTrackerToken = "tr0001";
    // Configure has to come before the wrapper starts, so that the start reaches the SDK that
    // carries these values.
    Configure(s);
    AdjustWrapper* a = MakeAdjust();
    a->ManualStart();
    Frames(0.9);
    EXPECT_FALSE(a->Attribution());
    Frames(0.2);
    ASSERT_TRUE(a->Attribution());
    const auto& info = *a->Attribution();
    EXPECT_EQ(info.AdId, wm::Sdk::Attribution().GetAdid());
    // Fields that were not given keep their label and print nothing after it. The id comes from
    // the SDK, not from the settings above.
    EXPECT_EQ(info.ToString(), "[AttributeionInfo]\n\tAdId: " + info.AdId +
                                   "\n\tNetwork: Unattributed\n\tAdGroup: \n\tCampaign: \n"
                                   "\tCreative: \n\tClickLabel: \n\tTrackerName: Unattributed\n"
                                   "\tTrackerToken: tr0001\n\tCostType: \n\tCostAmount: \n"
                                   "\tCostCurrency: \n\tFbInstallReferrer: \n");
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "[AttributeionInfo]\n\tAdId: "));
}

// The object goes while the attribution is still on its way. The callback record proves that it
// really fired, so the test cannot pass merely because nothing arrived.
TEST_F(AdjustWrapperTest, AttributionForAWrapperThatIsGoneIsDropped) {
    AdjustWrapper* a = MakeAdjust();
    a->ManualStart();
    wm::Destroy(&a->gameObject());
    Frames(2);  // the callback comes, finds nothing, and nothing breaks
    EXPECT_EQ(Records("attribution", "callback", "attribution_changed").size(), 1u);
}

TEST_F(AdjustWrapperTest, AttributionTextShowsACostAmount) {
    AdjustWrapper::AttributionInfo i;
    // A quarter is exact in binary, so the text has no rounding digits.
    i.CostAmount = 0.25;
    EXPECT_NE(i.ToString().find("\tCostAmount: 0.25\n"), std::string::npos);
}

// Both entry points lead to the same SDK call, hence two records, and neither needs ManualStart
// first.
TEST_F(AdjustWrapperTest, AttStatusChecks) {
    AdjustWrapper* a = MakeAdjust();
    a->OnMaxSdkInitialized();
    a->CheckNewAttStatus();
    EXPECT_EQ(Records("attribution", "call", "check_for_new_att_status").size(), 2u);
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "Adjust.checkForNewAttStatus() called."));
}

/// The kit on an object with its wrapper, as its template makes it.
class CpiTestKitTest : public ServicesFixture {
protected:
    // The wrapper is assigned before any frame runs, because the kit's own Start comes with the
    // first frame and starts the wrapper through this reference.
    CpiTestKit* MakeKit() {
        wm::GameObject* go = scene->CreateGameObject("CpiKit");
        auto* adjust = go->AddComponent<AdjustWrapper>();
        auto* kit = go->AddComponent<CpiTestKit>();
        kit->adjust = adjust;
        return kit;
    }
    // The kit's analytics keeps events queued until it has a Firebase wrapper, so one is supplied
    // and TrySend empties the queue. The result covers the whole journal, earlier launches
    // included, not just this kit.
    std::vector<std::string> Queued(CpiTestKit* kit) {
        kit->analytics()->SetFirebase(std::make_shared<FirebaseWrapper>(true));
        kit->analytics()->TrySend();
        return GenericEvents();
    }
    /// A new process: a new scene, the store read back from its file, new stand-ins.
    void Restart() {
        // Assigning the new scene destroys the old one before the store is reopened and the SDKs
        // are replaced. Pointers to an earlier kit dangle from here on, so callers must make a new
        // one.
        scene = std::make_unique<wm::Scene>();
        wm::PlayerPrefs::Open(dir);
        Configure(settings);
    }
};

TEST_F(CpiTestKitTest, FirstLaunchSavesTheRecordAndReportsTheFirstOpen) {
    CpiTestKit* kit = MakeKit();
    scene->Frame(0.02);
    EXPECT_EQ(kit->state(), CpiTestKit::State::Ready);
    // Compared as exact text, so a new or renamed field fails here. The time is 0.0 although a
    // frame of 0.02 s has run, since the record is written at the start, before that frame is
    // counted.
    EXPECT_EQ(wm::PlayerPrefs::GetString(CpiTestKit::playerPrefsSaveDataKey),
              R"({"levelIndex":0,"totalPlayTime":0.0})");
    EXPECT_EQ(Queued(kit), (Strings{"zu_first_open", "zu_session_start"}));
    EXPECT_EQ(Records("attribution", "call", "start").size(), 1u);

    Restart();
    kit = MakeKit();
    scene->Frame(0.02);
    EXPECT_EQ(Queued(kit), (Strings{"zu_first_open", "zu_session_start", "zu_session_start"}))
        << "the second launch adds only a session start";
}

TEST_F(CpiTestKitTest, RecordsOfOtherBuildsAndDamagedRecords) {
    // A stored text with what the kit should make of it. When firstOpen is true the record counts
    // as damaged: an exception is logged, the play time starts at 0 and the launch reports a first
    // open. A missing or unknown field is not damage.
    struct Case {
        const char* stored;
        bool firstOpen;
        double playTime;
    } cases[] = {
        {R"({"totalPlayTime": 12.5, "levelIndex": 3, "addedLater": [1]})", false, 12.5},
        {R"({"levelIndex": 3})", false, 0},
        {R"({not json)", true, 0},
        {R"([1, 2])", true, 0},
        {R"({"totalPlayTime": "long"})", true, 0},
    };
    for (const Case& c : cases) {
        Restart();
        // Stored after Restart, because Restart rereads the store from its file.
        wm::PlayerPrefs::SetString(CpiTestKit::playerPrefsSaveDataKey, c.stored);
        logs.clear();
        CpiTestKit* kit = MakeKit();
        // Started by hand rather than by a frame, which would add its own time to the stored play
        // time.
        kit->ManualStart();
        ASSERT_TRUE(kit->saveData()) << c.stored;
        EXPECT_DOUBLE_EQ(kit->saveData()->totalPlayTime, c.playTime) << c.stored;
        EXPECT_EQ(Logged(wm::LogLevel::Exception, "CpiTestKit"), c.firstOpen) << c.stored;
        EXPECT_TRUE(Logged(wm::LogLevel::Info, std::string("CpiTestKit.SaveData: ") + c.stored));
        kit->analytics()->SetFirebase(std::make_shared<FirebaseWrapper>(true));
        // The journal grows from case to case, so this count is also the index of the first event
        // of the present launch.
        size_t before = GenericEvents().size();
        kit->analytics()->TrySend();
        Strings all = GenericEvents();
        ASSERT_GT(all.size(), before);
        EXPECT_EQ(all[before] == "zu_first_open", c.firstOpen) << c.stored;
    }
}

// ManualStart comes first and the kit's Start follows with the frame. A second pass would double
// the SDK start and both queued events.
TEST_F(CpiTestKitTest, StartedEarlyByTheServicesItDoesNotStartAgain) {
    CpiTestKit* kit = MakeKit();
    kit->ManualStart();
    scene->Frame(0.02);  // its own Start
    EXPECT_EQ(Records("attribution", "call", "start").size(), 1u);
    EXPECT_EQ(Queued(kit), (Strings{"zu_first_open", "zu_session_start"}));
}

TEST_F(CpiTestKitTest, CountsCappedPlayTimeAndHandsItsServicesOver) {
    CpiTestKit* kit = MakeKit();
    kit->adjust->engagementEventInterval = 1;
    scene->Frame(0.02);
    // The total becomes 0.02 + 0.333 = 0.353 s instead of 1.02 s, so one long hitch cannot inflate
    // the play time.
    scene->Frame(1.0);  // capped at a third of a second
    EXPECT_NEAR(kit->saveData()->totalPlayTime, 0.02 + 1.0 / 3.0, 1e-6);
    CpiTestKit::Services s = kit->HandOver();
    EXPECT_EQ(kit->state(), CpiTestKit::State::Released);
    EXPECT_EQ(kit->analytics(), nullptr);
    EXPECT_FALSE(kit->adjust);
    ASSERT_TRUE(s.adjust);
    ASSERT_TRUE(s.analytics);
    size_t tokens = TokenEvents().size();
    // Four seconds in steps below the cap: an interval of 1 s would have sent several engagement
    // events, while the play time reaches about 4.35 s.
    for (int i = 0; i < 20; ++i) scene->Frame(0.2);
    EXPECT_EQ(TokenEvents().size(), tokens) << "no engagement events once handed over";
    EXPECT_GT(kit->saveData()->totalPlayTime, 4.0) << "its own play time goes on";
    EXPECT_EQ(s.analytics->queuedCount(), 2u) << "the queue waits for its new owner";
}

// The saved total is 0.02 + 0.25 = 0.27 s, as both frames are below the cap.
TEST_F(CpiTestKitTest, PauseSavesAndMovesTheLevelStartByTheSuspension) {
    CpiTestKit* kit = MakeKit();
    scene->Frame(0.02);
    scene->Frame(0.25);
    auto before = kit->levelStartTime();
    kit->OnApplicationPause(true);
    EXPECT_TRUE(kit->inSuspend());
    std::string saved = wm::PlayerPrefs::GetString(CpiTestKit::playerPrefsSaveDataKey);
    EXPECT_NEAR(nlohmann::json::parse(saved)["totalPlayTime"].get<double>(), 0.27, 1e-6) << saved;
    // A real sleep is needed, because the level start is a wall clock time that frames do not
    // move. If the second pause overwrote the first time, the shift would be close to zero and the
    // last check would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    kit->OnApplicationPause(true);  // a second pause keeps the first time
    kit->OnApplicationPause(false);
    EXPECT_FALSE(kit->inSuspend());
    EXPECT_GE(kit->levelStartTime() - before, std::chrono::milliseconds(30));
}

// Both launchers are present from the first frame, so the second must notice a kit made within the
// same frame. The extra frame leaves the new kit time to reach Ready.
TEST_F(CpiTestKitTest, LauncherMakesOneKitFromItsTemplate) {
    wm::Resources::SetRoot(WM_ASSET_DIR);
    scene->CreateGameObject("L1")->AddComponent<CpiTestKitLauncher>();
    scene->CreateGameObject("L2")->AddComponent<CpiTestKitLauncher>();
    scene->Frame(0.02);
    scene->Frame(0.02);
    int kits = 0;
    for (wm::GameObject* g : scene->GetRootGameObjects())
        if (auto* k = g->GetComponent<CpiTestKit>()) {
            ++kits;
            EXPECT_TRUE(k->adjust) << "the template wires its wrapper";
            EXPECT_EQ(k->state(), CpiTestKit::State::Ready);
        }
    EXPECT_EQ(kits, 1);
}

using ScalabilityAdWrapperTest = ServicesFixture;

TEST_F(ScalabilityAdWrapperTest, StartsLazilyAndSendsTokenEvents) {
    auto* w = scene->CreateGameObject("W")->AddComponent<ScalabilityAdWrapper>();
    w->engagementEventInterval = 1;
    EXPECT_EQ(w->state(), ScalabilityAdWrapper::State::NotStarted);
    // A level call starts the SDK by itself, so the session token precedes the tokens of this
    // level end.
    w->OnLevelEnd(true);  // before its own start
    EXPECT_EQ(w->state(), ScalabilityAdWrapper::State::SdkInitialized);
    // At an interval of 1 s this gives two engagement events, the third being due at 3 s. It is
    // also long enough for the attribution to arrive.
    for (int i = 0; i < 50; ++i) scene->Frame(0.05);  // 2.5 s, its start again changes nothing
    w->OnLevelStart();
    w->SendAdjustEvent("");
    w->SendAdjustEvent("custom");
    EXPECT_EQ(TokenEvents(),
              (Strings{"sess01", "end001", "loop01", "eng001", "eng001", "start1", "custom"}));
    EXPECT_EQ(Records("attribution", "call", "start").size(), 1u);
    ASSERT_TRUE(w->Attribution());
    std::string text = w->Attribution()->ToString();
    // This wrapper's text stops at the cost currency, unlike that of AdjustWrapper, which goes on
    // with FbInstallReferrer.
    EXPECT_TRUE(text.ends_with("\tCostCurrency: \n")) << text;
    EXPECT_EQ(text.find("FbInstallReferrer"), std::string::npos);
}

TEST_F(ScalabilityAdWrapperTest, LauncherMakesOneWrapper) {
    wm::Resources::SetRoot(WM_ASSET_DIR);
    scene->CreateGameObject("L")->AddComponent<ScalabilityAdWrapperLauncher>();
    scene->Frame(0.02);
    // Added a frame later, so this launcher meets a wrapper that already exists, whereas the kit's
    // launchers compete within one frame. The single session token shows that no second start
    // happened either.
    scene->CreateGameObject("L2")->AddComponent<ScalabilityAdWrapperLauncher>();
    scene->Frame(0.02);
    scene->Frame(0.02);
    int n = 0;
    for (wm::GameObject* g : scene->GetRootGameObjects())
        if (g->GetComponent<ScalabilityAdWrapper>()) ++n;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(TokenEvents(), Strings{"sess01"});
}

}  // namespace
}  // namespace Drumo::HyperCasual
