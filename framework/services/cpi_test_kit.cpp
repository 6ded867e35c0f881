/*
 * Starts reporting ahead of the game's services and keeps a small saved record of play time and
 * level index. ManualStart loads or creates the record, builds the analytics queue and then starts
 * the attribution wrapper. Update counts time and drives both until HandOver passes them on, after
 * which only the counting and saving continue. The launcher instantiates the kit from its template
 * if the scene has none.
 */
#include "framework/services/cpi_test_kit.h"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/player_prefs.h"
#include "engine/assets/resources.h"
#include "engine/assets/template.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace Drumo::HyperCasual {

using wm::Log;

std::string CpiTestKit::ToJson(const SaveData& d) {
    return nlohmann::json{{"totalPlayTime", d.totalPlayTime}, {"levelIndex", d.levelIndex}}.dump();
}

std::optional<CpiTestKit::SaveData> CpiTestKit::FromJson(const std::string& text,
                                                         std::string& error) {
    try {
        nlohmann::json j = nlohmann::json::parse(text);
        if (!j.is_object()) {
            error = "the record is not a JSON object";
            return std::nullopt;
        }
        // Members this build does not know are skipped; missing ones keep their defaults.
        SaveData d;
        if (j.contains("totalPlayTime")) d.totalPlayTime = j.at("totalPlayTime").get<double>();
        if (j.contains("levelIndex")) {
            // A double is tested before it is converted: out of range the conversion is undefined.
            const nlohmann::json& v = j.at("levelIndex");
            // Throws for anything that is not a number, and the catch below turns that into an
            // error.
            double x = v.get<double>();
            // Each way JSON stores a number gets its own range test. 3.0 is accepted as 3, 2.5 is
            // refused for its fraction, and 3000000000 is refused because it exceeds INT_MAX.
            bool whole = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT_MAX)
                         : v.is_number_integer()
                             ? v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX
                             : x >= INT_MIN && x <= INT_MAX && std::floor(x) == x;
            if (!whole) {
                error = "levelIndex is not a whole number of the int range: " + v.dump();
                return std::nullopt;
            }
            d.levelIndex = v.is_number_float() ? int(x) : int(v.get<int64_t>());
        }
        return d;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

void CpiTestKit::VisitFields(wm::FieldVisitor& v) {
    v("adjust", adjust);
}

void CpiTestKit::Start() {
    ManualStart();
}

void CpiTestKit::ManualStart() {
    if (currentState != State::NotStarted) return;
    std::string text = wm::PlayerPrefs::GetString(playerPrefsSaveDataKey);
    if (!text.empty()) {
        Log::Info("CpiTestKit.SaveData: " + text);
        std::string error;
        record = FromJson(text, error);
        // An unreadable record is treated as a missing one from here on: defaults replace it and
        // the start counts as a first open.
        if (!record) Log::Exception("CpiTestKit: unreadable record: " + error);
    }
    bool firstOpen = false;
    if (!record) {
        record = SaveData{};
        // Stored right away so that the next start finds a record and does not report a first open
        // again.
        Save();
        firstOpen = true;
    }
    currentState = State::Ready;
    queue = std::make_unique<Analytics>(adjust);
    // The new queue has no analytics wrapper yet, so the start events only wait in it.
    queue->Initialize(firstOpen);
    if (adjust)
        adjust->ManualStart();
    else
        Log::Error("CpiTestKit: no AdjustWrapper set");
}

void CpiTestKit::Update() {
    // Unscaled time keeps counting when the game's time scale is zero; the cap limits what one
    // long frame can add.
    float dt = std::min(wm::Time::unscaledDeltaTime, wm::Time::maximumDeltaTime);
    // Comes before the state test so that play time still grows after the hand-over.
    if (record) record->totalPlayTime += dt;
    if (currentState != State::Ready) return;
    if (adjust) adjust->ManualUpdate();
    if (queue) queue->TrySend();
}

void CpiTestKit::OnApplicationPause(bool pause) {
    Save();
    auto now = std::chrono::system_clock::now();
    if (pause) {
        // A repeated pause call keeps the first start time, so none of the suspended time is lost.
        if (!suspended) {
            suspendStart = now;
            suspended = true;
        }
    } else if (suspended) {
        suspended = false;
        // Moves the level's start by the length of the pause. Start 100 s, pause from 130 to 190:
        // the start becomes 160, so at 200 the level has lasted 40 s, not 100.
        levelStart += now - suspendStart;
    }
}

// The wrapper is copied into the result before the kit's own reference is cleared. Released also
// makes a later ManualStart return at once; before any start the queue handed over is null.
CpiTestKit::Services CpiTestKit::HandOver() {
    Services s{adjust, std::move(queue)};
    adjust = nullptr;
    currentState = State::Released;
    return s;
}

void CpiTestKit::Save() {
    if (!record) return;
    wm::PlayerPrefs::SetString(playerPrefsSaveDataKey, ToJson(*record));
    wm::PlayerPrefs::Save();
}

void CpiTestKitLauncher::Start() {
    if (scene().FindObjectOfType<CpiTestKit>(true)) return;
    auto t = wm::Resources::Load<wm::Template>(kTemplatePath);
    if (!t) {
        Log::Error(std::string("CpiTestKitLauncher: no template ") + kTemplatePath);
        return;
    }
    // One scene lives as long as the program, so the kit outlives every level by itself.
    wm::Instantiate(*t);
}

}  // namespace Drumo::HyperCasual
