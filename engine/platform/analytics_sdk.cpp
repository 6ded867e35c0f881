/*
 * Writes analytics calls to a journal and simulates a dependency check whose answer is delayed by
 * frame time. CheckAndFixDependenciesAsync adds a check to a shared list; Update counts it down
 * and, at zero, releases its worker thread and joins it, so the callback has ended before Update
 * returns. Without threads the callback runs inside Update instead. The destructor finishes the
 * checks still waiting. Events and user properties bypass that list and go straight to the
 * journal.
 */
#include "engine/platform/analytics_sdk.h"

#include <cmath>
#include <future>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/sdk_journal.h"

namespace wm {

// A page has no threads: the answer comes on the main thread, in the same frame.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define WM_ANALYTICS_THREADS 0
#else
#define WM_ANALYTICS_THREADS 1
#endif

namespace {
constexpr const char* kJournal = "analytics";
}

std::string_view ToString(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "UnavailableOther";
}

struct LocalAnalytics::Impl {
    ServicesSettings settings;
    struct Check {
        std::promise<void> release;
        std::thread worker;
        std::function<void()> answer;  // on the worker once released; inline without threads
        float remaining = 0;
        bool finished = false;
    };
    std::vector<std::unique_ptr<Check>> checks;

    // Must run once per check: a second set_value would throw, and a joined thread cannot be
    // joined again. It must also run before the Check is destroyed, since destroying a joinable
    // std::thread terminates the program.
    static void Finish(Check& c) {
#if WM_ANALYTICS_THREADS
        c.release.set_value();
        c.worker.join();
#else
        c.answer();
#endif
        c.finished = true;
    }
};

LocalAnalytics::LocalAnalytics(const ServicesSettings& settings) : impl(std::make_unique<Impl>()) {
    impl->settings = settings;
}

LocalAnalytics::~LocalAnalytics() {
    // Checks with time left are answered early, so their callbacks run during destruction.
    for (auto& c : impl->checks) Impl::Finish(*c);
}

void LocalAnalytics::Update(float dt) {
    // The answer comes on the checking thread, but in a frame fixed by frame time, so that runs
    // with a fixed frame length stay reproducible: the frame waits for that thread once released.
    for (auto& c : impl->checks) {
        // A negative step counts as zero. With a delay of 0.5 and steps of 0.2, the third call
        // reaches -0.1 and answers; a delay of 0 answers at the next Update, not inside the
        // request.
        c->remaining -= std::max(0.0f, dt);
        if (c->remaining <= 0) Impl::Finish(*c);
    }
    // Removal waits until the loop is over, because erasing inside it would invalidate its
    // iterators.
    std::erase_if(impl->checks, [](const auto& c) { return c->finished; });
}

void LocalAnalytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    SdkJournal::Append(kJournal, SdkJournal::Stamped({{"call", "check_dependencies"}}));
    // The result is settled when the check is requested; Update decides only when it is delivered.
    DependencyStatus status = impl->settings.dependencyCheckFails
                                  ? DependencyStatus::UnavailableOther
                                  : DependencyStatus::Available;
    auto check = std::make_unique<Impl::Check>();
    check->remaining = impl->settings.dependencyCheckSeconds;
    check->answer = [done = std::move(done), status] {
        // Off the main thread where there are threads: no frame stamp.
        SdkJournal::Append(kJournal, {{"callback", "dependencies_checked"},
                                      {"status", ToString(status)},
                                      {"thread", WM_ANALYTICS_THREADS ? "worker" : "main"}});
        if (done) done(status);
    };
#if WM_ANALYTICS_THREADS
    // The worker owns the callback and the future, so it reads nothing from the Check while it
    // waits for Finish to set the promise.
    check->worker =
        std::thread([answer = std::move(check->answer), go = check->release.get_future()] {
            go.wait();
            answer();
        });
#endif
    impl->checks.push_back(std::move(check));
}

void LocalAnalytics::LogEvent(const std::string& name) {
    // Takes the same path as an event with parameters, so the line carries an empty array rather
    // than lacking the key.
    LogEvent(name, {});
}

void LocalAnalytics::LogEvent(const std::string& name,
                              const std::vector<AnalyticsParameter>& parameters) {
    // An array, not an object keyed by name, keeps the order and any repeated names.
    nlohmann::json params = nlohmann::json::array();
    for (const AnalyticsParameter& p : parameters) {
        nlohmann::json j = {{"name", p.name}};
        // The type is written beside the value, so an integer 3 and a double 3.0 stay
        // distinguishable to a reader.
        if (auto* i = std::get_if<int64_t>(&p.value)) {
            j["type"] = "int";
            j["value"] = *i;
        } else if (auto* d = std::get_if<double>(&p.value)) {
            j["type"] = "double";
            // JSON has no infinity or NaN; their text keeps the kind readable.
            if (std::isfinite(*d))
                j["value"] = *d;
            else
                j["value"] = std::isnan(*d) ? "NaN" : (*d > 0 ? "Infinity" : "-Infinity");
        } else {
            j["type"] = "string";
            j["value"] = std::get<std::string>(p.value);
        }
        params.push_back(std::move(j));
    }
    SdkJournal::Append(
        kJournal, SdkJournal::Stamped(
                      {{"call", "log_event"}, {"name", name}, {"parameters", std::move(params)}}));
}

void LocalAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    SdkJournal::Append(
        kJournal,
        SdkJournal::Stamped({{"call", "set_user_property"}, {"name", name}, {"value", value}}));
}

}  // namespace wm
