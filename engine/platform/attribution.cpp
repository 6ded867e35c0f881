/*
 * Simulates an attribution service: it keeps a device identifier on disk, journals each tracking
 * call and reports one attribution taken from the settings. Start must succeed first; it loads or
 * creates the identifier and, when online, arms a timer. Update counts that timer down and then
 * calls the callback from the stored config. Tracking calls are journaled even when refused, with
 * the reason in the same line, and they never change the state.
 */
#include "engine/platform/attribution.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/assets/json_fields.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/platform/sdk_journal.h"

namespace wm {

namespace {
constexpr const char* kJournal = "attribution";
constexpr const char* kDeviceIdFile = "attribution-device-id";

void Journal(nlohmann::json record) {
    SdkJournal::Append(kJournal, SdkJournal::Stamped(std::move(record)));
}

// Accepts exactly the form generated below: 32 lowercase hex digits. Uppercase digits or a
// trailing carriage return make the text invalid, and a new identifier is then made.
bool IsDeviceId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

/// The identifier survives restarts like the vendor's; a damaged file gets a new one. What is not
/// a regular file is neither read nor replaced: the identifier lives in memory.
std::string LoadOrCreateDeviceId() {
    std::string dir = SdkJournal::Directory();
    std::string path = dir.empty() ? std::string() : dir + "/" + kDeviceIdFile;
    // Stays true only while the file may be written; without a directory the identifier lasts for
    // this run alone.
    bool keep = !path.empty();
    if (keep) {
        std::string text, error;
        ReadFailure failure = ReadFailure::None;
        // An identifier and its line feed; anything longer is damaged.
        if (ReadTextFile(path, text, error, &failure, 64)) {
            // Without a line feed, find returns npos and substr takes the whole text, so a file
            // lacking the final newline still loads.
            std::string id = text.substr(0, text.find('\n'));
            if (IsDeviceId(id)) return id;
        } else if (failure != ReadFailure::Missing && failure != ReadFailure::TooLarge) {
            // A missing or oversized file falls through to be written anew. Other read failures
            // leave the file untouched, so an identifier that is merely unreadable now is not
            // overwritten.
            Log::Warningf("Attribution: {}; the device identifier is kept in memory only", error);
            keep = false;
        }
    }
    std::random_device rd;
    std::string id;
    // Four 32-bit values of eight digits each give 32 characters. The zero padding matters: 0x2a
    // becomes 0000002a, and without it IsDeviceId would reject the file at the next start.
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", uint32_t(rd()));
    if (keep) {
        std::error_code ec;
        // The error is not examined here, because a directory that could not be made shows up as a
        // failed open below.
        std::filesystem::create_directories(dir, ec);
        std::string text = id + "\n";
        // O_NONBLOCK keeps the open from hanging if the path is a FIFO without a reader; the fstat
        // check then admits regular files only.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat st {};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        // The close comes first in the expression, so it runs even after a failed write, and its
        // own failure counts too.
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        if (!ok) Log::Warningf("Attribution: cannot keep the device identifier in {}", path);
    }
    return id;
}
}  // namespace

struct LocalAttribution::Impl {
    ServicesSettings settings;
    AttributionConfig config;
    bool started = false;
    std::string adid;
    // Holds a value only while an attribution is pending; empty means Update has nothing to do.
    std::optional<float> attributionTimer;
};

LocalAttribution::LocalAttribution(const ServicesSettings& settings)
    : impl(std::make_unique<Impl>()) {
    impl->settings = settings;
}

LocalAttribution::~LocalAttribution() = default;

bool LocalAttribution::started() const {
    return impl->started;
}

// A refused start changes no state: a repeated one keeps the first config and callback, and one
// without a token can be tried again later.
void LocalAttribution::Start(const AttributionConfig& config) {
    Impl& m = *impl;
    // The app token identifies the account: only its length is written down.
    nlohmann::json r = {{"call", "start"},
                        {"app_token_length", config.appToken.size()},
                        {"environment", config.environment},
                        {"cost_data", config.needsCost}};
    if (m.started) {
        r["error"] = "already started";
        Journal(r);
        return;
    }
    if (config.appToken.empty()) {
        r["error"] = "missing app token";
        Journal(r);
        Log::Warning("Attribution: no app token; the SDK stays off");
        return;
    }
    m.config = config;
    m.started = true;
    m.adid = LoadOrCreateDeviceId();
    r["adid"] = m.adid;
    r["offline"] = m.settings.offline;
    Journal(r);
    // Offline the vendor cannot answer; the attribution comes with the first online start.
    if (!m.settings.offline) m.attributionTimer = m.settings.attributionDelaySeconds;
}

void LocalAttribution::TrackEvent(const AttributionEvent& event) {
    nlohmann::json params = nlohmann::json::array();
    // Each pair becomes its own object, so repeated keys survive in the order they were added.
    for (auto& [k, v] : event.callbackParameters) params.push_back({{"key", k}, {"value", v}});
    nlohmann::json r = {
        {"call", "track_event"}, {"event_token", event.token}, {"callback_parameters", params}};
    // Currency is written only along with a revenue, so an event without one has neither key.
    if (event.revenue) {
        r["revenue"] = *event.revenue;
        r["currency"] = event.currency;
    }
    // The vendor drops both; the line says why.
    if (!impl->started)
        r["error"] = "not started";
    else if (event.token.empty())
        r["error"] = "missing event token";
    else if (impl->settings.offline)
        r["queued_offline"] = true;
    Journal(r);
}

void LocalAttribution::TrackAdRevenue(const AdRevenueReport& a) {
    nlohmann::json r = {{"call", "track_ad_revenue"}, {"source", a.source},
                        {"revenue", a.revenue},       {"currency", a.currency},
                        {"network", a.network},       {"ad_unit", a.adUnit},
                        {"placement", a.placement}};
    if (!impl->started)
        r["error"] = "not started";
    else if (impl->settings.offline)
        r["queued_offline"] = true;
    Journal(r);
}

std::string LocalAttribution::GetAdid() const {
    return impl->adid;
}

void LocalAttribution::CheckForNewAttStatus() {
    Journal({{"call", "check_for_new_att_status"}});
}

// Fires once per successful online start. With a delay of 1.0 and steps of 0.25, the fourth call
// reaches 0 and reports.
void LocalAttribution::Update(float dt) {
    Impl& m = *impl;
    if (!m.attributionTimer) return;
    *m.attributionTimer -= std::max(0.0f, dt);
    if (*m.attributionTimer > 0) return;
    // Cleared before the callback runs, so the next Update, even one made from within it, does not
    // report again.
    m.attributionTimer.reset();
    // Fields not assigned below, such as the ad group and the cost, reach the callback empty.
    AttributionData a;
    a.adid = m.adid;
    a.network = m.settings.attributionNetwork;
    a.campaign = m.settings.attributionCampaign;
    a.trackerName = m.settings.attributionTrackerName;
    a.trackerToken = m.settings.attributionTrackerToken;
    nlohmann::json r = {{"callback", "attribution_changed"},
                        {"adid", a.adid},
                        {"network", a.network},
                        {"campaign", a.campaign},
                        {"tracker_name", a.trackerName},
                        {"tracker_token", a.trackerToken}};
    Journal(r);
    if (m.config.attributionChanged) m.config.attributionChanged(a);
}

}  // namespace wm
