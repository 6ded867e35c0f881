/*
 * Turns a JSON record into a single line of text and appends it to the file of the given name,
 * opening and closing that file on each call. One mutex covers the path, the folder, the write and
 * the warning, so lines from several threads do not interleave.
 */
#include "engine/platform/sdk_journal.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace wm {

namespace {
std::mutex journalMutex;
std::set<std::string, std::less<>> failedFiles;  // warned once each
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
    std::string path = PathOf(name);
    if (path.empty()) return;
    std::error_code ec;
    // The error code overload keeps a failure from throwing; a folder that cannot be made shows up
    // as a failed stream below.
    std::filesystem::create_directories(Directory(), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line;
    out.flush();
    if (!out && failedFiles.insert(path).second)
        Log::Warningf("SdkJournal: cannot append to {}", path);
}

}  // namespace wm
