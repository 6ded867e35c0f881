#pragma once
// Reads a JSON Lines file the way an outside tool would: every line, ended by a line feed, is one
// JSON object, and nothing else is in the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/platform/platform.h"

namespace wm::testing {

inline std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_TRUE(text.empty() || text.back() == '\n') << path << " does not end with a line feed";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << path << ": not JSON: " << line;
        EXPECT_TRUE(j.is_object()) << path << ": not an object: " << line;
        out.push_back(std::move(j));
        start = end + 1;
    }
    return out;
}

/// The records of one journal whose `key` equals `value`.
inline std::vector<nlohmann::json> Records(const std::string& journal, const std::string& key,
                                           const std::string& value) {
    std::vector<nlohmann::json> out;
    for (auto& j : ReadJsonLines(SdkJournal::PathOf(journal)))
        if (j.contains(key) && j[key] == value) out.push_back(j);
    return out;
}

/// A fresh data folder and fresh stand-ins with the given settings for each test.
class SdkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = (fs::temp_directory_path() /
               (std::string("wm-sdk-") + info->test_suite_name() + "-" + info->name()))
                  .string();
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        savedDataPath = Application::persistentDataPath;
        Application::persistentDataPath = dir;
        Configure({});
    }
    void TearDown() override {
        Sdk::Shutdown();
        Application::persistentDataPath = savedDataPath;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Configure(const ServicesSettings& s) {
        Sdk::Configure(s);
        settings = s;
    }
    /// Advances the SDKs by `seconds` in frames of `dt`.
    void Advance(double seconds, float dt = 0.1f) {
        for (double t = 0; t < seconds - 1e-6; t += dt) Sdk::Update(dt);
    }
    std::vector<nlohmann::json> Journal(const std::string& name) {
        return ReadJsonLines(SdkJournal::PathOf(name));
    }

    std::string dir;
    std::string savedDataPath;
    ServicesSettings settings;
};

}  // namespace wm::testing
