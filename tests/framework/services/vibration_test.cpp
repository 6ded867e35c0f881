// Weak and strong vibrations: the rate limit, device failures, and the player's stored switch.

#include "service_test.h"

namespace test {
namespace {

using Drumo::VibrationDevice;
using Drumo::Vibrator;
using wm::LogLevel;

class FakeDevice final : public VibrationDevice {
public:
    explicit FakeDevice(bool has = true) : has(has) {}
    bool HasVibrator() override { return has; }
    bool Vibrate(int milliseconds, std::string& error) override {
        fired.push_back(milliseconds);
        if (failWith.empty()) return true;
        error = failWith;
        return false;
    }
    bool has;
    std::string failWith;
    std::vector<int> fired;
};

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
    const Request requests[] = {{0, true},       {0.0625, true}, {0.1, false}, {0.125, true},
                                {0.1875, false}, {0.25, false},  {0.5, true}};
    auto device = std::make_shared<FakeDevice>();
    Clock clock;
    Vibrator vibrator(device, clock.Fn());
    for (const Request& r : requests) {
        clock.now = 100 + r.at;
        r.strong ? vibrator.VibrateStrong() : vibrator.VibrateWeak();
    }
    // Fired at 0 (strong), 0.125 (strong), 0.25 (weak), 0.5 (strong).
    EXPECT_EQ(device->fired, (std::vector<int>{125, 125, 16, 125}));
}

TEST(VibrationRate, TheFirstRequestAlwaysFires) {
    auto device = std::make_shared<FakeDevice>();
    Clock clock;
    clock.now = 0;
    Vibrator vibrator(device, clock.Fn());
    vibrator.VibrateWeak();
    EXPECT_EQ(device->fired, (std::vector<int>{16}));
}

TEST(VibrationRate, AFailedDeviceCallIsLoggedReportedAndStillCountsAsFired) {
    LogCapture log;
    auto device = std::make_shared<FakeDevice>();
    device->failWith = "motor busy";
    Clock clock;
    Vibrator vibrator(device, clock.Fn());
    std::vector<std::string> errors;
    vibrator.OnError = [&](const std::string& e) { errors.push_back(e); };
    vibrator.VibrateStrong();
    clock.now += 0.0625;
    vibrator.VibrateStrong();
    EXPECT_EQ(errors, (std::vector<std::string>{"motor busy"}));
    EXPECT_EQ(log.Count(LogLevel::Exception, "motor busy"), 1);
    EXPECT_EQ(device->fired.size(), 1u);
}

TEST(VibrationRate, EnabledTellsWhetherTheDeviceHasAVibratorAndIsNotConsulted) {
    auto none = std::make_shared<FakeDevice>(false);
    Vibrator vibrator(none);
    EXPECT_FALSE(vibrator.Enabled);
    vibrator.VibrateWeak();
    EXPECT_EQ(none->fired.size(), 1u) << "callers check HasVibrator when they care";
    EXPECT_FALSE(Vibrator(nullptr).Enabled);
}

class VibrationSwitch : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Vibrator::ResetInstanceForTesting(device, clock.Fn());
        service->LoadSaveData();
    }
    void TearDown() override {
        Vibrator::ResetInstanceForTesting(nullptr);
        ServiceTest::TearDown();
    }
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    Clock clock;
};

TEST_F(VibrationSwitch, IsOnForANewPlayerAndForwardsToTheDevice) {
    EXPECT_TRUE(service->HasVibrator());
    EXPECT_TRUE(service->VibrationEnabled());
    Drumo::IVibrator& v = service->Vibrator();
    v.VibrateWeak();
    clock.now += 1;
    v.VibrateStrong();
    EXPECT_EQ(device->fired, (std::vector<int>{16, 125}));
}

TEST_F(VibrationSwitch, OffStopsBothStrengthsAndSurvivesARestart) {
    service->SetEnableVibration(false);
    EXPECT_EQ(StoredOnDisk()["vibrationEnabled"], false);
    Relaunch();
    service->LoadSaveData();
    EXPECT_FALSE(service->VibrationEnabled());
    service->VibrateWeak();
    clock.now += 1;
    service->VibrateStrong();
    EXPECT_TRUE(device->fired.empty());

    service->SetEnableVibration(true);
    service->VibrateStrong();
    EXPECT_EQ(device->fired, (std::vector<int>{125}));
}

TEST_F(VibrationSwitch, ADeviceWithoutAVibratorReportsNone) {
    Vibrator::ResetInstanceForTesting(std::make_shared<FakeDevice>(false));
    EXPECT_FALSE(service->HasVibrator());
    Vibrator::ResetInstanceForTesting(nullptr);
    EXPECT_FALSE(service->HasVibrator()) << "no platform device: no vibrator";
}

}  // namespace
}  // namespace test
