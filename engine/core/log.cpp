/*
 * Writes log lines to the console and an optional file, then passes them to registered listeners
 * on the main thread. The level methods, Write and Print all end in Emit, which does the writing
 * under one mutex. A line from another thread is written at once, but its listeners wait until the
 * main thread calls DeliverPending. Listeners run from a copied list with the mutex released, so a
 * slow one doesn't block logging elsewhere.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace wm {

namespace {

// Initialised before main, so on the main thread.
const std::thread::id startThread = std::this_thread::get_id();

// Owns its text, because the views given to Emit may be gone by the time the line is delivered.
struct PendingLine {
    LogLevel level;
    std::string message;
    std::string trace;
};

struct LogState {
    std::recursive_mutex mutex;
    std::thread::id mainThread = startThread;
    std::vector<PendingLine> pending;  // written off the main thread, not yet heard
    // Ids only count up and the map is ordered, so listeners hear a line in the order they were
    // added.
    std::map<int, LogListener> listeners;
    int nextId = 1;
    FILE* file = nullptr;
    // Stays set once a flush or close has failed; opening another file doesn't clear it.
    bool fileFailed = false;
    bool echo = true;
    LogLevel echoLevel = LogLevel::Info;
};

LogState& State() {
    static LogState state;
    return state;
}

// Per thread, so a running listener doesn't keep other threads from queueing their lines.
thread_local bool inDispatch = false;

}  // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    return "?";
}

void Log::Info(std::string_view m) {
    Write(LogLevel::Info, m);
}
void Log::Warning(std::string_view m) {
    Write(LogLevel::Warning, m);
}
void Log::Error(std::string_view m) {
    Write(LogLevel::Error, m);
}
namespace {

#if defined(__GLIBC__)
// "module(symbol+0x1f) [0x55d2...]" -> "demangled symbol +0x1f", or "module +0x1234" without one.
std::string FrameLine(const char* text) {
    std::string_view line(text);
    // Without a '(' the later searches start at npos and find nothing, and the whole line is
    // returned unchanged.
    size_t open = line.find('('), plus = line.find('+', open), close = line.find(')', open);
    if (open == line.npos || close == line.npos) return std::string(line);
    std::string_view module = line.substr(0, open);
    if (size_t slash = module.rfind('/'); slash != module.npos) module.remove_prefix(slash + 1);
    // With no offset inside the parentheses, the symbol runs up to ')' and the offset is empty.
    if (plus == line.npos || plus > close) plus = close;
    std::string symbol(line.substr(open + 1, plus - open - 1));
    std::string offset(line.substr(plus, close - plus));
    if (symbol.empty()) return std::string(module) + " " + offset;
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // C names such as "main" don't demangle and are kept as they are: "/opt/app(main+0x1f)
    // [0x55d2]" gives "main +0x1f".
    std::string name = status == 0 && demangled ? demangled : symbol;
    std::free(demangled);
    return name + " " + offset;
}
#endif

}  // namespace

// Kept out of line so that it has a frame of its own to find and drop. The result is empty without
// glibc or when the symbols can't be allocated.
[[gnu::noinline]] std::string Log::StackTrace(int skipFrames) {
    std::string out;
#if defined(__GLIBC__)
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, n);
    if (!symbols) return out;
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(FrameLine(symbols[i]));
    // The strings share one block with the array, so a single free releases them, after FrameLine
    // has copied the text.
    std::free(symbols);
    // Counting alone is not enough: a sanitizer's wrapper of backtrace may add a frame.
    size_t first = 0;
    for (size_t i = 0; i < lines.size() && i < 4; ++i)
        if (lines[i].rfind("wm::Log::StackTrace", 0) == 0) first = i + 1;
    first += size_t(std::max(skipFrames, 0));
    for (size_t i = first; i < lines.size(); ++i) out += lines[i] + '\n';
#endif
    return out;
}

[[gnu::noinline]] void Log::Exception(std::string_view m, std::string_view trace) {
    if (!trace.empty()) return Write(LogLevel::Exception, m, trace);
    std::string stack = StackTrace(1);  // 1: this function
    Write(LogLevel::Exception, m, stack);
}

void Log::Write(LogLevel level, std::string_view message, std::string_view trace) {
    Emit(level, message, trace, false);
}

void Log::Print(std::string_view message) {
    Emit(LogLevel::Info, message, {}, true);
}

void Log::Emit(LogLevel level, std::string_view message, std::string_view trace, bool toStdout) {
    LogState& s = State();
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        // Print ignores the echo switch and level, and its line carries no "[info]" prefix here,
        // though it does in the file.
        if (toStdout) {
            std::fprintf(stdout, "%.*s\n", int(message.size()), message.data());
            std::fflush(stdout);
        } else if (s.echo && level >= s.echoLevel) {
            std::fprintf(stderr, "[%.*s] %.*s\n", int(ToString(level).size()),
                         ToString(level).data(), int(message.size()), message.data());
            if (!trace.empty()) std::fprintf(stderr, "%.*s\n", int(trace.size()), trace.data());
        }
        if (s.file) {
            std::fprintf(s.file, "[%.*s] %.*s\n", int(ToString(level).size()),
                         ToString(level).data(), int(message.size()), message.data());
            if (!trace.empty()) std::fprintf(s.file, "%.*s\n", int(trace.size()), trace.data());
            if (std::fflush(s.file) != 0 || std::ferror(s.file)) s.fileFailed = true;
        }
        // Checked after the writing, so a listener's own lines still reach the console and the
        // file.
        if (inDispatch) return;  // a listener that logs must not hear itself
        // Nothing is queued while no one listens, so a listener added later doesn't hear those
        // earlier lines.
        if (s.listeners.empty()) return;
        if (std::this_thread::get_id() != s.mainThread) {
            s.pending.push_back({level, std::string(message), std::string(trace)});
            return;
        }
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    Dispatch(listeners, level, message, trace);
}

void Log::Dispatch(const std::vector<LogListener>& listeners, LogLevel level,
                   std::string_view message, std::string_view trace) {
    inDispatch = true;
    for (auto& l : listeners) {
        try {
            l(level, message, trace);
        } catch (...) {
            // a failing listener must not take the log down with it
        }
    }
    inDispatch = false;
}

void Log::DeliverPending() {
    LogState& s = State();
    std::vector<PendingLine> lines;
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.pending.empty() || std::this_thread::get_id() != s.mainThread) return;
        // Taking the whole queue keeps the lock short; lines queued during delivery wait for the
        // next call.
        lines.swap(s.pending);
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    for (const PendingLine& line : lines) Dispatch(listeners, line.level, line.message, line.trace);
}

void Log::SetMainThread() {
    std::lock_guard lock(State().mutex);
    State().mainThread = std::this_thread::get_id();
}

int Log::AddListener(LogListener listener) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void Log::RemoveListener(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(id);
}

// Appends to the file. The previous one is closed first, so after a false return no file is open;
// an empty path just closes.
bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file && std::fclose(s.file) != 0) s.fileFailed = true;
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

bool Log::FileWriteFailed() {
    std::lock_guard lock(State().mutex);
    return State().fileFailed;
}

// Limits only the stderr echo; the file and the listeners still get lines of lower levels.
void Log::SetEchoLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().echoLevel = level;
}

void Log::SetEcho(bool on) {
    std::lock_guard lock(State().mutex);
    State().echo = on;
}

}  // namespace wm
