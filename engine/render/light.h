#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace wm {

class Material;

enum class LightType { Directional };
enum class LightShadows { None, Hard, Soft };

/// A directional light shining along its transform's +z.
class Light final : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    LightShadows shadows = LightShadows::Soft;
    float shadowStrength = 1;
    float shadowBias = 0.05f;
    float shadowNormalBias = 0.4f;

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;
};

/// Scene-wide look: the sky, the ambient light and the sun.
class RenderSettings {
public:
    /// Sky drawn by cameras that clear to the skybox; null: their background colour.
    static inline std::shared_ptr<Material> skybox;
    static inline Color ambientLight{0.42f, 0.45f, 0.5f, 1};
    /// The main light; when none, the brightest enabled directional light.
    static inline Ref<Light> sun;
    static void Reset();
};

}  // namespace wm
