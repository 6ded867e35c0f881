#pragma once
// Vector helpers the player controller's sections share.

#include <cmath>

#include "engine/core/math.h"

namespace player_math {

/// `v` turned by `degrees` about the unit `axis`: v cos + (a x v) sin + a (a . v)(1 - cos).
inline wm::Vector3 RotateAboutAxis(const wm::Vector3& v, const wm::Vector3& a, float degrees) {
    float theta = degrees * wm::Mathf::Deg2Rad;
    float c = std::cos(theta), s = std::sin(theta);
    wm::Vector3 axv(a.y * v.z - a.z * v.y, a.z * v.x - a.x * v.z, a.x * v.y - a.y * v.x);
    return v * c + axv * s + a * (glm::dot(a, v) * (1 - c));
}

inline wm::Vector3 NormalizedOrZero(const wm::Vector3& v) {
    float m = glm::length(v);
    return m > 0.00001f ? v / m : wm::Vector3(0);
}

}  // namespace player_math
