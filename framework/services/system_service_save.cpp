/*
 * Loads, saves and resets the record kept as JSON under one PlayerPrefs key, and works out the
 * install time from folder ages. LoadSaveData always leaves a usable record, whether read or new.
 * After ResetSaveData, Save refuses to write, so the running session cannot overwrite the fresh
 * record before a restart.
 */
#include <ctime>
#include <limits>

#include "engine/assets/data_folder.h"
#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {
namespace {

// "2026-12-23 15:56:39" in UTC.
std::string UtcText(int64_t secondsSinceEpoch) {
    std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm tm{};
    // A time that cannot be converted is returned as its plain number of seconds.
    if (!gmtime_r(&t, &tm)) return std::to_string(secondsSinceEpoch);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

}  // namespace

SystemService::SaveData::SaveData(float urpDpi, bool shadowCascadeEnabled) {
    Verify(urpDpi);
    this->shadowCascadeEnabled = shadowCascadeEnabled;
}

// Zero counts as not set. A sample count left at 0 would stay there, since UpResolution only
// doubles it.
void SystemService::SaveData::Verify(float defaultUrpDpi) {
    if (msaa == 0) msaa = 1;
    if (urpDpi == 0) urpDpi = defaultUrpDpi;
}

void SystemService::Save() {
    if (onceSaveDataReseted) {
        wm::Log::Error("SaveData has been reseted. REBOOT APPLICATION. Save() is ignored.");
        return;
    }
    if (!record) {
        wm::Log::Error("SystemService.Save: no save record");
        return;
    }
    wm::PlayerPrefs::SetString(playerPrefsSaveDataKey, wm::RecordToJson(*record));
    wm::PlayerPrefs::Save();
}

// Returns true when a new record had to be made, either because nothing was stored or because the
// text could not be read. The new record is only in memory until Save is called.
bool SystemService::LoadSaveData() {
    record.reset();
    std::string text = wm::PlayerPrefs::GetString(playerPrefsSaveDataKey, "");
    wm::Log::Info("SaveData: " + text);
    if (!text.empty()) {
        std::string error;
        record = wm::RecordFromJson<SaveData>(text, playerPrefsSaveDataKey, error);
        if (record)
            record->Verify(resolutionSettings.defaultUrpDpi);
        else
            wm::Log::Exception("SystemService.LoadSaveData: " + error);
    }
    if (record) return false;
    record = SaveData(resolutionSettings.defaultUrpDpi, false);
    record->firstOpenTime = UtcText(std::time(nullptr));
    return true;
}

void SystemService::ResetSaveData() {
    if (!lastSetAbTestEntries) {
        wm::Log::Error("No AB TestEntries Set. ResetSaveData() is ignored.");
        return;
    }
    // InitializeAbTests ends with a Save, which this flag would block, so it is lowered first and
    // raised again only after the fresh record is written. This order also lets a second reset
    // work.
    onceSaveDataReseted = false;
    record = SaveData(resolutionSettings.defaultUrpDpi, false);
    InitializeAbTests(*lastSetAbTestEntries);
    wm::Log::Warning("SaveData has been reseted. REBOOT APPLICATION.");
    onceSaveDataReseted = true;
}

// Returns microseconds cut to a whole second: 1700000000123456 becomes 1700000000000000. Zero
// means the creation time is not known.
int64_t SystemService::GetDirectoryCreateTimestamp(const std::string& path) {
    wm::Log::Info("GetDirectoryCreateTimestamp : " + path);
    int64_t micro = wm::FolderCreationTime(path);
    if (micro == 0) return 0;
    int64_t seconds = micro / 1000000;  // whole seconds, truncated towards 1970
    int64_t value = seconds * 1000000;
    wm::Log::Info("\t" + UtcText(seconds) + " -> " + std::to_string(value));
    return value;
}

// Folders of unknown age are ignored, so times of 0, 5000000 and 3000000 give 3000000. With no
// known time the result is the largest int64_t.
int64_t SystemService::EarliestCreateTimestamp(const std::vector<std::string>& folders) {
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (const std::string& folder : folders) {
        int64_t t = GetDirectoryCreateTimestamp(folder);
        if (t != 0 && t < earliest) earliest = t;
    }
    return earliest;
}

// Callers have to treat the largest int64_t as an unknown install time; it comes back for an empty
// path and for a folder without a known age.
int64_t SystemService::GetInstallTimestamp() const {
    // The player's data folder is made at the first start and kept: its age is the install's.
    // The program's own folders tell when the build was unpacked, not when the player came.
    if (wm::Application::persistentDataPath.empty()) return std::numeric_limits<int64_t>::max();
    return EarliestCreateTimestamp({wm::Application::persistentDataPath});
}

}  // namespace Drumo::HyperCasual
