/*
 * Converts points between the world, the viewport (0 to 1 across the view) and screen pixels.
 * World points go through the view and projection matrices; the way back is computed directly from
 * the field of view or the orthographic size. Cameras join the scene's render system while
 * enabled, and the main camera is looked up there.
 */
#include "engine/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"

namespace wm {

Camera* Camera::main() {
    Scene* s = Scene::Current();
    RenderSystem* r = s ? s->FindSubsystem<RenderSystem>() : nullptr;
    return r ? r->mainCamera() : nullptr;
}

int Camera::pixelWidth() const {
    return Screen::width();
}
int Camera::pixelHeight() const {
    return Screen::height();
}
float Camera::aspect() const {
    return float(Screen::width()) / float(std::max(1, Screen::height()));
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Only rotation and position go in, so scaling the object does not distort the view. The
    // matrix places the camera in the world; its inverse brings the world into camera space.
    Matrix4x4 m = glm::mat4_cast(t.rotation());
    m[3] = Vector4(t.position(), 1);
    return glm::inverse(m);
}

Matrix4x4 Camera::projectionMatrix() const {
    // Camera space looks along +z, like the world frame, so the left-handed projections apply.
    float n = std::max(1e-4f, nearClipPlane), f = std::max(n * 1.001f, farClipPlane);
    if (orthographic) {
        // The size is half the height: 5 at an aspect of 2 shows 10 units up and 20 across.
        float h = orthographicSize, w = h * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    return glm::perspectiveLH_NO(glm::radians(Mathf::Clamp(fieldOfView, 0.01f, 179.0f)), aspect(),
                                 n, f);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = worldToCameraMatrix() * Vector4(world, 1);
    Vector4 clip = projectionMatrix() * view;
    // A point in the plane of a perspective camera has w = 0; the small substitute keeps the
    // division finite.
    float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // Clip coordinates from -1 to 1 become 0 to 1, while z is the distance along the camera's axis
    // and not a depth buffer value.
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

// Undoes WorldToViewportPoint, with z as the distance in front of the camera. With a 90 degree
// field of view and an aspect of 1, (1, 0.5, 10) gives nx = 1, ny = 0 and the camera space point
// (10, 0, 10), which is then rotated and moved into the world.
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1, z = viewport.z;
    Vector3 view;
    if (orthographic) {
        view = {nx * orthographicSize * aspect(), ny * orthographicSize, z};
    } else {
        float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
        view = {nx * tanHalf * aspect() * z, ny * tanHalf * z, z};
    }
    return transform().position() + transform().rotation() * view;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    // The lower bound of 1 avoids dividing by zero while the screen has no size.
    return ViewportToWorldPoint({screen.x / float(std::max(1, pixelWidth())),
                                 screen.y / float(std::max(1, pixelHeight())), screen.z});
}

void Camera::OnEnable() {
    scene().GetSubsystem<RenderSystem>().Add(this);
}
void Camera::OnDisable() {
    scene().GetSubsystem<RenderSystem>().Remove(this);
}

void Camera::VisitFields(FieldVisitor& v) {
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("orthographic", orthographic);
    v("orthographicSize", orthographicSize);
    v("clearFlags", clearFlags);
    v("backgroundColor", backgroundColor);
    v("depth", depth);
}

}  // namespace wm
