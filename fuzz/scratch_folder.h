#pragma once
// A private folder for targets whose loader reads a file by path: in memory where the machine
// offers it (/dev/shm), removed when the fuzzer exits.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace wm::fuzz {

inline const std::filesystem::path& ScratchFolder() {
    static std::filesystem::path dir = [] {
        std::error_code ec;
        std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/wm_fuzz_XXXXXX";
        std::filesystem::path made = mkdtemp(pattern.data());
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(ScratchFolder(), e);
        });
        return made;
    }();
    return dir;
}

/// Writes the input to `name` in the scratch folder and returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::path file = ScratchFolder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return file.string();
}

}  // namespace wm::fuzz
