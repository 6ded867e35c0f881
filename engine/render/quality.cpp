/*
 * Reads quality settings from JSON and holds the asset that the renderer asks for. LoadFile
 * fetches the text and leaves the checking to Parse, which returns a filled asset, or null with
 * the reason in error. The active asset is one shared pointer in this file; renderPipeline makes a
 * default when it is null.
 */
#include "engine/render/quality.h"

#include <nlohmann/json.hpp>

#include "engine/assets/json_fields.h"

namespace wm {
namespace {
std::shared_ptr<RenderPipelineAsset> active;
}

std::shared_ptr<RenderPipelineAsset> RenderPipelineAsset::Parse(const std::string& text,
                                                                const std::string& source,
                                                                std::string& error) {
    // The last argument turns exceptions off, so broken text comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = source + ": not a JSON object";
        return nullptr;
    }
    auto a = std::make_shared<RenderPipelineAsset>();
    for (auto& [key, value] : j.items()) {
        bool integer = key == "msaaSampleCount" || key == "shadowCascadeCount" ||
                       key == "mainLightShadowmapResolution";
        bool real = key == "shadowDistance" || key == "renderScale";
        if (!integer && !real) {
            error = source + ": \"" + key + "\" is not a quality setting";
            return nullptr;
        }
        // Real settings also accept whole numbers, so "renderScale": 1 passes, while an integer
        // setting rejects 2.0. Ranges are not checked here; RenderSystem::Render clamps what it
        // uses.
        if (integer ? !value.is_number_integer() : !value.is_number()) {
            error = source + ": \"" + key + "\" must be " + (integer ? "an integer" : "a number");
            return nullptr;
        }
        if (key == "msaaSampleCount") a->msaaSampleCount = value.get<int>();
        if (key == "shadowCascadeCount") a->shadowCascadeCount = value.get<int>();
        if (key == "mainLightShadowmapResolution")
            a->mainLightShadowmapResolution = value.get<int>();
        if (key == "shadowDistance") a->shadowDistance = value.get<float>();
        if (key == "renderScale") a->renderScale = value.get<float>();
    }
    return a;
}

std::shared_ptr<RenderPipelineAsset> RenderPipelineAsset::LoadFile(const std::string& fullPath,
                                                                   std::string& error) {
    std::string text;
    if (!ReadTextFile(fullPath, text, error)) return nullptr;
    return Parse(text, fullPath, error);
}

std::shared_ptr<RenderPipelineAsset> QualitySettings::renderPipeline() {
    // Also reached after SetRenderPipeline(nullptr), which makes a fresh default asset.
    if (!active) {
        active = std::make_shared<RenderPipelineAsset>();
        active->name = "Default";
    }
    return active;
}

void QualitySettings::SetRenderPipeline(std::shared_ptr<RenderPipelineAsset> asset) {
    active = std::move(asset);
}

}  // namespace wm
