// Feeds arbitrary bytes to the preferences store as its file. Whatever it reads must come back
// unchanged from its own save and a second read: a value lost there is a player's progress lost.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/assets/player_prefs.h"
#include "engine/core/log.h"
#include "scratch_folder.h"

namespace {

struct Reading {
    int i;
    float f;
    std::string s;
    bool has;
    bool operator==(const Reading&) const = default;
};

Reading Read(const std::string& key) {
    // Defaults no file holds, so that a value that turns into another kind is seen.
    return {wm::PlayerPrefs::GetInt(key, -12345), wm::PlayerPrefs::GetFloat(key, -0.5f),
            wm::PlayerPrefs::GetString(key, "\x01none"), wm::PlayerPrefs::HasKey(key)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    fs::path dir = wm::fuzz::ScratchFolder() / "prefs";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::string file = (dir / wm::PlayerPrefs::kFileName).string();
    wm::fuzz::WriteInput("prefs/prefs.json", data, size);

    wm::PlayerPrefs::Open(dir.string());
    std::vector<std::string> keys{"", "a", "Drumo.HyperCasual.SystemService.SaveData"};
    auto root = nlohmann::json::parse(data, data + size, nullptr, false);
    if (root.is_object())
        for (auto it = root.begin(); it != root.end() && keys.size() < 64; ++it)
            keys.push_back(it.key());
    std::vector<Reading> before;
    for (const std::string& k : keys) before.push_back(Read(k));

    // A change, so that the save writes the file even when nothing else would.
    wm::PlayerPrefs::SetInt("\x01probe", 7);
    if (!wm::PlayerPrefs::Save()) {
        std::fprintf(stderr, "a readable store did not save\n");
        std::abort();
    }
    wm::PlayerPrefs::Open(dir.string());
    if (wm::PlayerPrefs::GetInt("\x01probe") != 7) {
        std::fprintf(stderr, "the saved change did not come back\n");
        std::abort();
    }
    for (size_t n = 0; n < keys.size(); ++n)
        if (!(Read(keys[n]) == before[n])) {
            std::fprintf(stderr, "key \"%s\" reads differently after a save\n", keys[n].c_str());
            std::abort();
        }
    return 0;
}
