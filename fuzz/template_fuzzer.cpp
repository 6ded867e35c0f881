// Feeds arbitrary bytes to the template compiler and instantiates what compiles.

#include <cstddef>
#include <cstdint>

#include "fuzz_types.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::fuzz::SetUpFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto t = wm::Template::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                 "fuzz.prefab.json", error);
    if (t) {
        // Declared here, the scene starts empty for each input and is destroyed before the
        // template it was filled from.
        wm::Scene scene;
        std::string instantiateError;
        (void)wm::TryInstantiate(*t, nullptr, nullptr, nullptr, instantiateError);
        // The frame runs even after a failed instantiation, so whatever that left in the scene is
        // stepped too.
        scene.Frame(0.02f);
    }
    return 0;
}
