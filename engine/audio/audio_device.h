#pragma once

#include <string>

namespace wm {

struct AudioDeviceSettings {
    /// Output device by name; empty for the system default.
    std::string deviceName;
    /// Output sample rate; 0 for the device's own.
    int frequency = 0;
    /// No device at all: voices keep their state and time without sound.
    bool headless = false;
};

/// The process-wide audio output (OpenAL Soft). One per process rather than per scene, because
/// clips are shared assets whose buffers live on the device. Without `Open`, or when opening
/// fails, every voice runs silently. Main thread only.
class AudioDevice {
public:
    /// Opens the output, or stays silent (headless, or no device); says which in one info line.
    /// True when sound is heard. Voices already playing carry on through the new output.
    static bool Open(const AudioDeviceSettings& settings = {});
    /// Silences every voice (they keep their time) and releases the output.
    static void Close();
    /// Restarts the output with the settings it was opened with (after something else, such as
    /// a full-screen ad, took it). Reopens when the output cannot be reset in place. Without an
    /// output there is nothing to restart: a device that appears later comes through
    /// `DeviceAdded`, so that a machine without sound is not asked again and again.
    static bool Reset();
    /// The platform reports a new output device: opens it when the output is missing (and says so
    /// in one line); otherwise nothing. True when sound is heard.
    static bool DeviceAdded();
    static bool isOpen();
    static const AudioDeviceSettings& settings();
    /// Name of the open output, empty when silent.
    static std::string deviceName();
};

}  // namespace wm
