#include "app/setup.h"

#include "engine/core/core.h"

namespace wm::app {

void RegisterAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
}

Session::~Session() = default;

bool Session::Start(Scene& scene, const Options& o) {
    options = &o;
    RegisterAllTypes();
    return true;
}

bool Session::BeginFrame() {
    return true;
}

void Session::EndFrame(int frameIndex) {}

int Session::Finish(Scene& scene, int frames) {
    return 0;
}

}  // namespace wm::app
