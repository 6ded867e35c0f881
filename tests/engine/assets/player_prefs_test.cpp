#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "test_types.h"
#include "tests/support/files.h"

namespace wm::test {
namespace {

namespace fs = std::filesystem;
using Step = PlayerPrefs::SaveStep;

class PrefsStore : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wm_prefs_XXXXXX";
        dir = mkdtemp(pattern);
        file = dir / PlayerPrefs::kFileName;
        PlayerPrefs::Open(dir.string());
    }
    void TearDown() override {
        PlayerPrefs::SetSaveStepHookForTesting(nullptr);
        PlayerPrefs::Open("");
        fs::remove_all(dir);
    }
    std::vector<fs::path> Aside() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0)
                out.push_back(e.path());
        return out;
    }
    fs::path dir, file;
};

TEST_F(PrefsStore, ValuesSurviveSaveAndReopenByKind) {
    PlayerPrefs::SetInt("levelIndex", 41);
    PlayerPrefs::SetFloat("volume", 0.1f);
    PlayerPrefs::SetFloat("whole", 3.0f);
    PlayerPrefs::SetString("Drumo.HyperCasual.SystemService.SaveData", R"({"a":"é\n"})");
    PlayerPrefs::SetInt("gone", 1);
    PlayerPrefs::DeleteKey("gone");
    LogCapture warnings;
    PlayerPrefs::SetFloat("volume", NAN);  // refused: JSON cannot hold it
    EXPECT_EQ(warnings.lines.size(), 1u);
    ASSERT_TRUE(PlayerPrefs::Save());

    PlayerPrefs::SetInt("levelIndex", 99);  // not saved: dropped by the re-open
    PlayerPrefs::Open(dir.string());
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 41);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetFloat("whole"), 3.0f);
    EXPECT_EQ(PlayerPrefs::GetString("Drumo.HyperCasual.SystemService.SaveData"), R"({"a":"é\n"})");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    EXPECT_TRUE(PlayerPrefs::HasKey("whole"));
    // Missing keys and keys of another kind read as the default.
    EXPECT_EQ(PlayerPrefs::GetInt("skinIndex"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("whole", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("levelIndex", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("levelIndex", "none"), "none");

    PlayerPrefs::DeleteAll();
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Open(dir.string());
    EXPECT_FALSE(PlayerPrefs::HasKey("levelIndex"));
    EXPECT_EQ(ReadAll(file), "{}\n");
}

// A child process saves and dies at one step of the write; the file must be the old or the new one.
TEST_F(PrefsStore, CrashDuringSaveLeavesTheOldOrTheNewFile) {
    struct Case {
        Step crashAt;
        int expected;
    };
    const Case cases[] = {
        {Step::WriteTemp, 1}, {Step::SyncTemp, 1}, {Step::Rename, 1}, {Step::SyncFolder, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.crashAt));
        PlayerPrefs::Open(dir.string());
        PlayerPrefs::SetInt("levelIndex", 1);
        PlayerPrefs::SetString("padding", std::string(100000, 'x'));
        ASSERT_TRUE(PlayerPrefs::Save());
        std::string before = ReadAll(file);

        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PlayerPrefs::SetSaveStepHookForTesting([&](Step s) {
                if (s == c.crashAt) _exit(0);
                return true;
            });
            PlayerPrefs::SetInt("levelIndex", 2);
            PlayerPrefs::SetString("padding", std::string(100000, 'y'));
            PlayerPrefs::Save();
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        if (c.expected == 1) {
            EXPECT_EQ(ReadAll(file), before);
            EXPECT_TRUE(
                fs::exists(fs::path(file.string() + ".tmp")));  // the crash left its temporary file
        }
        PlayerPrefs::Open(dir.string());
        EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), c.expected);
        EXPECT_EQ(PlayerPrefs::GetString("padding"),
                  std::string(100000, c.expected == 1 ? 'x' : 'y'));
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".tmp")));
        EXPECT_TRUE(Aside().empty());
    }
}

TEST_F(PrefsStore, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    const std::string cases[] = {
        "{\"levelIndex\": 3,",  // cut off mid-write by another tool
        "[1, 2]",               // not an object
        std::string("\x00\xff\xfe garbage", 12),
        std::string(64, '['),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        for (auto& p : Aside()) fs::remove(p);
        std::ofstream(file, std::ios::binary) << text;
        LogCapture errors(LogLevel::Error);
        PlayerPrefs::Open(dir.string());
        ASSERT_EQ(errors.lines.size(), 1u) << errors.All();
        EXPECT_NE(errors.lines[0].find("damaged"), std::string::npos) << errors.lines[0];
        EXPECT_FALSE(PlayerPrefs::HasKey("levelIndex"));
        EXPECT_FALSE(fs::exists(file));
        auto aside = Aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(aside[0]), text);
        EXPECT_NE(errors.lines[0].find(aside[0].filename().string()), std::string::npos);
        // The store works on: the next save writes a good file and keeps the damaged one.
        PlayerPrefs::SetInt("levelIndex", 5);
        ASSERT_TRUE(PlayerPrefs::Save());
        PlayerPrefs::Open(dir.string());
        EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 5);
        EXPECT_EQ(Aside().size(), 1u);
    }
}

// One value that does not fit its kind must not cost the others; the file it came in stays
// loadable through any number of saves.
TEST_F(PrefsStore, ValueThatDoesNotFitItsKindReadsAsTheDefaultAndTheRestIsKept) {
    struct Case {
        const char* value;
        const char* writtenBack;  // "a" in the file after a save
    } cases[] = {
        {"1e39", "1e+39"},               // past a float
        {"-3.5e38", "-3.5e+38"},         // past a float, negative
        {"99999999999", "99999999999"},  // past a 32-bit int
        {"-2147483649", "-2147483649"},  // one below the smallest int
        {"true", "true"},                // a kind the store never writes
        {"null", "null"},                // what an older build wrote for an infinity
        {"[1, {\"b\": 2}]", "[1,{\"b\":2}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::ofstream(file, std::ios::binary)
            << "{\"a\": " << c.value << ", \"keep\": 7, \"name\": \"x\"}";
        {
            LogCapture warnings;
            PlayerPrefs::Open(dir.string());
            ASSERT_EQ(warnings.lines.size(), 1u) << warnings.All();
            EXPECT_NE(warnings.lines[0].find("\"a\""), std::string::npos) << warnings.lines[0];
        }
        EXPECT_EQ(PlayerPrefs::GetFloat("a", 0.5f), 0.5f);
        EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5);
        EXPECT_EQ(PlayerPrefs::GetString("a", "d"), "d");
        EXPECT_EQ(PlayerPrefs::GetInt("keep"), 7);
        PlayerPrefs::SetInt("more", 1);
        ASSERT_TRUE(PlayerPrefs::Save());
        auto saved = nlohmann::json::parse(ReadAll(file));
        EXPECT_EQ(saved.at("a").dump(), c.writtenBack);

        // And the saved file loads again whole.
        LogCapture errors(LogLevel::Error);
        PlayerPrefs::Open(dir.string());
        EXPECT_TRUE(errors.lines.empty()) << errors.All();
        EXPECT_EQ(PlayerPrefs::GetInt("keep"), 7);
        EXPECT_EQ(PlayerPrefs::GetString("name"), "x");
        EXPECT_EQ(PlayerPrefs::GetInt("more"), 1);
        EXPECT_TRUE(Aside().empty());
        // Setting the key replaces the stranger.
        PlayerPrefs::SetFloat("a", 2);
        ASSERT_TRUE(PlayerPrefs::Save());
        PlayerPrefs::Open(dir.string());
        EXPECT_EQ(PlayerPrefs::GetFloat("a"), 2);
        fs::remove(file);
    }
}

// Only a file that was read and did not parse is damaged. One that cannot be read may hold the
// player's progress: it is neither set aside nor saved over. (Root reads a file of mode 000, so
// that case runs only for other users; the others work for everyone.)
TEST_F(PrefsStore, FileThatCannotBeReadIsLeftAloneAndNeverSavedOver) {
    const std::string progress = "{\"levelIndex\": 41}";
    struct Case {
        const char* what;
        std::function<bool()> block;  // false: the case cannot be set up here
        std::function<void()> unblock;
    };
    const Case cases[] = {
        {"no read permission",
         [&] {
             std::ofstream(file) << progress;
             fs::permissions(file, fs::perms::none);
             return ::geteuid() != 0;
         },
         [&] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); }},
        {"a folder in its place",
         [&] {
             fs::create_directories(file / "x");
             return true;
         },
         [&] {
             fs::remove_all(file);
             std::ofstream(file) << progress;
         }},
        {"a pipe in its place", [&] { return ::mkfifo(file.c_str(), 0600) == 0; },
         [&] {
             fs::remove(file);
             std::ofstream(file) << progress;
         }},
        {"larger than any loader reads",
         [&] {
             std::ofstream(file) << progress;
             fs::resize_file(file, json_limits::kMaxFileBytes + 1);  // sparse
             return true;
         },
         [&] { fs::resize_file(file, progress.size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        if (!c.block()) {
            c.unblock();
            continue;
        }
        auto status = fs::symlink_status(file);
        auto size = fs::is_regular_file(status) ? fs::file_size(file) : 0;
        {
            LogCapture errors(LogLevel::Error);
            PlayerPrefs::Open(dir.string());
            ASSERT_EQ(errors.lines.size(), 1u) << errors.All();
            EXPECT_NE(errors.lines[0].find("left as it is"), std::string::npos) << errors.lines[0];
        }
        EXPECT_TRUE(Aside().empty());
        // The game runs on in memory...
        EXPECT_FALSE(PlayerPrefs::HasKey("levelIndex"));
        PlayerPrefs::SetInt("levelIndex", 1);
        EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 1);
        {
            LogCapture warnings;
            EXPECT_FALSE(PlayerPrefs::Save());
            EXPECT_EQ(warnings.lines.size(), 1u) << warnings.All();
        }
        // ...and the file is as it was.
        EXPECT_EQ(fs::symlink_status(file).type(), status.type());
        EXPECT_EQ(fs::symlink_status(file).permissions(), status.permissions());
        if (fs::is_regular_file(status)) {
            EXPECT_EQ(fs::file_size(file), size);
        }
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

        // Readable again, the progress is there.
        c.unblock();
        PlayerPrefs::Open(dir.string());
        EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 41);
        EXPECT_TRUE(PlayerPrefs::Save());
    }
}

TEST_F(PrefsStore, UnwritableFolderIsALoggedErrorAndKeepsValuesAndTheOldFile) {
    struct Case {
        const char* what;
        std::function<fs::path()> prepare;  // returns the folder to use
        std::function<bool(Step)> hook;
    };
    auto withOldFile = [this] {
        PlayerPrefs::Open(dir.string());
        PlayerPrefs::SetInt("levelIndex", 1);
        EXPECT_TRUE(PlayerPrefs::Save());
        return dir;
    };
    const Case cases[] = {
        {"folder under a regular file",
         [this] {
             std::ofstream(dir / "file") << "x";
             return dir / "file" / "data";
         },
         nullptr},
        {"temporary file blocked",
         [&] {
             fs::path d = withOldFile();
             fs::create_directories(d / "prefs.json.tmp" / "x");
             return d;
         },
         nullptr},
        {"disk full while writing", withOldFile, [](Step s) { return s != Step::WriteTemp; }},
        {"flush fails", withOldFile, [](Step s) { return s != Step::SyncTemp; }},
        {"rename fails", withOldFile, [](Step s) { return s != Step::Rename; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::path folder = c.prepare();
        std::string before =
            fs::exists(folder / "prefs.json") ? ReadAll(folder / "prefs.json") : "";
        PlayerPrefs::Open(folder.string());
        PlayerPrefs::SetSaveStepHookForTesting(c.hook);
        PlayerPrefs::SetInt("levelIndex", 2);
        {
            LogCapture errors(LogLevel::Error);
            EXPECT_FALSE(PlayerPrefs::Save());
            ASSERT_EQ(errors.lines.size(), 1u);
            EXPECT_NE(errors.lines[0].find("cannot save"), std::string::npos) << errors.lines[0];
        }
        PlayerPrefs::SetSaveStepHookForTesting(nullptr);
        EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 2);  // the game goes on with what it has
        if (!before.empty()) {
            EXPECT_EQ(ReadAll(folder / "prefs.json"), before);
            EXPECT_TRUE(fs::is_directory(folder / "prefs.json.tmp") ||
                        !fs::exists(folder / "prefs.json.tmp"));
        }
    }
    // Once the folder can be written again the values held in memory reach the file.
    fs::remove_all(dir / "prefs.json.tmp");
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Open(dir.string());
    EXPECT_EQ(PlayerPrefs::GetInt("levelIndex"), 2);
}

}  // namespace
}  // namespace wm::test
