#pragma once
// Friction and bounce of a collider's surface. Shared by path as an asset; each collider can also
// hold a copy of its own (`Collider::material()`), so run-time changes touch only that collider.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/asset.h"
#include "engine/core/fields.h"

namespace wm {

/// How two surfaces' values combine. When the two differ, the higher priority wins:
/// Maximum > Multiply > Minimum > Average.
enum class PhysicMaterialCombine { Average = 0, Multiply = 1, Minimum = 2, Maximum = 3 };

class PhysicMaterial final : public Asset {
public:
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0;
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

    void VisitFields(FieldVisitor& v);
    /// A run-time copy (no resource path) with the same values.
    std::shared_ptr<PhysicMaterial> Clone() const;
};

/// Combines two values by the rule of higher priority.
float CombinePhysicValues(float a, PhysicMaterialCombine ra, float b, PhysicMaterialCombine rb);

/// Reads `{"dynamicFriction": 0.3, "staticFriction": 0.8, "bounciness": 0, "frictionCombine":
/// "Average", "bounceCombine": "Maximum"}`; missing keys keep their defaults. Out-of-range values
/// are clamped with a warning; malformed JSON or wrong types give null and `error`.
[[nodiscard]] std::shared_ptr<PhysicMaterial> ParsePhysicMaterial(std::string_view json,
                                                                  const std::string& file,
                                                                  std::string& error);

}  // namespace wm
