// Weak and strong vibrations: the rate limit, device failures, and the player's stored switch.

#include <fstream>
#include <stdexcept>

#include "engine/core/scene.h"
#include "engine/platform/sdk.h"
#include "engine/platform/sdk_journal.h"
#include "framework/services/vibration_toggle_button.h"
#include "service_test.h"

namespace test {
namespace {

using Drumo::Vibrator;
using wm::LogLevel;

// Stands in for the phone's motor: it answers HasVibrator from a flag and keeps the requested
// lengths in order, so tests can compare fired with an exact list.
class FakeDevice final : public wm::IVibration {
public:
    explicit FakeDevice(bool has = true) : has(has) {}
    bool HasVibrator() override { return has; }
    void Vibrate(int milliseconds) override {
        // Recorded before the throw, so that a failing call still shows up in fired as an attempt.
        fired.push_back(milliseconds);
        if (!failWith.empty()) throw std::runtime_error(failWith);
    }
    Vibrator::DeviceSource Source() {
        // Hands out a bare pointer to this object, which must therefore stay in place as long as a
        // vibrator may call the source.
        return [this] { return this; };
    }
    bool has;
    std::string failWith;
    std::vector<int> fired;
};

// Time in seconds, moved by hand; the closure reads now at each call, so a later change reaches a
// vibrator already built.
struct Clock {
    double now = 100;
    Vibrator::Clock Fn() {
        return [this] { return now; };
    }
};

TEST(VibrationRate, VibrationsCloserThanAnEighthOfASecondToTheLastOneAreDropped) {
    // Times are binary fractions, so that the differences are exact.
    struct Request {
        double at;
        bool strong;
    };
    // The gap is measured from the last vibration that fired, not from the last request: 0.125
    // fires although 0.1 was asked just before it. A gap of exactly 0.125 is enough, and both
    // strengths share the limit, so the weak request at 0.1875 falls to the strong one at 0.125.
    const Request requests[] = {{0, true},       {0.0625, true}, {0.1, false}, {0.125, true},
                                {0.1875, false}, {0.25, false},  {0.5, true}};
    FakeDevice device;
    Clock clock;
    Vibrator vibrator(device.Source(), clock.Fn());
    for (const Request& r : requests) {
        clock.now = 100 + r.at;
        r.strong ? vibrator.VibrateStrong() : vibrator.VibrateWeak();
    }
    // Fired at 0 (strong), 0.125 (strong), 0.25 (weak), 0.5 (strong).
    EXPECT_EQ(device.fired, (std::vector<int>{125, 125, 16, 125}));
}

TEST(VibrationRate, TheFirstRequestAlwaysFires) {
    FakeDevice device;
    Clock clock;
    // At time 0 a limiter whose last firing time began as 0 would see no gap and drop this
    // request.
    clock.now = 0;
    Vibrator vibrator(device.Source(), clock.Fn());
    vibrator.VibrateWeak();
    EXPECT_EQ(device.fired, (std::vector<int>{16}));
}

TEST(VibrationRate, AFailedDeviceCallIsLoggedReportedAndStillCountsAsFired) {
    LogCapture log;
    FakeDevice device;
    device.failWith = "motor busy";
    Clock clock;
    Vibrator vibrator(device.Source(), clock.Fn());
    std::vector<std::string> errors;
    vibrator.OnError = [&](const std::string& e) { errors.push_back(e); };
    vibrator.VibrateStrong();
    // Half the minimum gap after the failed call. The failure has started the interval, so this
    // request never reaches the device, which leaves one error, one log entry and one attempt.
    clock.now += 0.0625;
    vibrator.VibrateStrong();
    EXPECT_EQ(errors, (std::vector<std::string>{"motor busy"}));
    EXPECT_EQ(log.Count(LogLevel::Exception, "motor busy"), 1);
    EXPECT_EQ(device.fired.size(), 1u);
}

TEST(VibrationRate, EnabledTellsWhetherTheDeviceHasAVibratorAndIsNotConsulted) {
    FakeDevice none(false);
    Vibrator vibrator(none.Source());
    EXPECT_FALSE(vibrator.Enabled);
    vibrator.VibrateWeak();
    EXPECT_EQ(none.fired.size(), 1u) << "callers check HasVibrator when they care";
    Vibrator nothing([] { return nullptr; });
    EXPECT_FALSE(nothing.Enabled);
    // With a null device the request must simply do nothing; an exception here would fail the
    // test.
    nothing.VibrateStrong();
}

class VibrationSwitch : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Vibrator::ResetInstanceForTesting(device.Source(), clock.Fn());
        service->LoadSaveData();
    }
    void TearDown() override {
        // Replaces the instance whose closures point into this fixture, before device and clock
        // are destroyed.
        Vibrator::ResetInstanceForTesting();
        ServiceTest::TearDown();
    }
    FakeDevice device;
    Clock clock;
};

TEST_F(VibrationSwitch, IsOnForANewPlayerAndForwardsToTheDevice) {
    EXPECT_TRUE(service->HasVibrator());
    EXPECT_TRUE(service->VibrationEnabled());
    Drumo::IVibrator& v = service->Vibrator();
    v.VibrateWeak();
    clock.now += 1;
    v.VibrateStrong();
    EXPECT_EQ(device.fired, (std::vector<int>{16, 125}));
}

TEST_F(VibrationSwitch, OffStopsBothStrengthsAndSurvivesARestart) {
    service->SetEnableVibration(false);
    EXPECT_EQ(StoredOnDisk()["vibrationEnabled"], false);
    Relaunch();
    service->LoadSaveData();
    EXPECT_FALSE(service->VibrationEnabled());
    service->VibrateWeak();
    // Moves past the rate limit, so that only the switch can be what stops the strong vibration.
    clock.now += 1;
    service->VibrateStrong();
    EXPECT_TRUE(device.fired.empty());

    service->SetEnableVibration(true);
    // The clock has not moved since the suppressed request, so this fires only because a request
    // stopped by the switch does not start the interval.
    service->VibrateStrong();
    EXPECT_EQ(device.fired, (std::vector<int>{125}));
}

TEST_F(VibrationSwitch, ADeviceWithoutAVibratorReportsNone) {
    FakeDevice none(false);
    Vibrator::ResetInstanceForTesting(none.Source());
    EXPECT_FALSE(service->HasVibrator());
}

TEST_F(VibrationSwitch, ThePlatformDeviceIsUsedWhenNoOtherIsGiven) {
    wm::ServicesSettings settings;
    settings.simulateVibrator = true;  // headless: no haptics, vibrations only journalled
    wm::Sdk::Configure(settings);
    Vibrator::ResetInstanceForTesting({}, clock.Fn());
    EXPECT_TRUE(service->HasVibrator());
    // Strong fires at 0, the weak one at 0.0625 is dropped, and the weak one at 0.125 fires: the
    // journal holds 125 and 16.
    service->VibrateStrong();
    clock.now += 0.0625;
    service->VibrateWeak();
    clock.now += 0.0625;
    service->VibrateWeak();

    std::ifstream journal(wm::SdkJournal::PathOf("vibration"));
    std::vector<int> lines;
    for (std::string line; std::getline(journal, line);)
        lines.push_back(nlohmann::json::parse(line).at("milliseconds").get<int>());
    EXPECT_EQ(lines, (std::vector<int>{125, 16}));
    wm::Sdk::Shutdown();
}

TEST(VibrationToggle, HiddenWhenUnsupportedElseClicksFlipTheStateAndItsIcon) {
    wm::Scene scene;
    auto on = std::make_shared<wm::Sprite>(), off = std::make_shared<wm::Sprite>();
    auto make = [&] {
        wm::GameObject* go = scene.CreateGameObject("toggle");
        auto* toggle = go->AddComponent<Drumo::HyperCasual::VibrationToggleButton>();
        toggle->button = go->AddComponent<wm::Button>();
        toggle->icon = go->AddComponent<wm::Image>();
        toggle->onSprite = on;
        toggle->offSprite = off;
        return toggle;
    };

    auto* unsupported = make();
    unsupported->ManualStart(false, true);
    EXPECT_FALSE(unsupported->gameObject().activeSelf());

    auto* toggle = make();
    toggle->ManualStart(true, true);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(toggle->icon->sprite, on);
    EXPECT_FALSE(toggle->Clicked());
    toggle->button->onClick.Invoke();
    EXPECT_TRUE(toggle->Clicked());
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(toggle->icon->sprite, off);
    toggle->ResetClicked();
    toggle->ManualStart(true, false);  // a second start adds no second listener
    // The state was just started as off. One listener flips it to on; two would flip it twice and
    // leave it off.
    toggle->button->onClick.Invoke();
    EXPECT_TRUE(toggle->Clicked());
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(toggle->icon->sprite, on);
}

}  // namespace
}  // namespace test
