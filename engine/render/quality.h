#pragma once
// The rendering-quality asset and the one active at run time.

#include <memory>
#include <string>

#include "engine/core/asset.h"

namespace wm {

class RenderPipelineAsset final : public Asset {
public:
    /// 1, 2, 4 or 8; others are drawn as the nearest lower count the GPU offers.
    int msaaSampleCount = 1;
    /// 1 or 2.
    int shadowCascadeCount = 1;
    /// World units from the camera within which shadows are drawn.
    float shadowDistance = 50;
    /// Internal render size relative to the screen size, in [0.1, 2].
    float renderScale = 1;
    int mainLightShadowmapResolution = 2048;

    /// JSON with the field names above; unknown keys are errors naming the file.
    [[nodiscard]] static std::shared_ptr<RenderPipelineAsset> Parse(const std::string& text,
                                                                    const std::string& source,
                                                                    std::string& error);
    [[nodiscard]] static std::shared_ptr<RenderPipelineAsset> LoadFile(const std::string& fullPath,
                                                                       std::string& error);
};

class QualitySettings {
public:
    /// The active asset; a default one until something is set. Never null.
    static std::shared_ptr<RenderPipelineAsset> renderPipeline();
    /// Null goes back to the default asset. Takes effect at the next rendered frame.
    static void SetRenderPipeline(std::shared_ptr<RenderPipelineAsset> asset);
};

}  // namespace wm
