#pragma once
// The process-wide SDKs, as the platform has them once: the local stand-ins by default, or what a
// phone build installs. `SdkPump`, a scene subsystem, advances them once a frame and delivers
// their callbacks on the main thread; it also draws the stand-ins' screens over the game.

#include <memory>

#include "engine/core/scene.h"
#include "engine/platform/ad_network.h"
#include "engine/platform/analytics_sdk.h"
#include "engine/platform/attribution.h"
#include "engine/platform/device.h"
#include "engine/platform/services_settings.h"

namespace wm {

class Sdk {
public:
    /// Made on first use from the current settings. Main thread.
    static IAdNetwork& Ads();
    static IAttribution& Attribution();
    static IAnalyticsSdk& Analytics();
    static IReviewFlow& Review();
    static IReachability& Reachability();
    static IVibration& Vibration();

    /// The ad network in use, or null when none has been made yet (never makes one).
    static IAdNetwork* AdsIfMade();
    /// The local ad network when it is the one in use (its screens are drawn by the pump).
    static LocalAdNetwork* LocalAds();

    /// Replaces every SDK by a local stand-in with these settings (earlier ones are dropped).
    static void Configure(const ServicesSettings& settings);
    static const ServicesSettings& Settings();

    /// A vendor build installs its own; null goes back to the local stand-in.
    static void Install(std::unique_ptr<IAdNetwork> ads);
    static void Install(std::unique_ptr<IAttribution> attribution);
    static void Install(std::unique_ptr<IAnalyticsSdk> analytics);
    static void Install(std::unique_ptr<IReviewFlow> review);
    static void Install(std::unique_ptr<IReachability> reachability);
    static void Install(std::unique_ptr<IVibration> vibration);

    /// Runs the callbacks posted from other threads, then advances every SDK by the unscaled
    /// frame time. Main thread; the pump calls it once a frame.
    static void Update(float unscaledDeltaTime);
    /// Drops every SDK (waiting for their threads) and what is queued; settings back to defaults.
    static void Shutdown();
};

/// Once a frame: `Sdk::Update` and the presses on the stand-in's screens right after input, before
/// the components' Update (a press a screen takes never reaches the game), and those screens drawn
/// over the rendered frame. Headless runs draw nothing.
class SdkPump final : public Subsystem {
public:
    explicit SdkPump(Scene& scene);
    ~SdkPump() override;
    void OnInput() override;
    void OnRender() override;
    /// After the renderer and the HUD: an ad covers the whole game.
    int Order() const override { return 300; }

private:
    struct Drawer;
    std::unique_ptr<Drawer> drawer;
};

}  // namespace wm
