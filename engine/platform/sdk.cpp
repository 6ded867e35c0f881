/*
 * Holds one process-wide set of platform services and drives them each frame. An accessor builds
 * the local implementation on first use from the current settings, unless Install has already
 * supplied one. Configure therefore tears everything down before storing new settings.
 * SdkPump::OnInput runs Update and then withholds the pointer from the game when a local ad screen
 * takes it.
 */
#include "engine/platform/sdk.h"

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"

namespace wm {

namespace {
struct State {
    ServicesSettings settings;
    std::unique_ptr<IAdNetwork> ads;
    std::unique_ptr<IAttribution> attribution;
    std::unique_ptr<IAnalyticsSdk> analytics;
    std::unique_ptr<IReviewFlow> review;
    std::unique_ptr<IReachability> reachability;
    std::unique_ptr<IVibration> vibration;
    // Non-owning view of the object in ads, set only when Ads() built it; it must be cleared
    // whenever ads is replaced or reset.
    LocalAdNetwork* localAds = nullptr;
};

State& S() {
    static State s;
    return s;
}
}  // namespace

IAdNetwork& Sdk::Ads() {
    State& s = S();
    if (!s.ads) {
        auto local = std::make_unique<LocalAdNetwork>(s.settings);
        s.localAds = local.get();
        s.ads = std::move(local);
    }
    return *s.ads;
}

IAttribution& Sdk::Attribution() {
    State& s = S();
    if (!s.attribution) s.attribution = std::make_unique<LocalAttribution>(s.settings);
    return *s.attribution;
}

IAnalyticsSdk& Sdk::Analytics() {
    State& s = S();
    if (!s.analytics) s.analytics = std::make_unique<LocalAnalytics>(s.settings);
    return *s.analytics;
}

IReviewFlow& Sdk::Review() {
    State& s = S();
    if (!s.review) s.review = std::make_unique<LocalReviewFlow>(s.settings);
    return *s.review;
}

IReachability& Sdk::Reachability() {
    State& s = S();
    if (!s.reachability) s.reachability = std::make_unique<LocalReachability>(s.settings);
    return *s.reachability;
}

IVibration& Sdk::Vibration() {
    State& s = S();
    if (!s.vibration) s.vibration = std::make_unique<LocalVibration>(s.settings);
    return *s.vibration;
}

// Unlike Ads(), this creates nothing and returns null until a network exists.
IAdNetwork* Sdk::AdsIfMade() {
    return S().ads.get();
}

LocalAdNetwork* Sdk::LocalAds() {
    return S().localAds;
}

void Sdk::Configure(const ServicesSettings& settings) {
    // Has to come first: it drops services built from the old settings, and it also resets the
    // settings, so storing them earlier would lose them.
    Shutdown();
    S().settings = settings;
}

const ServicesSettings& Sdk::Settings() {
    return S().settings;
}

void Sdk::Install(std::unique_ptr<IAdNetwork> ads) {
    // The pointer would otherwise dangle once the assignment below destroys the local network.
    S().localAds = nullptr;
    S().ads = std::move(ads);
}
void Sdk::Install(std::unique_ptr<IAttribution> a) {
    S().attribution = std::move(a);
}
void Sdk::Install(std::unique_ptr<IAnalyticsSdk> a) {
    S().analytics = std::move(a);
}
void Sdk::Install(std::unique_ptr<IReviewFlow> r) {
    S().review = std::move(r);
}
void Sdk::Install(std::unique_ptr<IReachability> r) {
    S().reachability = std::move(r);
}
void Sdk::Install(std::unique_ptr<IVibration> v) {
    S().vibration = std::move(v);
}

void Sdk::Update(float dt) {
    // Runs before the services, so work they post to the queue during this Update waits for the
    // next one.
    MainThreadQueue::RunPending();
    State& s = S();
    if (s.ads) s.ads->Update(dt);
    if (s.attribution) s.attribution->Update(dt);
    if (s.analytics) s.analytics->Update(dt);
    if (s.review) s.review->Update(dt);
}

// Leaves empty slots and default settings; a later accessor call builds its service afresh.
void Sdk::Shutdown() {
    State& s = S();
    s.localAds = nullptr;
    s.ads.reset();
    s.attribution.reset();
    s.analytics.reset();  // joins its checking thread, which may still post
    s.review.reset();
    s.reachability.reset();
    s.vibration.reset();
    // Comes after the resets, so that anything posted while the services were being destroyed is
    // dropped too.
    MainThreadQueue::Clear();
    s.settings = {};
}

void SdkPump::OnInput() {
    Sdk::Update(Time::unscaledDeltaTime);
    // Before anything of the game reads the frame's input: a screen over the game takes every
    // press, and the game under it sees none, also not the one that closes it.
    LocalAdNetwork* ads = Sdk::LocalAds();
    if (!ads) return;
    // Read before Press, so a press that closes the screen still counts as made while it was
    // covering the game.
    bool covering = ads->Covering();
    bool taken = false;
    if (Input::GetMouseButtonDown(0)) {
        // With a height of 1080, row 0 at the bottom becomes 1079 and row 1079 becomes 0.
        Vector3 p = Input::mousePosition();
        // Input counts rows from the bottom; the overlay from the top.
        float y = float(Input::pointerSpaceHeight()) - 1 - p.y;
        taken = ads->Press(p.x, y, Screen::width(), Screen::height());
    }
    // The second condition covers a press the network took while no screen covered the game.
    if (covering || taken) Input::CancelPointer();
}

}  // namespace wm
