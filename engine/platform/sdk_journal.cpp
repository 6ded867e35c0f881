#include "engine/platform/sdk_journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace wm {

namespace {
std::mutex journalMutex;
std::set<std::string, std::less<>> failedFiles;  // warned once each

void WarnOnce(const std::string& path, const std::string& why) {
    if (failedFiles.insert(path).second) Log::Warningf("SdkJournal: {}: {}", path, why);
}

/// Opened for appending without ever blocking; what is not a regular file is refused.
int OpenJournal(const std::string& path, off_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        WarnOnce(path, "is not a regular file; nothing is written to it");
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        WarnOnce(path, fmt::format("cannot be opened ({}); nothing is written to it",
                                   std::strerror(errno)));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        WarnOnce(path, "is not a regular file; nothing is written to it");
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

}  // namespace

std::string SdkJournal::Directory() {
    if (Application::persistentDataPath.empty()) return {};
    return Application::persistentDataPath + "/sdk";
}

std::string SdkJournal::PathOf(std::string_view name) {
    std::string dir = Directory();
    if (dir.empty()) return {};
    return dir + "/" + std::string(name) + ".jsonl";
}

nlohmann::json SdkJournal::Stamped(nlohmann::json record) {
    record["frame"] = Time::frameCount;
    record["time"] = Time::unscaledTimeAsDouble;
    return record;
}

void SdkJournal::Append(std::string_view name, const nlohmann::json& record) {
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(journalMutex);
#ifdef __EMSCRIPTEN__
    // A page's folder is out of a developer's reach; the console is where its lines are read.
    std::printf("journal %.*s: %s", int(name.size()), name.data(), line.c_str());
#endif
    std::string path = PathOf(name);
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(Directory(), ec);
    off_t size = 0;
    int fd = OpenJournal(path, size);
    if (fd < 0) return;
    if (size > 0 && uint64_t(size) + line.size() > kMaxBytes) {
        // One older file is kept; the one before it goes.
        ::close(fd);
        if (::rename(path.c_str(), (path + ".1").c_str()) != 0) {
            WarnOnce(path, fmt::format("cannot be rotated ({}); nothing more is written to it",
                                       std::strerror(errno)));
            return;
        }
        fd = OpenJournal(path, size);
        if (fd < 0) return;
    }
    // The journals must never take the room that the player's progress is saved in.
    if (!PlayerPrefs::LeavesRoomForSave(fd, line.size())) {
        WarnOnce(path, "the disk is nearly full; lines are dropped to leave room for the save");
        ::close(fd);
        return;
    }
    // A line cut by an earlier crash is ended, so that this one starts a line of its own.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') line.insert(0, "\n");
    if (!PlayerPrefs::WriteAll(fd, line)) {
        int e = errno;
        // A part of a line is no line: the file goes back to ending on the last whole one.
        [[maybe_unused]] int r = ::ftruncate(fd, size);
        WarnOnce(path, fmt::format("cannot be appended to ({})", std::strerror(e)));
    }
    ::close(fd);
}

}  // namespace wm
