#include "app/bridges.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace wm::app {

namespace {

// The drawn placement of each interpolated body this frame, and the inverse of its stepped one,
// so that children of a body (a skin, a visual mesh) follow it between steps.
struct Pose {
    Matrix4x4 drawn;
    Matrix4x4 inverseStepped;
};

// Sorted by transform; the vectors keep their storage, so a frame allocates nothing once they
// have grown.
struct PoseCache {
    int64_t frame = -1;
    const Scene* scene = nullptr;
    std::vector<std::pair<const Transform*, Pose>> poses;
    std::vector<Rigidbody*> bodies;

    void Refresh() {
        Scene* s = Scene::Current();
        if (frame == Time::frameCount && scene == s) return;
        frame = Time::frameCount;
        scene = s;
        poses.clear();
        PhysicsWorld* world = s ? s->FindSubsystem<PhysicsWorld>() : nullptr;
        if (!world) return;
        world->GetInterpolatedBodies(bodies);
        for (Rigidbody* body : bodies) {
            const Transform& t = body->transform();
            Matrix4x4 drawn = glm::translate(Matrix4x4(1), body->renderPosition()) *
                              glm::mat4_cast(body->renderRotation()) *
                              glm::scale(Matrix4x4(1), t.lossyScale());
            poses.push_back({&t, {drawn, glm::inverse(t.localToWorldMatrix())}});
        }
        std::sort(poses.begin(), poses.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const Pose* Find(const Transform* t) const {
        auto it = std::lower_bound(poses.begin(), poses.end(), t,
                                   [](const auto& p, const Transform* x) { return p.first < x; });
        return it != poses.end() && it->first == t ? &it->second : nullptr;
    }
};

PoseCache& Cache() {
    static PoseCache cache;
    return cache;
}

Matrix4x4 DrawnWorldMatrix(const Transform& t) {
    PoseCache& cache = Cache();
    cache.Refresh();
    if (cache.poses.empty()) return t.localToWorldMatrix();
    for (const Transform* p = &t; p; p = p->parent()) {
        const Pose* pose = cache.Find(p);
        if (!pose) continue;
        if (p == &t) return pose->drawn;
        return pose->drawn * pose->inverseStepped * t.localToWorldMatrix();
    }
    return t.localToWorldMatrix();
}

std::shared_ptr<const CollisionMesh> RendererMesh(GameObject& go) {
    auto* filter = go.GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh) return nullptr;
    const Mesh& mesh = *filter->sharedMesh;
    // One collision copy per mesh and version; sliced pieces make new meshes, not new versions.
    static std::unordered_map<const Mesh*, std::pair<uint64_t, std::weak_ptr<CollisionMesh>>>
        copies;
    // The table holds weak pointers, so copies live only as long as their users; dead entries are
    // swept out once it exceeds 256.
    if (copies.size() > 256)
        std::erase_if(copies, [](const auto& kv) { return kv.second.second.expired(); });
    auto& [version, weak] = copies[&mesh];
    if (auto existing = weak.lock(); existing && version == mesh.version()) return existing;
    auto copy = std::make_shared<CollisionMesh>();
    copy->vertices = mesh.vertices;
    copy->indices = mesh.triangles;
    copy->version = mesh.version();
    version = mesh.version();
    weak = copy;
    return copy;
}

}  // namespace

void ConnectFacilities() {
    RenderSystem::SetWorldMatrixSource(DrawnWorldMatrix);
    MeshCollider::SetMeshSource(RendererMesh);
}

}  // namespace wm::app
