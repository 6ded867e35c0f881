#pragma once
// The service record as one part of SystemService: read from the preferences store (repairing an
// older build's record, setting an unreadable one aside), written back, reset from the debug
// menu, the test groups drawn into it, the game's data slot and the install time. Main thread
// only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::SaveRecord {
public:
    /// None before `Load`.
    const std::optional<SaveData>& Get() const { return saveData; }
    /// The record the other parts change in place; none before `Load`.
    SaveData* Live() { return saveData ? &*saveData : nullptr; }

    /// See `SystemService::LoadSaveData`.
    bool Load(float defaultUrpDpi);
    void Save();
    /// A fresh record with new test groups from the kept entries, saved once; later saves of the
    /// process are refused.
    void Reset(float defaultUrpDpi);
    void KeepAbTestEntries(AbTestEntries entries) { lastSetAbTestEntries = std::move(entries); }

    /// Play time outside ads; nothing without a record.
    void AddPlayTime(float dt) {
        if (saveData) saveData->totalPlayTime += dt;
    }
    bool StoreUserData(std::string json);
    bool HasUserData() const { return saveData && !saveData->userData.empty(); }

    void InitializeAbTests(const AbTestEntries& entries);
    void InitializeAbTest(const std::optional<AbTestEntry>& entry);
    void RedrawUnknownAbTestGroups(const AbTestEntries& entries);
    AbTestValueList GetAbTestValueList() const;
    Analytics::UserProperty TestGroupUserProperty() const;

    static std::optional<SaveData> ReadSaveData(std::string_view text, std::string& error);
    static std::string SetSaveDataAside(const std::string& text);

    static int64_t GetInstallTimestamp();
    static std::vector<std::string> InstallFolders();
    static int64_t GetDirectoryCreateTimestamp(const std::string& path);
    static int64_t EarliestCreateTimestamp(const std::vector<std::string>& folders);

private:
    std::optional<SaveData> saveData;
    /// The entries of `ManualStart`, for `Reset`.
    std::optional<AbTestEntries> lastSetAbTestEntries;
    /// Set by a reset: every later save of this process is refused.
    bool onceSaveDataReseted = false;
};

}  // namespace Drumo::HyperCasual
