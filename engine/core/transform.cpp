/*
 * Keeps a local position, rotation and scale per node and derives the world pose from them on
 * demand. Setters write local values, converting world input through the parent, then call
 * MarkDirty, which flags the whole subtree; world getters go through UpdateWorld, which rebuilds
 * the cached matrix from the parent's. SetParent relinks the hierarchy, where a node sits either
 * in its parent's child list or in the scene's roots, and the sibling methods reorder whichever
 * list holds it.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace wm {

Transform* Transform::root() {
    Transform* t = this;
    while (t->parentTransform) t = t->parentTransform;
    return t;
}

// Counts the node itself as its own child, so SetParent's cycle check also rejects parenting a
// node to itself. A null `other` gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parentTransform)
        if (t == other) return true;
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parentTransform) return;
    if (newParent && newParent->IsChildOf(this)) {
        Log::Errorf("SetParent: \"{}\" cannot become a child of its own descendant \"{}\"",
                    gameObject().name, newParent->gameObject().name);
        return;
    }
    if (newParent && &newParent->gameObject().scene() != &gameObject().scene()) {
        Log::Error("SetParent: the new parent belongs to another scene");
        return;
    }
    // Read the world pose while the old parent is still linked; after relinking, lossyScale and a
    // dirty position or rotation would be computed through the new parent.
    Vector3 pos = position();
    Quaternion rot = rotation();
    Vector3 scl = lossyScale();

    Scene& scene = gameObject().scene();
    if (parentTransform) {
        auto& sib = parentTransform->children;
        sib.erase(std::find(sib.begin(), sib.end(), this));
    } else {
        scene.RemoveRoot(&gameObject());
    }
    parentTransform = newParent;
    if (newParent)
        newParent->children.push_back(this);
    else
        scene.roots.push_back(&gameObject());

    if (worldPositionStays) {
        if (newParent) {
            Quaternion pr = newParent->rotation();
            localRot = glm::normalize(glm::inverse(pr) * rot);
            localPos = newParent->InverseTransformPoint(pos);
            Vector3 ps = newParent->lossyScale();
            // Per-axis division undoes the parent's scale: world 2 under a parent of 4 gives local
            // 0.5. A zero parent axis gives 0 instead of dividing by zero.
            localScl = Vector3(ps.x != 0 ? scl.x / ps.x : 0, ps.y != 0 ? scl.y / ps.y : 0,
                               ps.z != 0 ? scl.z / ps.z : 0);
        } else {
            localPos = pos;
            localRot = rot;
            localScl = scl;
        }
    }
    MarkDirty();
    gameObject().RefreshActive();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children.size())) {
        Log::Errorf("GetChild: index {} out of range (\"{}\" has {} children)", index,
                    gameObject().name, children.size());
        return nullptr;
    }
    return children[size_t(index)];
}

int Transform::GetSiblingIndex() const {
    const auto& sib = parentTransform ? parentTransform->children : std::vector<Transform*>();
    if (!parentTransform) {
        const auto& roots = gameObject().scene().GetRootGameObjects();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == &gameObject()) return int(i);
        return 0;
    }
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// The index counts positions after the node has been taken out: in A, B, C, moving A to 1 leaves
// B, C and inserts A between them. Out-of-range values clamp to the ends. No MarkDirty, since
// sibling order does not enter the world matrix.
void Transform::SetSiblingIndex(int index) {
    if (!parentTransform) {
        auto& roots = gameObject().scene().roots;
        auto it = std::find(roots.begin(), roots.end(), &gameObject());
        roots.erase(it);
        index = std::clamp(index, 0, int(roots.size()));
        roots.insert(roots.begin() + index, &gameObject());
        return;
    }
    auto& sib = parentTransform->children;
    sib.erase(std::find(sib.begin(), sib.end(), this));
    index = std::clamp(index, 0, int(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}
void Transform::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

// Takes the first child that matches at each level and does not go back to try a later one of the
// same name. Empty parts are skipped, so "a//b" equals "a/b"; an empty path gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->children)
            if (c->gameObject().name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

Vector3 Transform::localEulerAngles() const {
    return Quat::ToEuler(localRot);
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPos = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    localRot = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
    localScl = s;
    MarkDirty();
}
void Transform::SetLocalEulerAngles(const Vector3& e) {
    SetLocalRotation(Quat::Euler(e));
}

void Transform::MarkDirty() {
    // Every descendant's version moves too: the physics layer watches each body's own transform.
    worldDirty = true;
    ++changeVersion;
    for (Transform* c : children) c->MarkDirty();
}

// Returns early on a clean node without checking its parents. That holds because MarkDirty reaches
// every descendant and this function refreshes the parent first, so a clean node has no dirty
// ancestor. Code that writes a local value must therefore call MarkDirty.
void Transform::UpdateWorld() const {
    if (!worldDirty) return;
    Matrix4x4 local = glm::translate(Matrix4x4(1), localPos) * glm::mat4_cast(localRot) *
                      glm::scale(Matrix4x4(1), localScl);
    if (parentTransform) {
        parentTransform->UpdateWorld();
        world = parentTransform->world * local;
        worldRot = glm::normalize(parentTransform->worldRot * localRot);
    } else {
        world = local;
        worldRot = localRot;
    }
    worldPos = Vector3(world[3]);
    worldDirty = false;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return world;
}
Matrix4x4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

Vector3 Transform::position() const {
    UpdateWorld();
    return worldPos;
}
Quaternion Transform::rotation() const {
    UpdateWorld();
    return worldRot;
}
Vector3 Transform::eulerAngles() const {
    return Quat::ToEuler(rotation());
}

// Product of the local scales up the chain, axis by axis and ignoring rotation, so under a rotated
// parent with uneven scale it only approximates the matrix.
Vector3 Transform::lossyScale() const {
    return parentTransform ? parentTransform->lossyScale() * localScl : localScl;
}

void Transform::SetPosition(const Vector3& p) {
    localPos = parentTransform ? parentTransform->InverseTransformPoint(p) : p;
    MarkDirty();
}
void Transform::SetRotation(const Quaternion& q) {
    localRot = glm::normalize(parentTransform ? glm::inverse(parentTransform->rotation()) * q : q);
    MarkDirty();
}
void Transform::SetEulerAngles(const Vector3& e) {
    SetRotation(Quat::Euler(e));
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    if (parentTransform) {
        localPos = parentTransform->InverseTransformPoint(p);
        localRot = glm::normalize(glm::inverse(parentTransform->rotation()) * q);
    } else {
        localPos = p;
        localRot = glm::normalize(q);
    }
    MarkDirty();
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    return Vector3(localToWorldMatrix() * Vector4(p, 1));
}
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return Vector3(worldToLocalMatrix() * Vector4(p, 1));
}
Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
    return glm::inverse(rotation()) * d;
}
// A w of 0 drops the matrix's translation, so vectors are rotated and scaled but not moved;
// TransformPoint passes 1 to include it.
Vector3 Transform::TransformVector(const Vector3& v) const {
    return Vector3(localToWorldMatrix() * Vector4(v, 0));
}
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return Vector3(worldToLocalMatrix() * Vector4(v, 0));
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vector3& e, bool worldSpace) {
    Quaternion q = Quat::Euler(e);
    if (worldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRot * q);
}

// Turns the offset from the pivot, then adds the pivot back. With the pivot at (1,0,0) and the
// node at (2,0,0), 180 degrees about z turns offset (1,0,0) into (-1,0,0) and puts the node at the
// origin.
void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quat::AngleAxis(degrees, axis);
    SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    Vector3 d = worldPoint - position();
    // Squared length, so this means a distance under 1e-6: too short to give a direction, and the
    // rotation stays as it was.
    if (Vec3::SqrMagnitude(d) < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, worldUp));
}

// The visitor works on copies and only an actual change is written back, so one that merely reads
// leaves the cached matrix and changeVersion alone.
void Transform::VisitFields(FieldVisitor& v) {
    Vector3 p = localPos, s = localScl;
    Quaternion r = localRot;
    v("localPosition", p);
    v("localRotation", r);
    v("localScale", s);
    if (p != localPos || s != localScl || r != localRot) {
        localPos = p;
        localRot = glm::normalize(r);
        localScl = s;
        MarkDirty();
    }
}

}  // namespace wm
