#pragma once
// Application facts and events the services read: version, paths, platform, focus, pause,
// low memory, quit.

#include <functional>
#include <string>
#include <vector>

namespace wm {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

class Application {
public:
    /// Version text from the build.
    static std::string version();
    static inline std::string productName = "WobbelMan";
    static inline std::string identifier = "com.studio.wobbelman";
    /// Read-only content folder (the asset root).
    static inline std::string dataPath;
    /// The player's data folder; set by the program from --data-dir or the platform.
    static inline std::string persistentDataPath;
    static inline std::string streamingAssetsPath;
    static RuntimePlatform platform();
    static bool isMobilePlatform();
    static inline bool isEditor = false;
    static inline bool isBatchMode = false;  // headless
    /// -1: as fast as the platform allows (or vsync).
    static inline int targetFrameRate = -1;

    static bool isFocused() { return focused; }
    static bool isPaused() { return paused; }
    static bool quitRequested() { return quitting; }

    /// Called by the platform layer; forwards to the scene's components and to listeners.
    static void SetFocus(bool focus);
    static void SetPaused(bool pause);
    static void NotifyLowMemory();
    static void Quit();

    static inline std::vector<std::function<void(bool)>> focusChanged;
    static inline std::vector<std::function<void(bool)>> pauseChanged;
    static inline std::vector<std::function<void()>> lowMemory;
    static inline std::vector<std::function<void()>> quittingListeners;

private:
    static inline bool focused = true;
    static inline bool paused = false;
    static inline bool quitting = false;
};

}  // namespace wm
