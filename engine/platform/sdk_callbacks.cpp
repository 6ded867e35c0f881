/*
 * Holds one process-wide queue behind a mutex: posted work is appended under the lock, and the
 * main thread takes the whole batch and runs it with the lock released.
 */
#include "engine/platform/sdk_callbacks.h"

#include <exception>

#include "engine/core/log.h"

namespace wm {

namespace {
std::mutex queueMutex;
std::vector<std::function<void()>> queued;
}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(queueMutex);
    queued.push_back(std::move(work));
}

void MainThreadQueue::RunPending() {
    std::vector<std::function<void()>> now;
    {
        std::lock_guard lock(queueMutex);
        // Swapping empties the shared queue, so work may itself call Post without deadlocking on
        // the non-recursive mutex.
        now.swap(queued);
    }
    for (auto& work : now) {
        try {
            work();
        } catch (const std::exception& e) {
            Log::Exception(std::string("SDK callback: ") + e.what());
        } catch (...) {
            Log::Exception("SDK callback: unknown exception");
        }
    }
}

void MainThreadQueue::Clear() {
    std::lock_guard lock(queueMutex);
    queued.clear();
}

}  // namespace wm
