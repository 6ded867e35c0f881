#include "engine/core/log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace wm {

namespace {

// Initialised before main, so on the main thread.
const std::thread::id startThread = std::this_thread::get_id();

struct PendingLine {
    LogLevel level;
    std::string message;
    std::string trace;
};

struct LogState {
    std::recursive_mutex mutex;
    std::thread::id mainThread = startThread;
    std::vector<PendingLine> pending;  // written off the main thread, not yet heard
    std::map<int, LogListener> listeners;
    int nextId = 1;
    FILE* file = nullptr;
    bool echo = true;
    LogLevel echoLevel = LogLevel::Info;
};

LogState& State() {
    static LogState state;
    return state;
}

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
void Log::Exception(std::string_view m, std::string_view trace) {
    Write(LogLevel::Exception, m, trace);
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
            std::fflush(s.file);
        }
        if (inDispatch) return;  // a listener that logs must not hear itself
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

bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void Log::SetEchoLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().echoLevel = level;
}

void Log::SetEcho(bool on) {
    std::lock_guard lock(State().mutex);
    State().echo = on;
}

}  // namespace wm
