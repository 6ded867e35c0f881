#pragma once
// Whole files as text, for the tests that look into what a program wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wm::test {

/// The file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace wm::test
