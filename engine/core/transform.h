#pragma once
// Placement in the hierarchy. World placement is derived from the parents and cached.

#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace wm {

class Transform final : public Component {
public:
    Transform* parent() const { return parentTransform; }
    Transform* root();
    /// Keeps the world placement when `worldPositionStays`, else the local one. Refuses cycles.
    void SetParent(Transform* newParent, bool worldPositionStays = true);

    int childCount() const { return int(children.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    /// Child by name, or by a path of names separated by '/'. Inactive children included.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    Vector3 localPosition() const { return localPos; }
    Quaternion localRotation() const { return localRot; }
    Vector3 localScale() const { return localScl; }
    Vector3 localEulerAngles() const;
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    void SetLocalEulerAngles(const Vector3& e);

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const;
    /// World scale ignoring rotation skew.
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetEulerAngles(const Vector3& e);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const;
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vec3::up);

    /// Bumped on every change of this transform's world placement (its own or a parent's); the
    /// physics layer compares it to notice moves made by game code.
    uint64_t version() const { return changeVersion; }

    void VisitFields(FieldVisitor& v) override;

private:
    friend class GameObject;
    friend class Scene;
    void MarkDirty();
    void UpdateWorld() const;

    Transform* parentTransform = nullptr;
    std::vector<Transform*> children;
    Vector3 localPos{0};
    Quaternion localRot{1, 0, 0, 0};
    Vector3 localScl{1};

    mutable bool worldDirty = true;
    mutable Matrix4x4 world{1};
    mutable Vector3 worldPos{0};
    mutable Quaternion worldRot{1, 0, 0, 0};
    uint64_t changeVersion = 1;
};

}  // namespace wm
