#pragma once
// The ad mediation SDK: initialisation, country code, interstitial and rewarded units (load, ready,
// show), the bottom banner, the two debugger screens, and the callbacks of each format. A phone
// build puts the vendor SDK behind this interface; `LocalAdNetwork` stands in for it here.
//
// Every call and callback happens on the main thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/platform/sdk_callbacks.h"
#include "engine/platform/services_settings.h"

namespace wm {

enum class AdFormat { Interstitial, Rewarded, Banner };
std::string_view ToString(AdFormat format);

struct AdInfo {
    std::string adUnitIdentifier;
    AdFormat format = AdFormat::Interstitial;
    std::string networkName;
    std::string placement;
    double revenue = 0;  // USD; -1 when unknown
};

struct AdErrorInfo {
    int code = 0;
    std::string message;
};

// The vendors' codes for the cases the stand-in makes.
inline constexpr int kAdErrorNoFill = 204;
inline constexpr int kAdErrorNoNetwork = -1009;
inline constexpr int kAdErrorNetwork = -1000;
inline constexpr int kAdErrorNotReady = -24;
inline constexpr int kAdErrorDisplay = -23;

struct AdReward {
    std::string label = "coins";
    int amount = 1;
};

enum class BannerPosition { BottomCenter, TopCenter };

/// Callbacks of one full-screen format.
struct FullScreenAdCallbacks {
    SdkCallback<const std::string&, const AdInfo&> loaded;
    SdkCallback<const std::string&, const AdErrorInfo&> loadFailed;
    SdkCallback<const std::string&, const AdInfo&> displayed;
    SdkCallback<const std::string&, const AdErrorInfo&, const AdInfo&> displayFailed;
    SdkCallback<const std::string&, const AdInfo&> hidden;
    SdkCallback<const std::string&, const AdInfo&> clicked;
    SdkCallback<const std::string&, const AdInfo&> revenuePaid;
    /// Rewarded units only.
    SdkCallback<const std::string&, const AdReward&, const AdInfo&> rewardReceived;
};

struct BannerAdCallbacks {
    SdkCallback<const std::string&, const AdInfo&> loaded;
    SdkCallback<const std::string&, const AdErrorInfo&> loadFailed;
    SdkCallback<const std::string&, const AdInfo&> clicked;
    SdkCallback<const std::string&, const AdInfo&> revenuePaid;
};

class IAdNetwork {
public:
    virtual ~IAdNetwork() = default;

    virtual void SetSdkKey(const std::string& key) = 0;
    /// Starts the initialisation; `IsInitialized` turns true some frames later.
    virtual void InitializeSdk() = 0;
    virtual bool IsInitialized() const = 0;
    /// Upper or lower case, as the vendor gives it; empty before initialisation.
    virtual std::string CountryCode() const = 0;

    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
    /// `placement` may be empty.
    virtual void ShowInterstitial(const std::string& adUnitId, const std::string& placement) = 0;
    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) = 0;

    virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& adUnitId, Color color) = 0;
    virtual void ShowBanner(const std::string& adUnitId) = 0;
    virtual void HideBanner(const std::string& adUnitId) = 0;

    virtual void ShowMediationDebugger() = 0;
    virtual void ShowCreativeDebugger() = 0;

    FullScreenAdCallbacks interstitial;
    FullScreenAdCallbacks rewarded;
    BannerAdCallbacks banner;

    /// Once a frame on the main thread, before the components' Update (the pump).
    virtual void Update(float unscaledDeltaTime) {}
};

/// A rectangle in screen pixels from the top-left.
struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

/// What the stand-in shows over the game, for drawing and for hit tests.
struct AdOverlay {
    enum class Screen { None, Interstitial, Rewarded, MediationDebugger, CreativeDebugger };
    Screen screen = Screen::None;
    OverlayRect fullScreen;
    OverlayRect closeButton;  // valid unless screen is None
    bool bannerVisible = false;
    OverlayRect bannerRect;
    Color bannerColor;
    std::vector<std::string> lines;  // text of the screen, top to bottom
    std::string bannerText;
};

/// Layout of the overlay on a screen of `width` x `height` pixels: close control in the top-right
/// corner, banner 50 points high along the bottom (points: the shorter side / 360).
struct AdOverlayLayout {
    OverlayRect fullScreen, closeButton, banner;
    static AdOverlayLayout For(int width, int height);
};

/// The local stand-in: simulated fill times, a test ad that closes by a click on its close control
/// or by itself after a set time, test revenue; journal in sdk/ads.jsonl.
class LocalAdNetwork final : public IAdNetwork {
public:
    explicit LocalAdNetwork(const ServicesSettings& settings);
    ~LocalAdNetwork() override;

    void SetSdkKey(const std::string& key) override;
    void InitializeSdk() override;
    bool IsInitialized() const override;
    std::string CountryCode() const override;
    void LoadInterstitial(const std::string& adUnitId) override;
    bool IsInterstitialReady(const std::string& adUnitId) const override;
    void ShowInterstitial(const std::string& adUnitId, const std::string& placement) override;
    void LoadRewardedAd(const std::string& adUnitId) override;
    bool IsRewardedAdReady(const std::string& adUnitId) const override;
    void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) override;
    void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& adUnitId, Color color) override;
    void ShowBanner(const std::string& adUnitId) override;
    void HideBanner(const std::string& adUnitId) override;
    void ShowMediationDebugger() override;
    void ShowCreativeDebugger() override;
    void Update(float unscaledDeltaTime) override;

    /// A press at a screen pixel (from the top-left) on a screen of `width` x `height`: the close
    /// control closes the open screen, elsewhere on a test ad or the banner is a click. True when
    /// the overlay took the press.
    bool Press(float x, float y, int width, int height);
    AdOverlay Overlay(int width, int height) const;
    /// The same into `out`, whose texts keep their storage (drawn every frame).
    void Overlay(int width, int height, AdOverlay& out) const;
    /// A full-screen ad or a debugger covers the game.
    bool Covering() const;

    struct Impl;  // defined in the .cpp only

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace wm
