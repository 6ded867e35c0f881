// Feeds arbitrary bytes to the data-asset loader.

#include <cstddef>
#include <cstdint>

#include "fuzz_types.h"

// One-time setup registers the types and asset root that inputs may name; each input is then
// parsed from memory, and unused assets are unloaded after it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::fuzz::SetUpFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    (void)wm::LoadDataAsset(std::string_view(reinterpret_cast<const char*>(data), size),
                            "fuzz.asset.json", typeid(void), error);
    wm::Resources::UnloadUnusedAssets();
    return 0;
}
