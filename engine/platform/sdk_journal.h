#pragma once
// What the local SDK stand-ins are asked to send, as JSON Lines: one object a line in
// <data folder>/sdk/<name>.jsonl, appended and flushed at once so that a person or a test can read
// it while the game runs.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace wm {

class SdkJournal {
public:
    /// A journal that would grow past this is moved to `<name>.jsonl.1` (replacing the older one)
    /// and started again.
    static constexpr uint64_t kMaxBytes = 1u << 20;

    /// Appends `record` as one line to sdk/`name`.jsonl. Any thread. Without a data folder nothing
    /// is written. Text that is not UTF-8 is written with replacement characters. A write that
    /// fails leaves the file ending on its last whole line; a path that is not a regular file is
    /// never written (one warning).
    static void Append(std::string_view name, const nlohmann::json& record);
    /// Adds "frame" and "time" (unscaled seconds) to a record. Main thread.
    static nlohmann::json Stamped(nlohmann::json record);
    /// The folder of the files; default `Application::persistentDataPath` + "/sdk".
    static std::string Directory();
    static std::string PathOf(std::string_view name);
};

}  // namespace wm
