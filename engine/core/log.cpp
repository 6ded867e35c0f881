#include "engine/core/log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace wm {

namespace {

struct LogState {
    std::recursive_mutex mutex;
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
    LogState& s = State();
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo && level >= s.echoLevel) {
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
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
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
