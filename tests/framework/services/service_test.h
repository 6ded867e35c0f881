#pragma once
// A SystemService in a scene over the real preferences store in a fresh temporary data folder,
// with the log captured. `Relaunch` is the next start of the game: a new scene and service over
// the store read back from disk.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/screen.h"
#include "framework/services/system_service.h"

namespace test {

using SystemService = Drumo::HyperCasual::SystemService;

struct LogLine {
    wm::LogLevel level;
    std::string message;
};

/// Every log line while it lives.
class LogCapture {
public:
    LogCapture() {
        id = wm::Log::AddListener([this](wm::LogLevel level, std::string_view m, std::string_view) {
            lines.push_back({level, std::string(m)});
        });
    }
    ~LogCapture() { wm::Log::RemoveListener(id); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines at `level` that contain `text`.
    int Count(wm::LogLevel level, std::string_view text) const {
        int n = 0;
        for (const LogLine& l : lines)
            n += l.level == level && l.message.find(text) != l.message.npos;
        return n;
    }
    bool AnyContains(std::string_view text) const {
        for (const LogLine& l : lines)
            if (l.message.find(text) != l.message.npos) return true;
        return false;
    }
    void Clear() { lines.clear(); }

    std::vector<LogLine> lines;

private:
    int id = 0;
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/wm_services_XXXXXX";
        dir = mkdtemp(pattern);
        wm::Application::persistentDataPath = dir.string();
        wm::PlayerPrefs::Open(dir.string());
        wm::Time::Reset();
        wm::Screen::Reset();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        NewService();
    }
    void TearDown() override {
        service = nullptr;
        scene.reset();
        wm::QualitySettings::SetRenderPipeline(nullptr);
        wm::Screen::Reset();
        wm::PlayerPrefs::Open("");
        wm::Application::persistentDataPath.clear();
        std::filesystem::remove_all(dir);
    }

    /// A new process: the store is read back from the folder, the service starts empty.
    void Relaunch() {
        service = nullptr;
        scene.reset();
        wm::PlayerPrefs::Open(dir.string());
        NewService();
    }

    /// The record as stored, parsed; null when nothing is stored.
    nlohmann::json Stored() const {
        std::string text = wm::PlayerPrefs::GetString(SystemService::playerPrefsSaveDataKey, "");
        if (text.empty()) return nullptr;
        return nlohmann::json::parse(text);
    }
    /// The record as the file on disk holds it, so that a value only in memory does not count.
    nlohmann::json StoredOnDisk() const {
        wm::PlayerPrefs::Open(dir.string());
        return Stored();
    }
    void Store(const std::string& recordText) {
        wm::PlayerPrefs::SetString(SystemService::playerPrefsSaveDataKey, recordText);
        ASSERT_TRUE(wm::PlayerPrefs::Save());
    }
    const SystemService::SaveData& Record() const { return *service->saveData(); }

    std::filesystem::path dir;
    std::unique_ptr<wm::Scene> scene;
    SystemService* service = nullptr;
    LogCapture log;

private:
    void NewService() {
        scene = std::make_unique<wm::Scene>();
        service = scene->CreateGameObject("SystemService")->AddComponent<SystemService>();
    }
};

}  // namespace test
