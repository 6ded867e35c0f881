// The player's files under SIGKILL at random moments while saving: after every kill the
// preferences file and both records in it are whole, and hold the last round saved or the one
// being saved; nothing is set aside as damaged, nothing goes missing, and the next start reads
// exactly what the file holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/json_fields.h"
#include "engine/assets/player_prefs.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/system_service.h"
#include "save_churn.h"

namespace {

namespace fs = std::filesystem;
using Drumo::HyperCasual::CpiTestKit;
using Drumo::HyperCasual::SystemService;

/// A running save_churn with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;

    explicit Child(const std::vector<std::string>& argv) {
        int fds[2];
        // Close-on-exec: another worker's child must not hold this pipe open.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Made before the fork: with other threads running, the child may not allocate (a lock
        // held by another thread at the fork is never released in the child).
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(fds[0]);
            close(fds[1]);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    /// The next whole line; empty at the end of the output.
    std::string ReadLine() {
        for (;;) {
            if (size_t nl = pending.find('\n'); nl != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return line;
            }
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return {};
            pending.append(buf, size_t(n));
        }
    }
    /// Kills it and returns every line it printed after the ones already read.
    std::vector<std::string> KillAndDrain(int signal = SIGKILL) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        pid = -1;
        std::vector<std::string> lines;
        for (std::string l = ReadLine(); !l.empty(); l = ReadLine()) lines.push_back(l);
        return lines;
    }
};

struct Found {
    bool file = false;
    int64_t round = 0;        // the service record's game round; 0 before the first
    double kitPlayTime = -1;  // -1 while the kit record is not there
    std::string fault;        // empty when the folder is sound
};

/// `others`: what else may be in the folder besides the preferences file.
Found Inspect(const fs::path& dir, const std::vector<std::string>& others = {}) {
    Found f;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // A temporary file is a save stopped before its rename; the next start removes it.
        if (name != "prefs.json" && name != "prefs.json.tmp" &&
            std::find(others.begin(), others.end(), name) == others.end())
            f.fault = "unexpected file " + name;
    }
    if (!f.fault.empty()) return f;
    std::ifstream in(dir / "prefs.json", std::ios::binary);
    if (!in) return f;
    f.file = true;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
    if (!root.is_object()) {
        f.fault = "prefs.json is not a JSON object: " + text.str().substr(0, 200);
        return f;
    }
    std::string error;
    if (auto kit = root.find(CpiTestKit::playerPrefsSaveDataKey); kit != root.end()) {
        auto record =
            kit->is_string() ? CpiTestKit::FromJson(kit->get<std::string>(), error) : std::nullopt;
        if (!record) {
            f.fault = "the kit record does not read: " + error;
            return f;
        }
        f.kitPlayTime = record->totalPlayTime;
    }
    auto service = root.find(SystemService::playerPrefsSaveDataKey);
    if (service == root.end()) return f;
    auto record = service->is_string() ? wm::RecordFromJson<SystemService::SaveData>(
                                             service->get<std::string>(), "record", error)
                                       : std::nullopt;
    if (!record) {
        f.fault = "the service record does not read: " + error;
        return f;
    }
    if (record->userData.empty()) return f;  // the game's own record: none yet
    auto round = wm::RecordFromJson<test::ChurnRound>(record->userData, "userData", error);
    if (!round || !round->Whole()) {
        f.fault = "the game round in the record is torn: " + error;
        return f;
    }
    f.round = round->number;
    return f;
}

struct Tally {
    int kills = 0, killedAtStart = 0, afterNewRound = 0;
    int64_t rounds = 0;
};

/// `count` kills of save_churn over one data folder, each checked before the next start.
void KillRepeatedly(const fs::path& dir, uint32_t seed, int count, Tally& tally) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 random(seed);
    int64_t round = 0;  // what the file held after the previous kill
    double kitPlayTime = -1;
    for (int& kills = tally.kills; kills < count && !::testing::Test::HasFailure(); ++kills) {
        Child child({SAVE_CHURN_BINARY, dir.string()});
        ASSERT_GT(child.pid, 0);
        int64_t printed = -1;
        // Most kills land while it saves round after round; some while it starts and reads.
        bool atStart = kills % 8 == 0;
        if (!atStart) {
            std::string ready = child.ReadLine();
            ASSERT_EQ(ready, "ready " + std::to_string(round)) << "after kill " << kills;
        }
        tally.killedAtStart += atStart;
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int>(0, atStart ? 120000 : 40000)(random)));
        for (const std::string& line : child.KillAndDrain())
            if (line.rfind("ready", 0) != 0) printed = std::stoll(line);

        Found f = Inspect(dir);
        ASSERT_EQ(f.fault, "") << dir << " after kill " << kills;
        if (round > 0 || printed >= 0) {
            ASSERT_TRUE(f.file) << dir << ": prefs.json missing after kill " << kills;
        }
        // The old round, or the new one once its save had replaced the file.
        int64_t last = printed >= 0 ? printed : round;
        EXPECT_TRUE(f.round == last || f.round == last + 1)
            << dir << ", kill " << kills << ": file holds round " << f.round << ", last saved "
            << last;
        EXPECT_GE(f.kitPlayTime, kitPlayTime) << dir << ", kill " << kills;
        tally.afterNewRound += f.round > round;
        round = f.round;
        kitPlayTime = f.kitPlayTime;
    }
    tally.rounds = round;
    fs::remove_all(dir);
}

TEST(CrashSafety, KilledWhileSavingLeavesTheLastOrTheNextRoundWhole) {
    fs::path base = fs::temp_directory_path() / ("wm_crash_" + std::to_string(getpid()));
    // Two folders side by side: the start of the program, not the kills, takes the time.
    Tally a, b;
    std::thread other([&] { KillRepeatedly(base / "a", 1, 500, a); });
    KillRepeatedly(base / "b", 2, 500, b);
    other.join();
    fs::remove_all(base);
    EXPECT_EQ(a.kills + b.kills, 1000);
    // The kills must have come at moments that matter: while saving, not only before.
    EXPECT_GT(a.afterNewRound + b.afterNewRound, 400)
        << a.killedAtStart + b.killedAtStart << " killed while starting";
    std::printf("%d kills, %d of them after a new round, %lld rounds saved\n", a.kills + b.kills,
                a.afterNewRound + b.afterNewRound, static_cast<long long>(a.rounds + b.rounds));
}

// The game itself saves when it starts, at level starts and when it ends; killed at any moment of
// a short run, the next run still finds whole records, and its kit's play time never goes back.
TEST(CrashSafety, TheProgramKilledAtAnyMomentKeepsWholeRecords) {
    fs::path base = fs::temp_directory_path() / ("wm_crash_program_" + std::to_string(getpid()));
    auto worker = [&](const fs::path& dir, uint32_t seed, int& kills) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::mt19937 random(seed);
        bool saved = false;
        double kitPlayTime = -1;
        for (; kills < 20 && !::testing::Test::HasFailure(); ++kills) {
            Child child({WOBBELMAN_BINARY, "--headless", "--autoplay", "--fixed-dt", "0.02",
                         "--seconds", "20", "--seed", std::to_string(kills), "--data-dir",
                         dir.string()});
            ASSERT_GT(child.pid, 0);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
            child.KillAndDrain();
            // The run records are whole lines a frame; a cut last line is only a shorter replay.
            Found f = Inspect(dir, {"sdk", "last-run.record", "previous-run.record"});
            ASSERT_EQ(f.fault, "") << dir << " after kill " << kills;
            if (saved) {
                ASSERT_TRUE(f.file) << dir << ": prefs.json missing after kill " << kills;
            }
            saved = saved || f.file;
            EXPECT_GE(f.kitPlayTime, kitPlayTime) << dir << ", kill " << kills;
            kitPlayTime = f.kitPlayTime;
        }
        fs::remove_all(dir);
    };
    int a = 0, b = 0;
    std::thread other([&] { worker(base / "a", 1, a); });
    worker(base / "b", 2, b);
    other.join();
    fs::remove_all(base);
    EXPECT_EQ(a + b, 40);
}

// A win is reported only once it is on disk: killed (or told to stop) right after a "complete"
// line, the next start plays the level after it.
TEST(CrashSafety, AWinReportedIsKeptByAKillRightAfterIt) {
    fs::path dir = fs::temp_directory_path() / ("wm_crash_win_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    int next = 1;  // the level number the next start plays
    for (int signal : {SIGKILL, SIGTERM, SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        Child child({WOBBELMAN_BINARY, "--headless", "--autoplay", "--fixed-dt", "0.02",
                     "--seconds", "300", "--seed", std::to_string(next), "--data-dir",
                     dir.string()});
        ASSERT_GT(child.pid, 0);
        std::string first = child.ReadLine();
        ASSERT_EQ(first, "level " + std::to_string(next) + " start");
        std::string line;
        while (!(line = child.ReadLine()).empty() && line.find(" complete ") == std::string::npos)
            continue;
        ASSERT_EQ(line.rfind("level " + std::to_string(next) + " complete ", 0), 0u) << line;
        child.KillAndDrain(signal);
        std::ifstream in(dir / "prefs.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json prefs = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_TRUE(prefs.is_object()) << text.str();
        EXPECT_EQ(prefs.value("levelIndex", -1), next) << "the level won is stored";
        ++next;
    }
    fs::remove_all(dir);
}

}  // namespace
