/*
 * Answers questions about folders on disk, chiefly how old one is and where the executable lies,
 * and names and finishes files for the saving code. On Linux the age comes from statx where it
 * can, because plain stat has no birth time; otherwise from stat. A path that cannot be read gives
 * 0 or an empty string.
 */
#include "engine/assets/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/application.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace wm {
namespace {

int64_t Micros(int64_t seconds, int64_t nanoseconds) {
    // The division drops what is below a microsecond: 2 s and 1500 ns give 2000001.
    return seconds * 1000000 + nanoseconds / 1000;
}

}  // namespace

int64_t FolderCreationTime(const std::string& path) {
    if (path.empty()) return 0;
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        if (!S_ISDIR(sx.stx_mode)) return 0;
        // The mask tells whether the file system filled in the birth time; without this test an
        // unset one would count as a real time.
        if (sx.stx_mask & STATX_BTIME) return Micros(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        return std::min({Micros(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec),
                         Micros(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec),
                         Micros(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec)});
    }
    if (errno != ENOSYS) return 0;  // older kernels have no statx: stat below
#endif
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return std::min({Micros(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                     Micros(st.st_ctim.tv_sec, st.st_ctim.tv_nsec),
                     Micros(st.st_atim.tv_sec, st.st_atim.tv_nsec)});
}

int64_t DataFolderCreationTime() {
    return FolderCreationTime(Application::persistentDataPath);
}

std::string ProgramFolder() {
#if defined(__linux__)
    std::error_code ec;
    // With `ec` a failed read does not throw and falls through to the empty result.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path().string();
#endif
    return {};
}

std::string DamagedCopyPath(const std::string& file) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string base = file + ".damaged-" + stamp;
    std::string path = base;
    std::error_code ec;
    // A second copy within the same second gets "-1", the next "-2". If the check itself fails,
    // `exists` returns false and the loop ends.
    for (int n = 1; std::filesystem::exists(path, ec); ++n) path = base + "-" + std::to_string(n);
    return path;
}

void DataFolderSaved() {
#ifdef __EMSCRIPTEN__
    // The page's folder is in memory; the page copies it to IndexedDB (page.js).
    EM_ASM({
        if (Module.persistStore) Module.persistStore();
    });
#endif
}

}  // namespace wm
