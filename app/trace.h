#pragma once
// One line per fixed step of the character's state, so that runs can be compared: the same
// binary, seed, script and frame length give the same file, byte for byte.

#include <cstdio>
#include <string>

#include "engine/core/scene.h"

namespace wm::app {

class TraceRecorder final : public Subsystem {
public:
    /// The first line of the file names the columns.
    static constexpr const char* kHeader =
        "frame time hip_x hip_y hip_z vel_x vel_y vel_z state hands_on_ground";

    explicit TraceRecorder(Scene&) {}
    ~TraceRecorder() override;
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    /// False, with `error` naming the file and the reason, when it cannot be written.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    /// Flushes and closes the file; false, with `error`, when any line did not reach it.
    [[nodiscard]] bool Close(std::string& error);
    /// After the physics step: the state the step left. Steps without a character (between two
    /// levels) write nothing.
    void OnFixedStep(float dt) override;
    int Order() const override { return 0; }

private:
    std::FILE* file = nullptr;
    std::string path;
};

}  // namespace wm::app
