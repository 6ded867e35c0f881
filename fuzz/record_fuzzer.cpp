// Feeds arbitrary bytes to the two save records' readers. A record that reads must write a text
// that reads back to the same text: otherwise the next start loses it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/assets/json_fields.h"
#include "engine/core/log.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/system_service.h"

namespace {

// Aborting makes the fuzzer keep the input as a failing case. Since this never returns, callers
// may dereference `again` right after their check. The printed text stops at its first zero byte.
[[noreturn]] void Fail(const char* what, const std::string& text, const std::string& error) {
    std::fprintf(stderr, "%s\n  text: %s\n  error: %s\n", what, text.c_str(), error.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Drumo::HyperCasual::CpiTestKit;
    using Record = Drumo::HyperCasual::SystemService::SaveData;
    // The input has no terminating zero, so its size is passed along; zero bytes inside it are
    // kept.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;

    // A refusal is an ordinary outcome and passes silently; only text that was accepted is held to
    // the round trip.
    if (auto r = wm::RecordFromJson<Record>(text, "fuzz", error)) {
        std::string once = wm::RecordToJson(*r);
        auto again = wm::RecordFromJson<Record>(once, "fuzz", error);
        if (!again) Fail("a saved record does not read back", once, error);
        // Compared with `once`, not with the input, whose spacing may differ from what the writer
        // produces.
        if (wm::RecordToJson(*again) != once) Fail("a saved record reads back changed", once, "");
    }

    if (auto k = CpiTestKit::FromJson(text, error)) {
        std::string once = CpiTestKit::ToJson(*k);
        auto again = CpiTestKit::FromJson(once, error);
        if (!again) Fail("a saved kit record does not read back", once, error);
        if (CpiTestKit::ToJson(*again) != once)
            Fail("a saved kit record reads back changed", once, "");
    }
    return 0;
}
