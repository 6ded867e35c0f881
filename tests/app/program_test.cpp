// Runs the real program headless.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome RunProgram(const std::string& args) {
    std::string cmd = std::string(WOBBELMAN_BINARY) + " " + args + " 2>&1";
    Outcome o{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) o.output.append(buf.data(), n);
    int raw = pclose(p);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

class ProgramRun : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("wobbelman-run-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::remove_all(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ProgramRun, HeadlessThousandFramesWithFreshDataFolder) {
    Outcome o = RunProgram("--headless --frames 1000 --fixed-dt 0.02 --seed 1 --data-dir " +
                           (dir / "data").string() + " --log " + (dir / "run.log").string());
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("1000 frames"), std::string::npos) << o.output;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_GT(std::filesystem::file_size(dir / "run.log"), 0u);
}

TEST_F(ProgramRun, FixedFrameRunsLastTheirSecondsByCount) {
    struct Case {
        const char* args;
        const char* frames;
    };
    for (Case k : {Case{"--fixed-dt 0.0001 --seconds 1", "10000 frames"},
                   Case{"--fixed-dt 0.02 --seconds 30 --frames 1000", "1000 frames"},
                   Case{"--fixed-dt 0.3 --seconds 1", "3 frames"}}) {
        Outcome o = RunProgram(std::string("--headless --seed 1 --data-dir ") +
                               (dir / "data").string() + " " + k.args);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find(k.frames), std::string::npos) << k.args << "\n" << o.output;
    }
}

TEST_F(ProgramRun, BadOptionExitsTwo) {
    Outcome o = RunProgram("--headless --no-such-option");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output.find("--no-such-option"), std::string::npos);
}

TEST_F(ProgramRun, UnusableDataFolderIsAClearError) {
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir / "file").c_str(), "w");
    std::fclose(f);
    Outcome o = RunProgram("--headless --frames 1 --data-dir " + (dir / "file" / "sub").string());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("data folder"), std::string::npos) << o.output;
}

}  // namespace
