// Feeds arbitrary bytes to the input-script reader and plays what reads through the input state.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    wm::Input::SetPointerSpaceHeight(960);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto script = wm::ScriptedInput::Parse(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt", error);
    if (!script) {
        if (error.empty()) {
            std::fprintf(stderr, "a refused script without a reason\n");
            std::abort();
        }
        return 0;
    }
    double last = 0;
    for (const wm::ScriptEvent& e : script->events()) {
        if (e.time < last) {
            std::fprintf(stderr, "line %d goes back in time\n", e.line);
            std::abort();
        }
        last = e.time;
    }
    // A few frames, each taking what is due, as the program does.
    for (int frame = 0; frame < 8 && !script->finished(); ++frame) {
        double t = frame == 7 ? last : last * frame / 7;
        script->QueueDue(t);
        wm::Input::BeginFrame();
        (void)wm::Input::mousePosition();
        for (int i = 0; i < wm::Input::touchCount(); ++i) (void)wm::Input::GetTouch(i);
    }
    wm::Input::Reset();
    return 0;
}
