/*
 * Feeds events and user properties into an analytics queue, attaches a Firebase wrapper and reads
 * back the journals of the two sinks, the analytics SDK and attribution. Events wait while the
 * wrapper is initialising. Once that ends, attribution gets its copy whether or not the analytics
 * SDK is usable. Fixture tests using a real wrapper must let the dependency check finish before
 * expecting output, while the plain tests at the end check value construction and text formatting
 * with no SDK state.
 */
#include <gtest/gtest.h>

#include "tests/framework/services/services_fixture.h"

namespace Drumo::HyperCasual {
namespace {

using A = Analytics;
using testing::ServicesFixture;
using wm::testing::Records;
using Strings = std::vector<std::string>;

class AnalyticsQueue : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        adjust = MakeAdjust();
        adjust->ManualStart();
        queue = std::make_unique<Analytics>(adjust);
    }
    void TearDown() override {
        // The queue was built on the adjust pointer, so it is destroyed before the base fixture
        // takes its own state down.
        queue.reset();
        ServicesFixture::TearDown();
    }
    /// Until a real wrapper has finished its check.
    void AwaitCheck() {
        // The extra 0.1 carries the clock past the configured check time, so the answer is in
        // before the queue is asked to send.
        Frames(settings.dependencyCheckSeconds + 0.1);
        queue->TrySend();
    }
    // A plain pointer that this class does not free; tests also hand it to further queues.
    AdjustWrapper* adjust = nullptr;
    std::unique_ptr<Analytics> queue;
};

TEST_F(AnalyticsQueue, BacklogArrivesInOrderAfterTheUserProperties) {
    queue->AddEvent("zu_a", {});
    queue->AddEvent(A::EventType::LevelStart, {A::Param("total_play_time", 1.5)});
    queue->SetUserProperty({{{"test_group_0", "1"}, {"test_group_1", ""}}});
    queue->AddEvent("zu_b", {A::Param("arg", "x")});
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(false));
    queue->TrySend();
    // Three, not four: the user properties set between the events are not counted as a queued
    // event.
    EXPECT_EQ(queue->queuedCount(), 3u) << "held while the wrapper initialises";
    EXPECT_TRUE(AnalyticsEvents().empty());
    AwaitCheck();
    EXPECT_EQ(queue->queuedCount(), 0u);

    Strings calls;
    // Both kinds of call are read from one journal because their relative order is the point.
    // Querying each kind separately would lose it.
    for (auto& j : Journal("analytics"))
        if (j["call"] == "log_event" || j["call"] == "set_user_property")
            calls.push_back(std::string(j["call"]) + " " + std::string(j["name"]));
    // Properties come first although they were set after two events, and the one with an empty
    // value is still sent.
    EXPECT_EQ(calls, (Strings{"set_user_property test_group_0", "set_user_property test_group_1",
                              "log_event zu_a", "log_event level_start", "log_event zu_b"}));
    // Attribution has no call per property here: both travel together in one event named
    // user_properties.
    EXPECT_EQ(GenericEvents(), (Strings{"user_properties", "zu_a", "level_start", "zu_b"}));
    auto props = GenericRecords()[0]["callback_parameters"];
    // Each generic event opens with event_name and adid, followed by its own parameters. The adid
    // is known only at run time, hence the spliced JSON.
    EXPECT_EQ(props, nlohmann::json::parse(R"([{"key":"event_name","value":"user_properties"},
        {"key":"adid","value":")" + wm::Sdk::Attribution().GetAdid() +
                                           R"("},
        {"key":"test_group_0","value":"1"},{"key":"test_group_1","value":""}])"));
}

TEST_F(AnalyticsQueue, UserPropertiesAreSentOncePerProcess) {
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(false));
    queue->SetUserProperty({{{"test_group_0", "1"}}});
    AwaitCheck();
    EXPECT_TRUE(queue->userPropertySent());
    // The properties have already gone out, so this new value reaches neither sink.
    queue->SetUserProperty({{{"test_group_0", "2"}}});
    queue->TrySend();
    EXPECT_EQ(Records("analytics", "call", "set_user_property").size(), 1u);
    EXPECT_EQ(GenericEvents(), Strings{"user_properties"});
}

TEST_F(AnalyticsQueue, DummyWrapperDropsItsCopyAndAttributionGetsEverything) {
    queue->AddEvent("zu_a", {});
    queue->AddEvent(A::EventType::AppOpen, {});
    auto dummy = std::make_shared<FirebaseWrapper>(true);
    // A dummy is neither initialising nor ready. The first releases the queue, the second keeps
    // events from the analytics SDK, so code must not treat "not ready" as "keep waiting".
    EXPECT_FALSE(dummy->Initializing());
    EXPECT_FALSE(dummy->Ready());
    queue->SetFirebase(dummy);
    queue->TrySend();
    EXPECT_EQ(queue->queuedCount(), 0u) << "emptied at once";
    EXPECT_TRUE(AnalyticsEvents().empty());
    EXPECT_TRUE(Records("analytics", "call", "check_dependencies").empty()) << "no SDK start";
    EXPECT_EQ(GenericEvents(), (Strings{"zu_a", "app_open"}));
}

TEST_F(AnalyticsQueue, FailedDependencyCheckLeavesOnlyTheAttributionCopy) {
    wm::ServicesSettings s;
    s.dependencyCheckFails = true;
    Configure(s);
    adjust->ManualStart();
    // The wrapper starts its check on construction, so the failing settings have to be in place
    // before this line.
    auto wrapper = std::make_shared<FirebaseWrapper>(false);
    queue->SetFirebase(wrapper);
    queue->AddEvent("zu_a", {});
    AwaitCheck();
    wm::Log::DeliverPending();
    EXPECT_FALSE(wrapper->Initializing());
    EXPECT_FALSE(wrapper->Ready());
    EXPECT_TRUE(Logged(wm::LogLevel::Error, "Firebase Dependencies error: UnavailableOther"));
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "FirebaseApp.CheckAndFixDependenciesAsync End: time="));
    EXPECT_TRUE(AnalyticsEvents().empty());
    EXPECT_EQ(GenericEvents(), Strings{"zu_a"});
}

// Initialize(true) yields first_open and then session_start, Initialize(false) only session_start.
// Two queues sharing one attribution wrapper therefore give 2 + 1 = 3 events.
TEST_F(AnalyticsQueue, StartEventsFirstOpenBeforeSessionStartWithTheVersion) {
    queue->Initialize(true);
    Analytics second(adjust);
    second.Initialize(false);
    auto dummy = std::make_shared<FirebaseWrapper>(true);
    queue->SetFirebase(dummy);
    queue->TrySend();
    second.SetFirebase(dummy);
    second.TrySend();
    EXPECT_EQ(GenericEvents(), (Strings{"zu_first_open", "zu_session_start", "zu_session_start"}));
    // Index 2 is the first parameter of the event itself, after event_name and adid. The nested
    // braces build a JSON object with two keys, not an array.
    for (auto& j : GenericRecords())
        EXPECT_EQ(j["callback_parameters"][2],
                  nlohmann::json({{"key", "version"}, {"value", wm::Application::version()}}));
}

TEST_F(AnalyticsQueue, RevenueAndPurchaseReachBothReports) {
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(false));
    AwaitCheck();
    // The two reports use "placement" differently: analytics gets the first argument,
    // "interstitial", while attribution gets the last, "level_end". Network and ad unit go to
    // attribution only.
    queue->AddRevenueEvent("interstitial", 0.015, "AppLovin", "unit01", "level_end");
    queue->AddPurchaseEvent({"gems_100", 1.99, "EUR", "1,99 €"});
    auto events = Records("analytics", "call", "log_event");
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["name"], "zu_revenue");
    EXPECT_EQ(events[0]["parameters"], nlohmann::json::parse(R"([
        {"name":"placement","type":"string","value":"interstitial"},
        {"name":"revenue","type":"double","value":0.015}])"));
    // The formatted price "1,99 €" is not among the parameters; it is checked in the log line
    // instead.
    EXPECT_EQ(events[1]["parameters"], nlohmann::json::parse(R"([
        {"name":"id","type":"string","value":"gems_100"},
        {"name":"price","type":"double","value":1.99},
        {"name":"currency","type":"string","value":"EUR"}])"));
    auto rev = Records("attribution", "call", "track_ad_revenue");
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_EQ(rev[0]["source"], "applovin_max_sdk");
    EXPECT_EQ(rev[0]["currency"], "USD");
    EXPECT_EQ(rev[0]["revenue"], 0.015);
    EXPECT_EQ(rev[0]["network"], "AppLovin");
    EXPECT_EQ(rev[0]["ad_unit"], "unit01");
    EXPECT_EQ(rev[0]["placement"], "level_end");
    // The game has no purchase token: the SDK gets the event and refuses it.
    auto purchase = Records("attribution", "call", "track_event").back();
    // A refused event is still journalled with its revenue and currency, next to the error.
    EXPECT_EQ(purchase["revenue"], 1.99);
    EXPECT_EQ(purchase["currency"], "EUR");
    EXPECT_EQ(purchase["error"], "missing event token");
    EXPECT_TRUE(Logged(wm::LogLevel::Info, "PurchaseEvent: gems_100 1.99 EUR 1,99 €"));
}

/// Answers its check at once and fails on the events it is told to.
class ThrowingSdk final : public wm::IAnalyticsSdk {
public:
    // Answers inside the call itself, so a wrapper built on this SDK is past its check without any
    // frames passing.
    void CheckAndFixDependenciesAsync(std::function<void(wm::DependencyStatus)> done) override {
        done(wm::DependencyStatus::Available);
    }
    void LogEvent(const std::string& name) override { LogEvent(name, {}); }
    // Throws before recording, so the list holds accepted events only. The overload without
    // parameters forwards here and fails the same way.
    void LogEvent(const std::string& name, const std::vector<wm::AnalyticsParameter>&) override {
        if (name == "zu_bad") throw std::runtime_error("sdk refused");
        logged.push_back(name);
    }
    void SetUserProperty(const std::string&, const std::string&) override {}
    Strings logged;
};

TEST_F(AnalyticsQueue, AnSdkExceptionIsLoggedAndTheEventStillReachesAttribution) {
    ThrowingSdk sdk;
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(false, &sdk));
    queue->AddEvent("zu_bad", {});
    queue->AddEvent("zu_good", {});
    // No TrySend was needed: with the check already answered, adding an event also sends it. The
    // failed event is not kept for a retry.
    EXPECT_EQ(queue->queuedCount(), 0u);
    EXPECT_EQ(sdk.logged, Strings{"zu_good"});
    EXPECT_TRUE(Logged(wm::LogLevel::Exception, "sdk refused"));
    EXPECT_EQ(GenericEvents(), (Strings{"zu_bad", "zu_good"}));
}

TEST_F(AnalyticsQueue, AWrapperGoneBeforeItsCheckAnswersLeavesNothingBehind) {
    auto wrapper = std::make_shared<FirebaseWrapper>(false);
    EXPECT_TRUE(wrapper->Initializing());
    // Drops the only owner while the check is still pending.
    wrapper.reset();
    Frames(1);  // the check answers into flags that outlive the wrapper
    // The answer still arrives after the wrapper is gone, so the callback must not touch the
    // wrapper's members.
    EXPECT_EQ(Records("analytics", "callback", "dependencies_checked").size(), 1u);
}

// The limit counts UTF-16 units, not bytes or characters, and a surrogate pair is never split.
TEST(AnalyticsCut, StringValuesCutAt99Utf16Units) {
    std::string e = "\xC3\xA9";          // é: one unit, two bytes
    std::string g = "\xF0\x9F\x98\x80";  // 😀: two units, four bytes
    auto rep = [](const std::string& s, int n) {
        std::string o;
        for (int i = 0; i < n; ++i) o += s;
        return o;
    };
    // Worked through: 49 emoji take 98 units and a 50th would end at 100, so 98 are kept. With one
    // leading "a", 49 pairs end exactly at 99. With "aa", 48 pairs end at 98 and the next would
    // not fit.
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(120, 'a'), std::string(99, 'a')},
        {std::string(99, 'a'), std::string(99, 'a')},
        {std::string(98, 'a'), std::string(98, 'a')},
        {rep(e, 120), rep(e, 99)},
        {rep(g, 60), rep(g, 49)},
        {"a" + rep(g, 60), "a" + rep(g, 49)},
        {"aa" + rep(g, 60), "aa" + rep(g, 48)},  // the pair would end at unit 100
    };
    for (const Case& c : cases) {
        A::Param p("arg", c.in);
        EXPECT_EQ(p.StringValue, c.out) << c.in.size() << " bytes";
        EXPECT_EQ(p.ValueType, A::ValueType::String);
    }
    // The cast selects the C string overload. Null becomes an empty string, under a custom name as
    // well as a built-in type.
    EXPECT_EQ(A::Param("arg", static_cast<const char*>(nullptr)).StringValue, "");
    EXPECT_EQ(A::Param(A::ParamType::LevelName, static_cast<const char*>(nullptr)).StringValue, "");
}

TEST(AnalyticsParam, ConstructorsSetTypeAndValueKind) {
    A::Param i(A::ParamType::Index, 7);
    EXPECT_EQ(i.Type, A::ParamType::Index);
    EXPECT_EQ(i.ValueType, A::ValueType::Int);
    EXPECT_EQ(i.IntValue, 7);
    // The value fields not in use stay at zero or empty.
    EXPECT_EQ(i.FloatValue, 0);
    EXPECT_EQ(i.StringValue, "");
    A::Param f("level_time", 2.5);
    // A name given as text makes the parameter Custom and is kept in CustomName.
    EXPECT_EQ(f.Type, A::ParamType::Custom);
    EXPECT_EQ(f.CustomName, "level_time");
    EXPECT_EQ(f.ValueType, A::ValueType::Float);
    EXPECT_EQ(f.FloatValue, 2.5);
    A::Event custom("zu_x", {});
    EXPECT_EQ(custom.Type, A::EventType::Custom);
    EXPECT_EQ(custom.CustomName, "zu_x");
    A::Event level(A::EventType::LevelEnd, {f});
    // A built-in event type leaves CustomName unset.
    EXPECT_FALSE(level.CustomName);
}

TEST_F(AnalyticsQueue, LongAndMissingStringsArriveCutAndEmptyAtBothSinks) {
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(false));
    AwaitCheck();
    queue->AddEvent("zu_error", {A::Param("arg", std::string(120, 'x')),
                                 A::Param("none", static_cast<const char*>(nullptr))});
    auto ev = Records("analytics", "call", "log_event").at(0);
    EXPECT_EQ(ev["parameters"][0]["value"], std::string(99, 'x'));
    EXPECT_EQ(ev["parameters"][1]["value"], "");
    auto params = Records("attribution", "call", "track_event").back()["callback_parameters"];
    // Positions 2 and 3 here match 0 and 1 in the analytics record, because event_name and adid
    // come first. The null value is sent as an empty string, not left out.
    EXPECT_EQ(params[2]["value"], std::string(99, 'x'));
    EXPECT_EQ(params[3]["value"], "");
}

// 0.1 has no exact double; the nearest is about 0.10000000000000000555, which rounds to a final 6
// at 18 decimals. 1e-19 is too small to show and becomes zero. Non-finite values are written as
// words.
TEST(AdjustFloatText, FixedPointWith18Decimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.500000000000000000"},
        {1, "1.000000000000000000"},
        {-2.25, "-2.250000000000000000"},
        {0.1, "0.100000000000000006"},
        {1e-19, "0.000000000000000000"},
        {1234567.125, "1234567.125000000000000000"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(AdjustWrapper::FormatF18(c.value), c.text) << c.value;
}

TEST_F(AnalyticsQueue, GenericEventCarriesTypedValuesAsText) {
    queue->SetFirebase(std::make_shared<FirebaseWrapper>(true));
    // Five parameters go in and four come out after the two leading entries: the nameless one is
    // skipped and "tail" moves up. Floats get 18 decimals, integers none.
    queue->AddEvent(
        A::EventType::LevelEnd,
        {A::Param("level_time", 0.5), A::Param(A::ParamType::Index, int64_t(42)),
         A::Param(A::ParamType::LevelName, "Level 3"), A::Param("", 1.0), A::Param("tail", "t")});
    auto params = Records("attribution", "call", "track_event").back()["callback_parameters"];
    EXPECT_EQ(params, nlohmann::json::parse(R"([{"key":"event_name","value":"level_end"},
        {"key":"adid","value":")" + wm::Sdk::Attribution().GetAdid() +
                                            R"("},
        {"key":"level_time","value":"0.500000000000000000"},
        {"key":"index","value":"42"},
        {"key":"level_name","value":"Level 3"},
        {"key":"tail","value":"t"}])"))
        << "the custom parameter without a name is left out";
}

}  // namespace
}  // namespace Drumo::HyperCasual
