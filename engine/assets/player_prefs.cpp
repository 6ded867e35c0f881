/*
 * Keeps typed values in memory, loads them from one JSON file and writes the whole set back on
 * save. The state sits in a single Store behind one mutex; callers lock it, go through Opened() so
 * that the file is read on first use, then work on the map. Changes only mark the store dirty, and
 * nothing reaches the disk until Save runs, either by a direct call or from the quitting listener
 * that the first open adds. A save goes through a temporary file and a rename, and dirty is
 * cleared only once the last step has succeeded.
 */
#include "engine/assets/player_prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/assets/data_folder.h"
#include "engine/assets/json_fields.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace wm {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// `json`: a value that fits none of the kinds (written by hand or by another build). It reads as
// every getter's default and is written back as it was, so the file stays loadable.
using Value = std::variant<int, float, std::string, json>;

// The mutex is recursive because outside code runs while it is held: a save step hook may call
// back into PlayerPrefs on the same thread without a deadlock.
struct Store {
    std::recursive_mutex mutex;
    // std::less<> lets find() take a string_view without building a std::string for each lookup.
    std::map<std::string, Value, std::less<>> values;
    // Empty means there is no data folder: values live in memory and saves return false.
    std::string directory;
    bool opened = false;
    // Set when a value really changes. A failed save leaves it set, so the next Save tries again.
    bool dirty = false;
    // The file is there but could not be read: saving would replace what we never saw.
    std::string unreadable;
    // Outlives reopening, so the quitting listener is added once however many times Open is
    // called.
    bool quitHooked = false;
    std::function<bool(PlayerPrefs::SaveStep)> hook;
};

Store& S() {
    static Store store;
    return store;
}

std::string FilePath(const Store& s) {
    return s.directory.empty() ? std::string()
                               : (fs::path(s.directory) / PlayerPrefs::kFileName).string();
}

// Asks the test hook, if one is set, whether a step may go on. A refusal sets errno because
// SaveLocked builds its error message from errno, just as after a failed system call.
bool Step(Store& s, PlayerPrefs::SaveStep step) {
    if (s.hook && !s.hook(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

// Keeps the damaged file for whoever wants to look at it, under a name no later save touches.
void SetAside(const std::string& file, const std::string& why) {
    std::string aside = DamagedCopyPath(file);
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec)
        Log::Error(fmt::format(
            "PlayerPrefs: {} is damaged ({}) and could not be moved aside: {}; starting empty",
            file, why, ec.message()));
    else
        Log::Error(fmt::format("PlayerPrefs: {} is damaged ({}); kept as {}, starting empty", file,
                               why, aside));
}

// Each value that fits a kind is stored and skips to the next key; what falls through to the last
// line is kept as raw JSON. So 12 becomes an int and 0.5 a float, while 3000000000, 1e300 and true
// stay JSON and are logged.
void Decode(const std::string& file, const json& root,
            std::map<std::string, Value, std::less<>>& out) {
    auto unfit = [&](const std::string& key, const char* what) {
        Log::Warning(fmt::format("PlayerPrefs: {}: \"{}\" holds {}; it reads as the default", file,
                                 key, what));
    };
    for (auto it = root.begin(); it != root.end(); ++it) {
        const json& v = it.value();
        if (v.is_number_integer() || v.is_number_unsigned()) {
            // Signed and unsigned values are compared in their own type. Read as int64_t,
            // 18446744073709551615 would turn into -1 and seem to fit.
            bool fits = v.is_number_unsigned()
                            ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                            : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
            if (fits) {
                out[it.key()] = v.get<int>();
                continue;
            }
            unfit(it.key(), "an integer out of range");
        } else if (v.is_number_float()) {
            double d = v.get<double>();
            if (!std::isfinite(d)) {
                // Past the range of a double: it cannot even be written back.
                Log::Warning(
                    fmt::format("PlayerPrefs: {}: \"{}\" holds a number out of range; dropped",
                                file, it.key()));
                continue;
            }
            // Checked before the cast, since converting a double beyond the range of float is
            // undefined.
            if (std::fabs(d) <= double(FLT_MAX)) {
                out[it.key()] = float(d);
                continue;
            }
            unfit(it.key(), "a number out of the range of a float");
        } else if (v.is_string()) {
            out[it.key()] = v.get<std::string>();
            continue;
        } else {
            unfit(it.key(), "neither a number nor a string");
        }
        out[it.key()] = v;
    }
}

// The caller holds the mutex. All state is reset before the first early return, so every way out
// leaves an opened store that is empty or freshly decoded. Marking it opened at the start also
// keeps Opened() from reading again after a failure.
void OpenLocked(Store& s, const std::string& directory) {
    s.values.clear();
    s.directory = directory;
    s.opened = true;
    s.dirty = false;
    s.unreadable.clear();
    if (!s.quitHooked) {
        s.quitHooked = true;
        Application::quittingListeners.push_back([] { PlayerPrefs::Save(); });
    }
    if (directory.empty()) {
        Log::Warning("PlayerPrefs: no data folder; values are kept in memory only");
        return;
    }
    std::string file = FilePath(s);
    std::error_code ec;
    // Left by a save that stopped before its rename; the file itself is intact.
    fs::remove(file + ".tmp", ec);
    std::string text, why;
    ReadFailure failure = ReadFailure::None;
    if (!ReadTextFile(file, text, why, &failure)) {
        // No file yet is the normal first run: the store stays empty and, with `unreadable` unset,
        // a save may create the file.
        if (failure == ReadFailure::Missing) return;
        // Not read, so not known to be damaged: left alone, and no save may replace it.
        s.unreadable = why;
        Log::Error(fmt::format(
            "PlayerPrefs: {}; it is left as it is and values are kept in memory only", why));
        return;
    }
    json root;
    if (!ParseJsonObject(text, file, root, why)) {
        SetAside(file, why);
        return;
    }
    Decode(file, root, s.values);
}

// Call with the mutex held. An explicit Open beforehand wins, because the default folder is used
// only while nothing has been opened.
Store& Opened() {
    Store& s = S();
    if (!s.opened) OpenLocked(s, Application::persistentDataPath);
    return s;
}

// The caller holds the mutex. The order is what protects the old file: write the temporary file,
// flush it, close it, and only then rename it over the real one. Renaming before the flush could
// leave an incomplete file under the real name after a power loss.
bool SaveLocked(Store& s) {
    using Step_ = PlayerPrefs::SaveStep;
    if (s.directory.empty()) {
        Log::Warning("PlayerPrefs: no data folder; values are kept in memory only");
        return false;
    }
    std::string file = FilePath(s), temp = file + ".tmp";
    // Reports the current errno, so each call site must make sure errno still belongs to the step
    // that failed.
    auto fail = [&](const char* what) {
        Log::Error(fmt::format("PlayerPrefs: cannot save {}: {} ({}); values stay in memory", file,
                               what, std::strerror(errno)));
        return false;
    };

    std::error_code ec;
    if (!Step(s, Step_::CreateFolder)) return fail("cannot create the folder");
    fs::create_directories(s.directory, ec);
    if (ec) {
        // The filesystem library reports through `ec`; it is copied to errno for fail().
        errno = ec.value();
        return fail("cannot create the folder");
    }

    // Starting from an object makes an empty store come out as {} rather than null. Values that
    // were kept as JSON go back in unchanged.
    json root = json::object();
    for (auto it = s.values.begin(); it != s.values.end(); ++it)
        std::visit([&](auto& v) { root[it->first] = v; }, it->second);
    // Invalid UTF-8 in a string would make the writer throw; it is replaced instead.
    std::string text = root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";

    ::unlink(temp.c_str());
    // The unlink above clears a leftover name, so O_EXCL creates a fresh file and fails rather
    // than write into one that appeared in between.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail("cannot create the temporary file");
    bool written = Step(s, Step_::WriteTemp) && PlayerPrefs::WriteAll(fd, text);
    // errno is saved after each step because the close below may overwrite it. The saved value is
    // used only if that step failed.
    int writeErrno = errno;
    bool synced = written && Step(s, Step_::SyncTemp) && ::fsync(fd) == 0;
    int syncErrno = errno;
    // Closed whatever happened before, so a failed write does not leak the descriptor. A close
    // error also counts as a failed save, as it can report a lost write.
    bool closed = ::close(fd) == 0;
    if (!written || !synced || !closed) {
        // Picks the errno of the first step that failed, matching the message chosen below.
        errno = !written ? writeErrno : !synced ? syncErrno : errno;
        ::unlink(temp.c_str());
        return fail(!written ? "writing failed" : !synced ? "flushing failed" : "closing failed");
    }
    if (!Step(s, Step_::Rename) || ::rename(temp.c_str(), file.c_str()) != 0) {
        // Saved because the unlink may change errno before fail() reads it.
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return fail("replacing the file failed");
    }
    // The rename is durable only once the folder entry is.
    int dir = ::open(s.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as a failed flush; dirty then stays set and the next
    // Save writes again.
    bool dirSynced = dir >= 0 && Step(s, Step_::SyncFolder) && ::fsync(dir) == 0;
    int e = errno;
    if (dir >= 0) ::close(dir);
    if (!dirSynced) {
        errno = e;
        return fail("flushing the folder failed");
    }
    s.dirty = false;
    // Runs with the store's mutex still held.
    DataFolderSaved();
    return true;
}

// Kinds are matched exactly, with no conversion: a key set to the int 3 gives GetFloat its
// default, and 7.0 in the file gives GetInt its default. GetIntegral is the lenient reader.
template <class T>
T Get(std::string_view key, T defaultValue) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;
}

void Set(std::string_view key, Value value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    auto it = s.values.find(key);
    // Writing an equal value does not mark the store dirty, which spares a later Save the disk
    // work. Variants of different kinds are unequal, so replacing the int 1 with the float 1.0
    // counts as a change.
    if (it != s.values.end() && it->second == value) return;
    s.values.insert_or_assign(std::string(key), std::move(value));
    s.dirty = true;
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
    Set(key, value);
}
std::optional<int> PlayerPrefs::GetIntegral(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    auto it = s.values.find(key);
    if (it == s.values.end()) return std::nullopt;
    // The range is tested before the cast, which is undefined for a double that does not fit an
    // int. 7.0 gives 7; 7.5 and 3e9 give none.
    auto whole = [](double d) -> std::optional<int> {
        if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
            return std::nullopt;
        return int(d);
    };
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* f = std::get_if<float>(&it->second)) return whole(*f);
    if (auto* text = std::get_if<std::string>(&it->second)) {
        const char* first = text->data();
        const char* last = first + text->size();
        long long n = 0;
        // The whole text must be consumed, so "7a" is refused. "3000000000" parses but is out of
        // range and gives none at once; "7.0" stops at the point, so it goes on to the double
        // parse below and gives 7.
        if (auto [p, ec] = std::from_chars(first, last, n); ec == std::errc() && p == last)
            return n >= INT32_MIN && n <= INT32_MAX ? std::optional<int>(int(n)) : std::nullopt;
        double d = 0;
        if (auto [p, ec] = std::from_chars(first, last, d); ec == std::errc() && p == last)
            return whole(d);
    }
    return std::nullopt;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    // Refused before Set, so the key keeps whatever value it had.
    if (!std::isfinite(value)) {
        Log::Warning(fmt::format(
            "PlayerPrefs: SetFloat(\"{}\") with a value that is not finite is ignored", key));
        return;
    }
    Set(key, value);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    // Also true for a key kept as raw JSON, although the typed getters return their default for
    // it.
    return Opened().values.find(key) != s.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    if (auto it = s.values.find(key); it != s.values.end()) {
        s.values.erase(it);
        s.dirty = true;
    }
}

void PlayerPrefs::DeleteAll() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    // Tested before the clear; afterwards the map is always empty and the deletion would never be
    // saved.
    if (!s.values.empty()) s.dirty = true;
    s.values.clear();
}

bool PlayerPrefs::Save() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Opened();
    if (!s.unreadable.empty()) {
        Log::Warning(fmt::format(
            "PlayerPrefs: not saving over a file that could not be read ({}); values stay in "
            "memory",
            s.unreadable));
        return false;
    }
    std::error_code ec;
    // Nothing to write when the values are unchanged and the file is still there. If the file has
    // vanished it is written again even without changes. Without a folder the call goes on to
    // SaveLocked, which warns and returns false.
    if (!s.dirty && !s.directory.empty() && fs::exists(FilePath(s), ec)) return true;
    return SaveLocked(s);
}

void PlayerPrefs::Open(const std::string& directory) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    OpenLocked(s, directory);
}

// May open the store, and so read the file, if this is its first use.
std::string PlayerPrefs::filePath() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return FilePath(Opened());
}

// The hook is called with the mutex held and stays in place across Open until it is replaced.
void PlayerPrefs::SetSaveStepHookForTesting(std::function<bool(SaveStep)> hook) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    s.hook = std::move(hook);
}

bool PlayerPrefs::LeavesRoomForSave(int fd, uint64_t bytes) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return true;
    // The save writes its file beside the old one before the rename, and some.
    struct stat st {};
    std::string prefs = filePath();
    uint64_t size = !prefs.empty() && ::stat(prefs.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. With a 2000-byte
    // store file and 100 bytes to write, 16384 + 8000 + 100 = 24484 bytes must be free. A store
    // file that does not exist yet counts as 0.
    return uint64_t(vfs.f_bavail) * vfs.f_frsize >= kSaveReserveBytes + 4 * size + bytes;
}

bool PlayerPrefs::WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an error too; retrying it could loop forever. errno is left
        // as it was for the caller to report.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace wm
