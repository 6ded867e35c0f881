#pragma once
// A small start-up kit that owns the attribution wrapper and the analytics queue from the first
// frame, so that the install, the session and the first events are reported before the game starts
// its services. The services take both over later (`HandOver`).

#include <chrono>
#include <memory>
#include <optional>

#include "engine/core/component.h"
#include "framework/services/adjust_wrapper.h"
#include "framework/services/analytics.h"

namespace Drumo::HyperCasual {

class CpiTestKit final : public wm::Component {
public:
    static constexpr const char* playerPrefsSaveDataKey = "Drumo.HyperCasual.CpiTestKit.SaveData";

    enum class State : int32_t { NotStarted = 0, Ready = 1, Released = 2 };

    struct SaveData {
        double totalPlayTime = 0;
        int levelIndex = 0;
    };

    /// The kit's attribution wrapper (scene data).
    wm::Ref<AdjustWrapper> adjust;

    void Start() override;
    void Update() override;
    void OnApplicationPause(bool pause) override;
    void VisitFields(wm::FieldVisitor& v) override;

    /// The start step; runs once, in state NotStarted (the services call it when they come first).
    void ManualStart();

    struct Services {
        wm::Ref<AdjustWrapper> adjust;
        std::unique_ptr<Analytics> analytics;
    };
    /// Gives the wrapper and the queue to the caller; the kit goes on counting its play time only.
    Services HandOver();

    State state() const { return currentState; }
    const std::optional<SaveData>& saveData() const { return record; }
    Analytics* analytics() const { return queue.get(); }
    bool inSuspend() const { return suspended; }
    std::chrono::system_clock::time_point levelStartTime() const { return levelStart; }

    /// The record as stored: {"totalPlayTime": ..., "levelIndex": ...}.
    static std::string ToJson(const SaveData& data);
    /// None (with `error`) when the text is not such a record.
    static std::optional<SaveData> FromJson(const std::string& text, std::string& error);

private:
    void Save();

    std::optional<SaveData> record;
    bool suspended = false;
    std::chrono::system_clock::time_point levelStart = std::chrono::system_clock::now();
    std::chrono::system_clock::time_point suspendStart{};
    State currentState = State::NotStarted;
    std::unique_ptr<Analytics> queue;
};

/// Makes the kit from "Drumo/HyperCasual/Prefabs/CpiKit" when it starts and none exists.
class CpiTestKitLauncher final : public wm::Component {
public:
    static constexpr const char* kTemplatePath = "Drumo/HyperCasual/Prefabs/CpiKit";
    void Start() override;
};

}  // namespace Drumo::HyperCasual
