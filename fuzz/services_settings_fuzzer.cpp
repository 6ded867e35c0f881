// Feeds arbitrary bytes to the services settings reader as services.json. Settings that read must
// lie in the ranges the stand-ins rely on; refused ones leave the defaults untouched.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/platform/services_settings.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wm::Log::SetEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader takes a path, so the bytes go through a real file; each input truncates and
    // rewrites the same one.
    std::string path = wm::fuzz::WriteInput(wm::ServicesSettings::kFileName, data, size);
    wm::ServicesSettings settings;
    std::string error;
    if (!wm::LoadServicesSettings(path, settings, error)) {
        wm::ServicesSettings defaults;
        // Two fields stand for the whole struct: a refused file that had already set adInitSeconds
        // or countryCode before failing is caught here. An empty reason also counts as a failure.
        if (error.empty() || settings.adInitSeconds != defaults.adInitSeconds ||
            settings.countryCode != defaults.countryCode) {
            std::fprintf(stderr, "refused settings changed the defaults or gave no reason\n");
            std::abort();
        }
        return 0;
    }
    // The test is written as a negated range so that NaN, which fails both comparisons, is
    // rejected too. Both ends, 0 and 3600, are allowed.
    for (float s : {settings.adInitSeconds, settings.adFillSeconds, settings.rewardSeconds,
                    settings.bannerRefreshSeconds, settings.attributionDelaySeconds,
                    settings.dependencyCheckSeconds, settings.reviewSeconds})
        if (!(s >= 0 && s <= 3600)) {
            std::fprintf(stderr, "a time out of range was accepted: %g\n", double(s));
            std::abort();
        }
    // Tighter than the loop above: 0.5 passes there as a valid time but stops here, while exactly
    // 1 is accepted.
    if (settings.bannerRefreshSeconds < 1) {
        std::fprintf(stderr, "a banner refresh below 1 s was accepted: %g\n",
                     double(settings.bannerRefreshSeconds));
        std::abort();
    }
    return 0;
}
