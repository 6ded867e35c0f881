// The shipped program as a player meets it, each figure beside a baseline of the same run:
//
//   ratio startup_first_frame <ours / empty frame>: a cold start of `wobbelman` to its first
//       rendered frame offscreen, against a process that opens the same offscreen display and
//       presents one cleared frame (the floor any start pays for the driver);
//   ratio peak_memory_offscreen <ours / empty frame>: peak resident memory while the bot plays
//       a level rendered offscreen, against the same empty-frame process;
//   ratio package_budget <stripped package / 8 MiB>: the stripped program plus its assets.
//
// The absolute figures follow on lines of their own.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    double seconds = 0;
    double peakMb = 0;      // resident, shared libraries' pages included
    double peakAnonMb = 0;  // the process's own memory: heap, driver buffers, stacks
    int status = -1;
};

/// RssAnon of a running process, in MB; 0 once it is gone.
double AnonMb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "RssAnon:", 8) == 0) mb = std::atof(line + 8) / 1024;
    std::fclose(f);
    return mb;
}

/// Runs the program to its end, quietly, with SDL's offscreen video driver.
Outcome RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) && std::strncmp(*e, "SDL_AUDIODRIVER=", 16))
            env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Outcome out;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return out;
    }
    int status = 0;
    rusage usage{};
    // Sampled while it runs: the kernel keeps the peak of the whole resident set only.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        out.peakAnonMb = std::max(out.peakAnonMb, AnonMb(pid));
        usleep(2000);
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.peakMb = double(usage.ru_maxrss) / 1024;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return out;
}

/// The baseline child: the offscreen display, one cleared frame of an empty scene, presented.
int EmptyFrame() {
    std::string error;
    wm::DisplayOptions options;
    options.offscreen = true;
    auto display = wm::Display::Open(options, error);
    if (!display) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }
    wm::Scene scene;
    wm::GameObject* cam = scene.CreateGameObject("Main Camera");
    cam->AddComponent<wm::Camera>()->clearFlags = wm::CameraClearFlags::SolidColor;
    scene.Frame(1.0 / 60);
    display->Present();
    display->Finish();
    return 0;
}

uintmax_t FolderBytes(const fs::path& dir) {
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::follow_directory_symlink, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--empty-frame") == 0) return EmptyFrame();
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string program = WM_PROGRAM;
    char pattern[] = "/tmp/wm_bench_startup_XXXXXX";
    const std::string root = mkdtemp(pattern);
    // Every run is a first launch: a stored quality state would change what is rendered.
    int runs = 0;
    auto fresh = [&] { return root + "/data" + std::to_string(runs++); };
    constexpr int kRounds = 5;

    // Interleaved, best of five: both sides see the same machine and the same file cache.
    Outcome ours{1e30, 0, 0}, empty{1e30, 0, 0};
    bool failed = false;
    for (int i = 0; i < kRounds; ++i) {
        Outcome o = RunChild({program, "--frames", "1", "--data-dir", fresh()});
        Outcome e = RunChild({self, "--empty-frame"});
        failed = failed || o.status != 0 || e.status != 0;
        if (o.seconds < ours.seconds) ours = o;
        if (e.seconds < empty.seconds) empty = e;
    }
    if (failed) std::fprintf(stderr, "bench_startup: a start-up run failed\n");

    // A level played by the bot, rendered offscreen every frame; and the same headless.
    Outcome played = RunChild({program, "--autoplay", "--seconds", "8", "--fixed-dt", "0.02",
                               "--seed", "1", "--data-dir", fresh()});
    Outcome headless = RunChild({program, "--headless", "--autoplay", "--seconds", "120",
                                 "--fixed-dt", "0.02", "--seed", "1", "--data-dir", fresh()});
    if (played.status != 0 || headless.status != 0)
        std::fprintf(stderr, "bench_startup: a play run failed\n");

    // The package: the program stripped of symbols and debug information, and its assets.
    const std::string stripped = root + "/wobbelman";
    Outcome strip = RunChild({"/usr/bin/strip", "-o", stripped, program});
    std::error_code ec;
    uintmax_t binary = strip.status == 0 ? fs::file_size(stripped, ec) : 0;
    uintmax_t unstripped = fs::file_size(program, ec);
    uintmax_t assets = FolderBytes(fs::path(program).parent_path() / "assets");
    const double mb = 1024.0 * 1024.0;
    double package = double(binary + assets) / mb;

    std::printf("start-up to the first frame: %.3f s (empty frame %.3f s), goal 0.3 s\n",
                ours.seconds, empty.seconds);
    std::printf(
        "peak memory: offscreen play %.1f MB (own %.1f), headless play %.1f MB (own %.1f), "
        "first frame %.1f MB (own %.1f), empty frame %.1f MB (own %.1f); goal 80 MB\n",
        played.peakMb, played.peakAnonMb, headless.peakMb, headless.peakAnonMb, ours.peakMb,
        ours.peakAnonMb, empty.peakMb, empty.peakAnonMb);
    std::printf(
        "package: %.2f MB (program %.2f MB stripped, %.2f MB as built; assets %.2f MB), "
        "goal 8 MB\n",
        package, double(binary) / mb, double(unstripped) / mb, double(assets) / mb);
    std::printf("ratio startup_first_frame %.2f\n", ours.seconds / empty.seconds);
    std::printf("ratio peak_memory_offscreen %.2f\n", played.peakMb / empty.peakMb);
    std::printf("ratio own_memory_offscreen %.2f\n", played.peakAnonMb / empty.peakAnonMb);
    std::printf("ratio package_budget %.2f\n", package / 8);
    fs::remove_all(root, ec);
    return failed ? 1 : 0;
}
