#pragma once
// What one run of the program sets up around the scene: types, assets, the player's store, the
// window or headless mode, and what it leaves behind at the end.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "engine/core/scene.h"

namespace wm::app {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// False (after printing why) when the run cannot start.
    bool Start(Scene& scene, const Options& options);
    /// Platform events before a frame of `frameLength` seconds; false when the player closed the
    /// program.
    bool BeginFrame(double frameLength);
    /// A replay's next frame length; none after its last frame. Only when replaying.
    std::optional<double> ReplayedFrameLength() const;
    void EndFrame(int64_t frameIndex);
    /// Exit status.
    int Finish(Scene& scene, int64_t frames);

private:
    /// A script's `window W H`: the window (or the headless screen) takes that size.
    void ResizeWindow(int width, int height);
    bool StartRecording(Scene& scene,
                        const std::vector<std::pair<std::string, std::string>>& storedFiles);

    const Options* options = nullptr;
    struct Platform;  // window, scripted input
    std::unique_ptr<Platform> platform;
};

/// Registers every component and asset type of the engine and the game.
void RegisterAllTypes();

}  // namespace wm::app
