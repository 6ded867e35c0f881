#pragma once
// Runs a shell command in a test and keeps what it printed and how it ended.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace app_test {

struct Outcome {
    int status = -1;  // exit status; -1 when it did not exit normally or did not start
    std::string output;
};

/// Runs `command` through the shell; the outcome holds its standard error, and its standard output
/// too unless `errorOnly`.
inline Outcome Shell(const std::string& command, bool errorOnly = false) {
    Outcome o;
    FILE* p = popen((command + (errorOnly ? " 2>&1 >/dev/null" : " 2>&1")).c_str(), "r");
    if (!p) return o;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) o.output.append(buf.data(), n);
    int raw = pclose(p);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

/// `p` quoted for the shell.
inline std::string Quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

/// The program under test with `args`.
inline Outcome RunProgram(const std::string& args) {
    return Shell(std::string(WOBBELMAN_BINARY) + " " + args);
}

}  // namespace app_test
