/*
 * Answers review requests after a delay, reports reachability from a setting and drives vibration
 * through SDL haptics. A review call settles its result at once and queues a timed answer; Update
 * counts the timers down and runs the answers that are due, on the thread that calls it. The
 * request's answer carries an id, which the caller hands back to launch. The vibration part looks
 * for a device at the first question or vibration, keeps it until destruction and falls back to
 * the log.
 */
#include "engine/platform/device.h"

#include <SDL.h>

#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/platform/sdk_journal.h"

namespace wm {

std::string_view ToString(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError:
            return "NoError";
        case ReviewErrorCode::Unknown:
            return "Unknown";
        case ReviewErrorCode::ServiceNotAvailable:
            return "ServiceNotAvailable";
        case ReviewErrorCode::Canceled:
            return "Canceled";
    }
    return "Unknown";
}

struct LocalReviewFlow::Impl {
    ServicesSettings settings;
    struct Pending {
        float timer;
        std::function<void()> answer;
    };
    std::vector<Pending> pending;
    // Ids start at 1, since 0 marks a flow that was not granted.
    int nextId = 1;
};

LocalReviewFlow::LocalReviewFlow(const ServicesSettings& settings)
    : impl(std::make_unique<Impl>()) {
    impl->settings = settings;
}

// Answers still pending are dropped without being called. Defaulted here because unique_ptr needs
// the full Impl to delete it.
LocalReviewFlow::~LocalReviewFlow() = default;

void LocalReviewFlow::RequestReviewFlow(std::function<void(ReviewErrorCode, ReviewInfo)> done) {
    SdkJournal::Append("review", SdkJournal::Stamped({{"call", "request_review_flow"}}));
    ReviewErrorCode code = impl->settings.reviewRequestFails || impl->settings.offline
                               ? ReviewErrorCode::ServiceNotAvailable
                               : ReviewErrorCode::NoError;
    // A failed request uses up no id: success, failure, success gives 1, 0, 2.
    ReviewInfo info{code == ReviewErrorCode::NoError ? impl->nextId++ : 0};
    impl->pending.push_back({impl->settings.reviewSeconds, [done = std::move(done), code, info] {
                                 SdkJournal::Append(
                                     "review",
                                     SdkJournal::Stamped({{"callback", "review_flow_requested"},
                                                          {"error", ToString(code)}}));
                                 if (done) done(code, info);
                             }});
}

void LocalReviewFlow::LaunchReviewFlow(ReviewInfo info, std::function<void(ReviewErrorCode)> done) {
    SdkJournal::Append("review", SdkJournal::Stamped({{"call", "launch_review_flow"}}));
    // The id is tested first, so an ungranted flow reads Unknown even when launches are set to
    // fail.
    ReviewErrorCode code = info.id == 0                       ? ReviewErrorCode::Unknown
                           : impl->settings.reviewLaunchFails ? ReviewErrorCode::Canceled
                                                              : ReviewErrorCode::NoError;
    impl->pending.push_back(
        {impl->settings.reviewSeconds, [done = std::move(done), code] {
             SdkJournal::Append("review", SdkJournal::Stamped({{"callback", "review_flow_launched"},
                                                               {"error", ToString(code)}}));
             if (done) done(code);
         }});
}

void LocalReviewFlow::Update(float dt) {
    // Due answers are moved out and run last, because one may call LaunchReviewFlow, which appends
    // to pending and could invalidate the loop. An answer queued that way starts counting at the
    // next Update.
    std::vector<std::function<void()>> due;
    for (auto& p : impl->pending) {
        p.timer -= std::max(0.0f, dt);
        if (p.timer <= 0) due.push_back(std::move(p.answer));
    }
    std::erase_if(impl->pending, [](const Impl::Pending& p) { return p.timer <= 0; });
    for (auto& f : due) f();
}

NetworkReachability LocalReachability::Current() const {
    return offline ? NetworkReachability::NotReachable
                   : NetworkReachability::ReachableViaLocalAreaNetwork;
}

LocalVibration::LocalVibration(const ServicesSettings& settings)
    : simulate(settings.simulateVibrator) {}

LocalVibration::~LocalVibration() {
    if (haptic) {
        // The device closes before its subsystem; a non-null haptic also means OpenDevice left one
        // SDL_InitSubSystem call to undo.
        SDL_HapticClose(static_cast<SDL_Haptic*>(haptic));
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

void LocalVibration::OpenDevice() {
    if (opened) return;
    // Set before the attempt, so a failed search is not repeated and a device plugged in later
    // goes unnoticed.
    opened = true;
    if (Application::isBatchMode) return;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    for (int i = 0; i < SDL_NumHaptics() && !haptic; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
            haptic = h;
        else
            SDL_HapticClose(h);
    }
    // With no usable device the init is undone here, as the destructor does so only for a held
    // one.
    if (!haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

bool LocalVibration::HasVibrator() {
    OpenDevice();
    return haptic != nullptr || simulate;
}

void LocalVibration::Vibrate(int milliseconds) {
    OpenDevice();
    // The cast to Uint32 would turn -1 into 4294967295 ms, more than 49 days.
    milliseconds = std::max(0, milliseconds);
    bool played = haptic && SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(haptic), 0.75f,
                                                 Uint32(milliseconds)) == 0;
    SdkJournal::Append("vibration", SdkJournal::Stamped({{"call", "vibrate"},
                                                         {"milliseconds", milliseconds},
                                                         {"device", played}}));
    if (!played) Log::Infof("Vibrate: {} ms", milliseconds);
}

}  // namespace wm
