#pragma once
// Materials are assets shared by every renderer that names them. `Renderer::material()` makes a
// renderer its own copy, so that changing it leaves the others alone.

#include <memory>
#include <string>

#include "engine/core/asset.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace wm {

enum class MaterialShader {
    Lit,          // diffuse with the main light, its shadows and the ambient light
    Unlit,        // colour times texture
    Transparent,  // lit, blended by alpha, drawn after the opaque ones from far to near
    Sprite,       // unlit, blended by alpha, for sprites and particles
    Additive,     // unlit, added to what is behind (glows, sparks)
    Skybox,       // sky gradient: topColor, horizonColor, bottomColor; sun disc when sunSize > 0
};

class Material final : public Asset {
public:
    MaterialShader shader = MaterialShader::Lit;
    Color color{1, 1, 1, 1};
    std::shared_ptr<Texture> mainTexture;
    Vector2 mainTextureScale{1, 1};
    Vector2 mainTextureOffset{0, 0};
    /// Drawn in this order within its pass; transparent materials are sorted by distance first.
    int renderQueue = 0;
    bool doubleSided = false;

    // Sky parameters.
    Color topColor{0.25f, 0.45f, 0.85f, 1};
    Color horizonColor{0.75f, 0.85f, 0.95f, 1};
    Color bottomColor{0.35f, 0.35f, 0.38f, 1};
    float exponent = 1.5f;
    float sunSize = 0;

    bool isTransparent() const {
        return shader == MaterialShader::Transparent || shader == MaterialShader::Sprite ||
               shader == MaterialShader::Additive;
    }
    /// Same properties, new identity, no resource path; name gets " (Instance)".
    std::shared_ptr<Material> Clone() const;

    /// JSON: {"shader": "Lit", "color": [r, g, b, a], "texture": "Textures/x", "renderQueue": 0,
    /// "doubleSided": false, "topColor": [...], "horizonColor": [...], "bottomColor": [...],
    /// "exponent": 1.5, "sunSize": 0}. Unknown keys and shaders are errors naming the file.
    [[nodiscard]] static std::shared_ptr<Material> Parse(const std::string& text,
                                                         const std::string& source,
                                                         std::string& error);
    [[nodiscard]] static std::shared_ptr<Material> LoadFile(const std::string& fullPath,
                                                            std::string& error);
};

}  // namespace wm
