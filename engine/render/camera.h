#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

/// Perspective (or orthographic) camera looking along its transform's +z. Screen points are in
/// pixels from the bottom-left of the screen, z being the distance in front of the camera.
class Camera final : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    /// Higher draws later; the main camera is the enabled one tagged "MainCamera", else the first.
    float depth = 0;

    /// The main camera of the current scene, or null.
    static Camera* main();

    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;
};

}  // namespace wm
