#pragma once
// Engine log: four levels, listeners, an optional file. Main thread and workers may log.
// Listeners run on the main thread only: a line logged elsewhere goes to the console and the file
// at once, and to the listeners at the start of the next frame (`DeliverPending`), in order.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wm {

enum class LogLevel { Info, Warning, Error, Exception };

std::string_view ToString(LogLevel level);

/// Listener for every log line. `trace` is empty unless the line is an exception with a trace.
using LogListener =
    std::function<void(LogLevel level, std::string_view message, std::string_view trace)>;

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    /// Without a trace, the caller's stack as the platform gives it (one frame a line) goes
    /// with the line.
    static void Exception(std::string_view message, std::string_view trace = {});
    /// The calling thread's stack below `skipFrames` frames of the caller, innermost first, one
    /// frame a line (the function's name where the program exports it); empty where the
    /// platform gives none.
    static std::string StackTrace(int skipFrames = 0);
    static void Write(LogLevel level, std::string_view message, std::string_view trace = {});
    /// An info line for the person at the console: to standard output as it is, and to the file
    /// and the listeners like any line, but not echoed to stderr a second time.
    static void Print(std::string_view message);

    template <class... A>
    static void Infof(fmt::format_string<A...> f, A&&... a) {
        Info(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Warningf(fmt::format_string<A...> f, A&&... a) {
        Warning(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Errorf(fmt::format_string<A...> f, A&&... a) {
        Error(fmt::format(f, std::forward<A>(a)...));
    }

    /// Returns an id for RemoveListener. A listener that logs is not called again for its own line.
    static int AddListener(LogListener listener);
    static void RemoveListener(int id);

    /// Also append every line to this file (empty path: stop). Returns false if it cannot be
    /// opened.
    [[nodiscard]] static bool SetFile(const std::string& path);
    /// Some line did not reach the file (a full disk), or closing it failed; stays set.
    static bool FileWriteFailed();
    /// Lines at or above this level go to stderr (default Info).
    static void SetEchoLevel(LogLevel level);
    static void SetEcho(bool on);

    /// Hands the lines other threads logged to the listeners; does nothing off the main thread.
    static void DeliverPending();
    /// Makes the calling thread the main thread (default: the thread that started the process).
    static void SetMainThread();

private:
    static void Emit(LogLevel level, std::string_view message, std::string_view trace,
                     bool toStdout);
    static void Dispatch(const std::vector<LogListener>& listeners, LogLevel level,
                         std::string_view message, std::string_view trace);
};

}  // namespace wm
