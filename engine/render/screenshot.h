#pragma once

#include <string>
#include <vector>

namespace wm {

class Screenshot {
public:
    /// Writes the last rendered frame as PNG. False, with `error` set, without a GL display or a
    /// rendered frame, or when the file cannot be written.
    [[nodiscard]] static bool Save(const std::string& path, std::string& error);
    /// The last rendered frame as RGBA rows from the top; empty without one.
    static std::vector<unsigned char> Capture(int& width, int& height);

    /// What the player sees: the whole window with the frame scaled into it and every overlay on
    /// it (`Display::CaptureWindow`). False, with `error` set, as for `Save`.
    [[nodiscard]] static bool SaveWindow(const std::string& path, std::string& error);
    static std::vector<unsigned char> CaptureWindow(int& width, int& height);
};

}  // namespace wm
