#include "engine/assets/data_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/application.h"

namespace wm {
namespace {

namespace fs = std::filesystem;

int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool FileSystemKeepsBirthTimes(const fs::path& p) {
    struct statx sx {};
    return ::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
}

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wm_folder_XXXXXX";
        base = mkdtemp(pattern);
    }
    void TearDown() override {
        Application::persistentDataPath.clear();
        fs::remove_all(base);
    }
    fs::path base;
};

TEST_F(DataFolder, NewFolderIsBornNowInMicrosecondsSince1970) {
    int64_t before = NowMicros();
    fs::path folder = base / "data";
    fs::create_directory(folder);
    int64_t after = NowMicros();
    int64_t t = FolderCreationTime(folder.string());
    // File-system clocks run on coarse ticks, a little behind the wall clock.
    EXPECT_GE(t, before - 20000);
    EXPECT_LE(t, after);

    Application::persistentDataPath = folder.string();
    EXPECT_EQ(DataFolderCreationTime(), t);
}

// Writing into the folder and setting its times must not make it younger or older than it was
// born; where birth times are not kept, the earliest time it carries stands in.
TEST_F(DataFolder, LaterChangesDoNotMoveTheCreationTime) {
    fs::path folder = base / "data";
    fs::create_directory(folder);
    int64_t born = FolderCreationTime(folder.string());
    // 2001-09-09 01:46:40.25 UTC as its access and modification times.
    const int64_t past = 1000000000250000;
    timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    std::ofstream(folder / "prefs.json") << "{}";
    int64_t t = FolderCreationTime(folder.string());
    if (FileSystemKeepsBirthTimes(folder))
        EXPECT_EQ(t, born);
    else
        EXPECT_EQ(t, past);
}

TEST_F(DataFolder, NoFolderGivesZero) {
    std::ofstream(base / "file") << "x";
    for (const fs::path& p : {base / "missing", base / "file", fs::path()}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(FolderCreationTime(p.string()), 0);
    }
    Application::persistentDataPath.clear();
    EXPECT_EQ(DataFolderCreationTime(), 0);
}

}  // namespace
}  // namespace wm
