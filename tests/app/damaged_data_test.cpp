// The real program with damaged data: a player's folder holding values out of range or in another
// form, pipes and devices in the place of its files, copies of the assets with a damaged level,
// and a disk that the journals would fill. Each case: how the run ends, the one line that says
// what was wrong, and what the player's folder keeps.
//
// Every run has a time limit only as a guard that it does not hang; a case that blocks fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/shell.h"
#include "tests/support/files.h"

namespace {

using app_test::Outcome;
using app_test::Quote;
using app_test::Shell;
using nlohmann::json;

using wm::test::ReadAll;

namespace fs = std::filesystem;

constexpr const char* kRecordKey = "Drumo.HyperCasual.SystemService.SaveData";

void Edit(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadAll(file);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file << " holds no " << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

/// The A/B groups of a player who plays the first table (Levels/A) with the skin menu on.
std::vector<std::string> Groups(const std::string& level = "Level_6") {
    return {"", "MoveTutorial_0", "Skin_1", "AutomaticPull_1", level, "LevelStreach_1"};
}

json Record(const std::vector<std::string>& groups) {
    return json{{"testGroupAssigned", true}, {"testGroupValues", groups}};
}

/// The first "level ..." line of standard output, or empty.
std::string FirstLevelLine(const std::string& output) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("level ", 0) == 0) return line;
    return {};
}

/// Standard output's "level N <what>" lines.
int CountLevelLines(const std::string& output, const std::string& what) {
    static const std::regex line("^level [0-9]+ ([a-z]+)");
    int n = 0;
    std::istringstream in(output);
    std::smatch m;
    for (std::string l; std::getline(in, l);) n += std::regex_search(l, m, line) && m[1] == what;
    return n;
}

int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
}

class DamagedData : public ::testing::Test {
public:
    fs::path dir = fs::temp_directory_path() /
                   ("wobbelman-damaged-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    fs::path assets = dir / "assets";

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// A fresh data folder holding `prefs` (the service record added unless it has one).
    void FreshFolder(json prefs) {
        fs::remove_all(data);
        fs::create_directories(data / "sdk");
        if (!prefs.contains(kRecordKey)) prefs[kRecordKey] = Record(Groups()).dump();
        std::ofstream(data / "prefs.json") << prefs.dump();
    }
    json Stored() { return json::parse(ReadAll(data / "prefs.json"), nullptr, false); }
    std::vector<std::string> StoredGroups() {
        json prefs = Stored();
        if (!prefs.contains(kRecordKey)) return {};
        json record = json::parse(prefs[kRecordKey].get<std::string>(), nullptr, false);
        return record.value("testGroupValues", std::vector<std::string>{});
    }
    Outcome Run(const std::string& args, bool ownAssets = false) {
        std::string assetArg = ownAssets ? " --assets " + Quote(assets) : "";
        return Shell("timeout -k 5 300 " + std::string(WOBBELMAN_BINARY) +
                     " --headless --fixed-dt 0.02 --seed 3 --data-dir " + Quote(data) + assetArg +
                     " " + args);
    }
};

// Values of the player's folder that do not fit: each is read as the nearest sound value, said
// once, and what the player had is not lost.
TEST_F(DamagedData, PlayerFoldersPlayOnWithOneWarningAndKeepWhatTheyHold) {
    struct Case {
        const char* name;
        json prefs;
        std::function<void(const fs::path& data)> damage;
        const char* says;
        const char* firstLevel;
        std::function<void(DamagedData& t)> kept;
    } cases[] = {
        {"the largest level index",
         {{"levelIndex", 2147483647}},
         nullptr,
         "",
         "level 2147483648 start",
         [](DamagedData& t) { EXPECT_EQ(t.Stored()["levelIndex"], 2147483647); }},
        {"a negative level index",
         {{"levelIndex", -1}},
         nullptr,
         "\"levelIndex\" is -1",
         "level 1 start",
         nullptr},
        {"a level index written 7.0", {{"levelIndex", 7.0}}, nullptr, "", "level 8 start", nullptr},
        {"a level index written \"7\"",
         {{"levelIndex", "7"}},
         nullptr,
         "",
         "level 8 start",
         nullptr},
        {"a level index that is no number",
         {{"levelIndex", "seven"}},
         nullptr,
         "\"levelIndex\" is no integer",
         "level 1 start",
         [](DamagedData& t) { EXPECT_EQ(t.Stored()["levelIndex"], "seven"); }},
        {"a skin past the list",
         {{"skinIndex", 3}},
         nullptr,
         "\"skinIndex\" 3 names no skin",
         "level 1 start",
         nullptr},
        {"the largest skin",
         {{"skinIndex", 2147483647}},
         nullptr,
         "names no skin",
         "level 1 start",
         nullptr},
        {"a negative skin",
         {{"skinIndex", -1}},
         nullptr,
         "\"skinIndex\" is -1",
         "level 1 start",
         nullptr},
        {"a level group of no table",
         {{kRecordKey, Record(Groups("Level_99")).dump()}},
         nullptr,
         "\"Level_99\" is no group of test Level",
         "level 1 start",
         [](DamagedData& t) {
             std::vector<std::string> g = t.StoredGroups();
             ASSERT_EQ(g.size(), 6u);
             EXPECT_TRUE(g[4] == "Level_6" || g[4] == "Level_13") << g[4];
             g[4] = "Level_6";
             EXPECT_EQ(g, Groups()) << "the other groups are kept";
         }},
        {"a negative level group",
         {{kRecordKey, Record(Groups("Level_-1")).dump()}},
         nullptr,
         "\"Level_-1\" is no group of test Level",
         "level 1 start",
         [](DamagedData& t) {
             std::vector<std::string> g = t.StoredGroups();
             ASSERT_EQ(g.size(), 6u);
             EXPECT_TRUE(g[4] == "Level_6" || g[4] == "Level_13") << g[4];
         }},
        {"a banner paid every frame", json::object(),
         [](const fs::path& d) {
             std::ofstream(d / "services.json") << R"({"bannerRefreshSeconds": 0})";
         },
         "bannerRefreshSeconds must lie between 1 and 3600", "level 1 start", nullptr},
        {"a pipe for a journal", json::object(),
         [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "sdk/ads.jsonl").c_str(), 0644), 0); },
         "ads.jsonl: is not a regular file", "level 1 start",
         [](DamagedData& t) { EXPECT_TRUE(fs::is_fifo(t.data / "sdk/ads.jsonl")); }},
        {"a pipe for the device identifier", json::object(),
         [](const fs::path& d) {
             ASSERT_EQ(mkfifo((d / "sdk/attribution-device-id").c_str(), 0644), 0);
         },
         "attribution-device-id: is not a regular file", "level 1 start",
         [](DamagedData& t) { EXPECT_TRUE(fs::is_fifo(t.data / "sdk/attribution-device-id")); }},
        {"an endless device for the device identifier", json::object(),
         [](const fs::path& d) {
             fs::create_symlink("/dev/zero", d / "sdk/attribution-device-id");
         },
         "attribution-device-id: is not a regular file", "level 1 start", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFolder(c.prefs);
        if (c.damage) c.damage(data);
        Outcome o = Run("--frames 5");
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_EQ(FirstLevelLine(o.output), c.firstLevel) << o.output;
        if (*c.says) {
            EXPECT_EQ(CountLines(o.output, c.says), 1) << o.output;
        }
        if (c.kept) c.kept(*this);
    }
}

// Where the fault stood in the way of winning, the bot wins the first level and the value the
// game goes on with is the one stored.
TEST_F(DamagedData, LevelsAreWonPastTheDamage) {
    struct Case {
        const char* name;
        json prefs;
        const char* wins;
        const char* key;
        json stored;
    } cases[] = {
        // The fling pushed nothing in a skin that does not exist.
        {"a skin past the list", {{"skinIndex", 3}}, "level 1 complete", "skinIndex", 0},
        // The index saturates: it only grows, and must not wrap.
        {"the largest level index",
         {{"levelIndex", 2147483647}},
         "level 2147483648 complete",
         "levelIndex",
         2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFolder(c.prefs);
        Outcome o = Run("--autoplay --seconds 60");
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find(c.wins), std::string::npos) << o.output;
        EXPECT_EQ(Stored()[c.key], c.stored);
    }
}

// A damaged level in a copy of the assets: the error names the file and the place, and the
// player goes on with the next level; where no level of the table loads, the run fails with one
// line. The player's progress is never written over.
TEST_F(DamagedData, DamagedLevelsAreNamedAndPassedOver) {
    const std::string level = "Levels/A/A01.prefab.json";
    const std::string table = "LevelTables/LevelTable6.asset.json";
    struct Case {
        const char* name;
        std::string file;  // `from` becomes `to`; removed when `from` is empty, `to` alone when "*"
        std::string from, to;
        int status;
        const char* says;  // a regular expression
    } cases[] = {
        {"a field of the wrong kind", level, "\"goalAppearDistance\": 150",
         "\"goalAppearDistance\": \"far\"", 0,
         "A01.prefab.json: /components/0/fields/goalAppearDistance: expected a number"},
        {"a syntax error", level, "\"children\": [", "\"children\": [,", 0,
         "A01.prefab.json: line 7, column 16: syntax error"},
        {"a zero quaternion", level, "{\"name\": \"CamRoot\"}",
         "{\"name\": \"CamRoot\", \"rotation\": [0, 0, 0, 0]}", 0,
         "A01.prefab.json: /children/1/rotation: a rotation of length zero"},
        {"a number past every range", level, "\"position\": [0.0, 0.5, 0]",
         "\"position\": [0.0, 1e999, 0]", 0, "A01.prefab.json: .*number overflow"},
        {"a missing template", level, "Prefabs/Course/Ground\", \"name\": \"Ground1\"",
         "Prefabs/Course/NoGround\", \"name\": \"Ground1\"", 0,
         "A01.prefab.json: /children/2/children/0/template: .*Prefabs/Course/NoGround"},
        {"a missing material", level, "{\"name\": \"CamRoot\"}",
         "{\"name\": \"CamRoot\", \"components\": [{\"type\": \"MeshRenderer\", \"fields\": "
         "{\"sharedMaterials\": [{\"asset\": \"Materials/Nothing\"}]}}]}",
         0, "A01.prefab.json: /children/1/components/0/fields/sharedMaterials.*Materials/Nothing"},
        {"a template cycle", level, "\"template\": \"Prefabs/Goal\"",
         "\"template\": \"Levels/A/A01\"", 0, "A01.prefab.json: .*in a cycle"},
        {"an entry naming no level", table, "Levels/A/A01\"", "Levels/A/None\"", 0,
         "LevelTable6: /_levelMetaDataList/0/loadPath: .*Levels/A/None.* names nothing"},
        {"an entry naming a non-level", table, "Levels/A/A01\"", "Prefabs/Goal\"", 0,
         "LevelTable6: /_levelMetaDataList/0/loadPath: Prefabs/Goal: the template's root has no "
         "Level"},
        {"a damaged goal model", "Models/GoalArch.gltf", "{", "{,", 1,
         "Goal.prefab.json: /components/0/fields/sharedMesh: .*GoalArch.gltf"},
        {"no physics settings", "ProjectSettings/Physics.json", "", "", 1,
         "Physics.json: no such file"},
        {"an empty table", table, "*",
         R"({"type": "LevelTable", "fields": {"_levelMetaDataList": []}})", 1,
         "LevelTable6: the table holds no level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(assets);
        fs::copy(WM_TEST_ASSET_DIR, assets, fs::copy_options::recursive);
        if (c.from.empty()) {
            fs::remove(assets / c.file);
        } else if (c.from == "*") {
            std::ofstream(assets / c.file, std::ios::trunc) << c.to;
        } else {
            Edit(assets / c.file, c.from, c.to);
        }
        FreshFolder({{"levelIndex", 0}, {"scoreIndex", 4}});
        Outcome o = Run("--frames 5", true);
        EXPECT_EQ(o.status, c.status) << o.output;
        std::regex says(std::string("\\[error\\] .*") + c.says);
        EXPECT_TRUE(std::regex_search(o.output, says)) << c.says << "\n" << o.output;
        if (c.status == 0) {
            EXPECT_EQ(FirstLevelLine(o.output), "level 2 start") << o.output;
        } else {
            EXPECT_EQ(FirstLevelLine(o.output), "") << o.output;
            EXPECT_EQ(CountLines(o.output, "wobbelman:"), 1) << o.output;
            EXPECT_NE(o.output.find("wobbelman: no level could be played"), std::string::npos)
                << o.output;
        }
        EXPECT_EQ(Stored()["levelIndex"], 0);
        EXPECT_EQ(Stored()["scoreIndex"], 4);
    }
}

// A small disk that the journals would fill: every level won is on disk, and every journal line
// is whole. The disk is a tmpfs in a private mount namespace.
TEST_F(DamagedData, ASmallDiskKeepsEveryWinAndWholeJournalLines) {
    if (Shell("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt'").status != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs a private mount namespace)";
    fs::create_directories(data);
    fs::path result = dir / "after";
    fs::create_directories(result);
    // 64 KiB, of which 44 are taken: room for the journals of a few levels only.
    std::string script =
        "d=\"$1\"; out=\"$2\"; shift 2; mount -t tmpfs -o size=64k tmpfs \"$d\" &&"
        " head -c 45056 /dev/zero > \"$d/fill\" && \"$@\"; rc=$?;"
        " rm -f \"$d/fill\"; cp -a \"$d/.\" \"$out/\"; exit $rc";
    Outcome o = Shell("unshare -rm sh -c '" + script + "' sh " + Quote(data) + " " + Quote(result) +
                      " timeout -k 5 600 " + WOBBELMAN_BINARY +
                      " --headless --autoplay --fixed-dt 0.02 --seed 3 --seconds 110 --data-dir " +
                      Quote(data));
    EXPECT_EQ(o.status, 0) << o.output;
    int wins = CountLevelLines(o.output, "complete");
    ASSERT_GE(wins, 2) << o.output;
    json prefs = json::parse(ReadAll(result / "prefs.json"), nullptr, false);
    EXPECT_EQ(prefs.value("levelIndex", -1), wins) << "each win is stored\n" << o.output;
    for (const auto& entry : fs::directory_iterator(result / "sdk")) {
        if (entry.path().extension() != ".jsonl") continue;
        std::string text = ReadAll(entry.path());
        EXPECT_TRUE(text.empty() || text.back() == '\n') << entry.path();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded())
                << entry.path() << ": " << line;
    }
}

// Outputs the user asked for onto a full disk: one line, and the run fails.
TEST_F(DamagedData, OutputsOntoAFullDiskFailTheRunWithOneLine) {
    if (Shell("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs /mnt'").status != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs a private mount namespace)";
    struct Case {
        const char* option;
        const char* says;
    } cases[] = {
        {"--log", "wobbelman: the log file"},
        {"--trace", "wobbelman: trace: "},
        {"--screenshot", "wobbelman: screenshot: cannot write"},
        {"--screenshot-every 5", "wobbelman: screenshot: cannot write"},
    };
    fs::path disk = dir / "disk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        FreshFolder(json::object());
        fs::create_directories(disk);
        std::string script =
            "d=\"$1\"; shift; mount -t tmpfs -o size=16k tmpfs \"$d\" &&"
            " (head -c 100000 /dev/zero > \"$d/fill\" 2>/dev/null; true) && exec \"$@\"";
        Outcome o = Shell("unshare -rm sh -c '" + script + "' sh " + Quote(disk) +
                          " timeout -k 5 300 " + WOBBELMAN_BINARY +
                          " --headless --autoplay --fixed-dt 0.02 --frames 10 --data-dir " +
                          Quote(data) + " " + c.option + " " + Quote(disk / "out"));
        EXPECT_EQ(o.status, 1) << o.output;
        EXPECT_EQ(CountLines(o.output, "wobbelman:"), 1) << o.output;
        EXPECT_EQ(CountLines(o.output, c.says), 1) << o.output;
    }
}

}  // namespace
