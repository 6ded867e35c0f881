// Plays level after level headless with the bot and watches the program's memory.
//
// The program runs until it has ended --passes levels (completed or failed), then gets SIGTERM, so
// it shuts down as a player's quit would and a sanitizer build's leak checker runs at its exit.
// The soak fails on a crash, a non-zero exit, any sanitizer report, or resident memory that grows
// by more than --tolerance from the end of the warm-up to the end.
//
// Resident memory is read at every level end. The warm-up (the first tenth of the passes) is left
// out: caches fill then, and so does an AddressSanitizer build's quarantine of freed blocks, which
// the soak keeps small so that it is full long before the end.
//
//     build/asan/tools/soak/soak build/asan/app/wobbelman --passes 1000

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

long RssKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long Median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Usage() {
    std::fprintf(stderr,
                 "usage: soak WOBBELMAN [--passes N] [--fixed-dt S] [--seed N] [--tolerance F]"
                 " [--log FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string binary = argv[1], fixedDt = "0.02", seed = "1", logFile;
    int passes = 1000;
    double tolerance = 0.05;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--passes")
            passes = std::atoi(v.c_str());
        else if (k == "--fixed-dt")
            fixedDt = v;
        else if (k == "--seed")
            seed = v;
        else if (k == "--tolerance")
            tolerance = std::atof(v.c_str());
        else if (k == "--log")
            logFile = v;
        else
            return Usage();
    }
    if ((argc - 2) % 2 != 0 || passes < 1) return Usage();

    fs::path data = fs::temp_directory_path() / ("wobbelman-soak-" + std::to_string(getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    fs::path errors = logFile.empty() ? data.string() + ".err" : logFile;

    // Freed blocks wait in a quarantine before reuse; a small one is full within the warm-up.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string("quarantine_size_mb=32:") + (asan ? asan : "");
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 1;
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        std::vector<std::string> args = {binary,       "--headless", "--autoplay",
                                         "--fixed-dt", fixedDt,      "--seed",
                                         seed,         "--data-dir", data.string()};
        std::vector<char*> cargs;
        for (std::string& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(fds[1]);

    const std::regex levelEnd(R"(^level (\d+) (complete|fail)\b.*)");
    int complete = 0, failed = 0, lowest = 0, highest = 0;
    std::vector<std::pair<int, long>> samples;  // pass, KiB
    bool stopping = false;
    std::string pending;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        pending.append(buf, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::smatch m;
            if (!std::regex_match(line, m, levelEnd)) continue;
            (m[2] == "complete" ? complete : failed)++;
            int level = std::stoi(m[1]);
            lowest = lowest ? std::min(lowest, level) : level;
            highest = std::max(highest, level);
            int done = complete + failed;
            long kib = RssKib(pid);
            if (kib > 0) samples.emplace_back(done, kib);
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (done % 100 == 0)
                std::printf("soak: %d passes, %.0f s, rss %ld KiB\n", done, seconds, kib);
            std::fflush(stdout);
            if (done >= passes && !stopping) {
                stopping = true;
                kill(pid, SIGTERM);
            }
        }
    }
    close(fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fs::remove_all(data);

    std::vector<std::string> faults;
    if (WIFSIGNALED(raw))
        faults.push_back("killed by signal " + std::to_string(WTERMSIG(raw)));
    else if (WEXITSTATUS(raw) != 0)
        faults.push_back("exit status " + std::to_string(WEXITSTATUS(raw)));
    if (complete + failed < passes)
        faults.push_back("only " + std::to_string(complete + failed) + " of " +
                         std::to_string(passes) + " passes before the program stopped");
    std::vector<std::string> errorLines;
    {
        std::ifstream in(errors);
        const std::regex sanitizer(
            R"(ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:)");
        bool reported = false;
        for (std::string line; std::getline(in, line);) {
            if (!reported && std::regex_search(line, sanitizer)) {
                faults.push_back("sanitizer: " + line);
                reported = true;
            }
            errorLines.push_back(line);
        }
    }
    if (logFile.empty()) fs::remove(errors);

    int warm = std::max(1, (complete + failed) / 10);
    std::vector<long> after;
    for (auto [done, kib] : samples)
        if (done >= warm) after.push_back(kib);
    if (after.size() >= 4) {
        // Medians of the first and the last tenth after the warm-up: one sample can catch a peak.
        size_t tenth = std::max<size_t>(1, after.size() / 10);
        long start = Median({after.begin(), after.begin() + long(tenth)});
        long end = Median({after.end() - long(tenth), after.end()});
        double growth = double(end) / double(start) - 1;
        std::printf(
            "soak: rss after warm-up %ld KiB, at the end %ld KiB, growth %+.1f %%, peak %ld KiB\n",
            start, end, growth * 100, *std::max_element(after.begin(), after.end()));
        if (growth > tolerance) {
            char text[128];
            std::snprintf(text, sizeof text, "resident memory grew by %.1f %% (allowed %.0f %%)",
                          growth * 100, tolerance * 100);
            faults.push_back(text);
        }
    }
    std::printf("soak: %d passes (%d complete, %d failed, levels %d-%d) in %.0f s\n",
                complete + failed, complete, failed, lowest, highest, seconds);
    for (const std::string& f : faults) std::printf("soak: FAIL %s\n", f.c_str());
    if (!faults.empty())  // the program's last words, where the fault shows
        for (size_t i = errorLines.size() > 60 ? errorLines.size() - 60 : 0; i < errorLines.size();
             ++i)
            std::fprintf(stderr, "%s\n", errorLines[i].c_str());
    return faults.empty() ? 0 : 1;
}
