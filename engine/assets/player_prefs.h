#pragma once
// The player's key-value store: integers, floats and strings in one JSON file in the player's data
// folder. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wm {

class PlayerPrefs {
public:
    static constexpr const char* kFileName = "prefs.json";

    /// A missing key, or one holding another kind of value, reads as `defaultValue`. So does a
    /// stored value that does not fit its kind (an integer past 32 bits, a number past the range of
    /// a float, a boolean...): it is logged when the file is read and written back unchanged.
    static int GetInt(std::string_view key, int defaultValue = 0);
    /// The 32-bit integer a key holds in any form: an integer, a number without a fraction (7.0)
    /// or a string of either ("7"). None when the key is missing or holds anything else.
    static std::optional<int> GetIntegral(std::string_view key);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    /// A value that is not finite is refused with a warning (JSON cannot hold it).
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    /// Writes the store atomically: a crash at any moment leaves the old or the new file. Cost: one
    /// file write and two fsyncs when something changed, nothing otherwise. On failure (logged) the
    /// values stay in memory, the previous file stays as it was, and false is returned. Also false
    /// (with a warning) when the file was there at Open but could not be read.
    static bool Save();

    /// Reads the store from `directory`/prefs.json, dropping unsaved values. A file that was read
    /// and does not parse is damaged: it is renamed aside with the time in its name and the store
    /// starts empty. A file that cannot be read (permissions, a folder in its place, too large) is
    /// left alone: the store starts empty, lives in memory, and no Save replaces the file until
    /// the next Open. Without an Open, the first use opens `Application::persistentDataPath`.
    static void Open(const std::string& directory);
    /// The file the store reads and writes; empty when no data folder is known.
    static std::string filePath();
    /// Free space below this (and four times the size of the store's file) is left to the saves.
    static constexpr uint64_t kSaveReserveBytes = 16u << 10;
    /// Whether `bytes` more written to the file open as `fd` leave the room a save of the store
    /// needs on that disk; true when the disk cannot say. What else the game writes into the data
    /// folder (journals, run records) asks first, so that the progress is never what fails.
    static bool LeavesRoomForSave(int fd, uint64_t bytes);
    /// Writes all of `data` to `fd` (a short write goes on, an interrupt is retried); false on
    /// an error. For the files of the data folder.
    static bool WriteAll(int fd, std::string_view data);

    enum class SaveStep { CreateFolder, WriteTemp, SyncTemp, Rename, SyncFolder };
    /// Called before each step of Save; returning false makes that step fail as an I/O error
    /// would. For tests of failures and crashes; null restores normal saving.
    static void SetSaveStepHookForTesting(std::function<bool(SaveStep)> hook);
};

}  // namespace wm
