// A compiled template into live objects: the tree made under a construction scope, every field
// bound, and only then woken up.

#include <fmt/format.h>

#include "engine/assets/template_compiled.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace wm {

using namespace template_detail;

namespace {

// Both lists are sized up front and share the index of the template's node list. The object slots
// start out null, so a node may be asked for only after MakeObjects has filled its slot.
class CopyTargets final : public BindTargets {
public:
    explicit CopyTargets(size_t n) : objects(n), comps(n) {}

    Object* ObjectOf(int node) override { return objects[size_t(node)]; }
    Object* TransformOf(int node) override { return &objects[size_t(node)]->transform(); }
    std::span<Component* const> ComponentsOf(int node) override { return comps[size_t(node)]; }
    const std::string& NameOf(int node) override { return objects[size_t(node)]->name; }

    std::vector<GameObject*> objects;
    std::vector<std::vector<Component*>> comps;
};

// The objects and their components, fields unset; the root inactive. False when a component type
// has gone from the registry since the template was compiled.
bool MakeObjects(const CompiledTemplate& form, Scene& scene, Transform* parent, CopyTargets& made,
                 const std::string& file, std::string& error) {
    // Relies on parents standing before their children in the node list: a node with parent 1 at
    // index 3 reads objects[1], filled two rounds earlier. Node 0 ignores its own parent index and
    // goes under the caller's transform.
    for (size_t i = 0; i < form.nodes.size(); ++i) {
        const NodeSpec& node = form.nodes[i];
        Transform* p = i == 0 ? parent : &made.objects[size_t(node.parent)]->transform();
        GameObject* go = scene.CreateGameObject(node.name, p);
        made.objects[i] = go;
        // The root's own flag is held back here and applied by TryInstantiate after binding; the
        // other nodes can take theirs now, because an inactive root keeps them inactive in the
        // hierarchy.
        go->SetActive(i == 0 ? false : node.active);
        go->tag = node.tag;
        go->layer = node.layer;
        go->transform().SetLocalPosition(node.position);
        go->transform().SetLocalRotation(node.rotation);
        go->transform().SetLocalScale(node.scale);
        for (const auto& c : node.components) {
            const TypeRegistry::ComponentType* type =
                TypeRegistry::Instance().FindComponent(c.type);
            Component* component = type ? type->add(*go) : nullptr;
            // Giving up part way leaves later slots null, but objects[0] is already set by then,
            // and that is what the caller needs to destroy the partial tree.
            if (!component) {
                error = fmt::format("{}: component type \"{}\" is not registered", file, c.type);
                return false;
            }
            if (!c.enabled) component->SetEnabled(false);
            // Keeps comps[i][k] in step with components[k] of node i. BindFields pairs them by
            // index, so a component that cannot be made has to end the copy rather than be
            // skipped.
            made.comps[i].push_back(component);
        }
    }
    return true;
}

// Runs as a second pass because the binder looks up its targets by node index: a field on node 0
// can ask for node 5, which did not exist while node 0 was being made.
bool BindFields(const CompiledTemplate& form, CopyTargets& made, std::string& error) {
    FieldBinder binder(made);
    for (size_t i = 0; i < form.nodes.size(); ++i)
        for (size_t k = 0; k < made.comps[i].size(); ++k)
            if (!binder.Bind(form.nodes[i].components[k], *made.comps[i][k])) {
                error = binder.error();
                return false;
            }
    return true;
}

}  // namespace

// On failure returns null with the reason in error. A null position keeps the root's local pose
// from the template, and rotation is then ignored even if given.
GameObject* TryInstantiate(const Template& t, Transform* parent, const Vector3* position,
                           const Quaternion* rotation, std::string& error) {
    // Past this check node 0 exists, which the unchecked uses of objects[0] and nodes[0] below
    // depend on.
    if (t.objectCount() == 0) {
        error = fmt::format("{}: the template is empty", t.file());
        return nullptr;
    }
    // A parent decides the scene, even when another one is current.
    Scene* scene = parent ? &parent->gameObject().scene() : Scene::Current();
    if (!scene) {
        error = fmt::format("{}: no scene to create the objects in", t.file());
        return nullptr;
    }
    const CompiledTemplate& form = TemplateAccess::Of(t);
    CopyTargets made(form.nodes.size());
    bool ok;
    {
        // Awake and OnEnable wait for the end of this scope; the root stays inactive until every
        // field is set, so a failed copy never wakes up.
        Scene::ConstructionScope scope(*scene);
        ok = MakeObjects(form, *scene, parent, made, t.file(), error);
        GameObject* root = made.objects[0];
        if (ok && position)
            root->transform().SetPositionAndRotation(*position,
                                                     rotation ? *rotation : Quaternion(1, 0, 0, 0));
        // Binding is skipped after a failed build, where object slots may be null, and the error
        // from MakeObjects is kept.
        ok = ok && BindFields(form, made, error);
        if (ok) {
            root->SetActive(form.nodes[0].active);
        } else {
            // Out of the parent at once, so that nobody meets the half-built copy before it goes.
            root->transform().SetParent(nullptr, false);
            scene->Destroy(root);
        }
    }
    return ok ? made.objects[0] : nullptr;
}

// Failure goes to the log and comes back as null, so callers still have to check the result.
GameObject* Instantiate(const Template& t, Transform* parent) {
    std::string error;
    GameObject* go = TryInstantiate(t, parent, nullptr, nullptr, error);
    if (!go) Log::Error("Instantiate: " + error);
    return go;
}

GameObject* Instantiate(const Template& t, Transform* parent, const Vector3& position,
                        const Quaternion& rotation) {
    std::string error;
    GameObject* go = TryInstantiate(t, parent, &position, &rotation, error);
    if (!go) Log::Error("Instantiate: " + error);
    return go;
}

// Checks the pointer before it is dereferenced for the overload above, so a template that failed
// to load costs a log line and a null result.
GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent) {
    if (!t) {
        Log::Error("Instantiate: no template");
        return nullptr;
    }
    return Instantiate(*t, parent);
}

GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent,
                        const Vector3& position, const Quaternion& rotation) {
    if (!t) {
        Log::Error("Instantiate: no template");
        return nullptr;
    }
    return Instantiate(*t, parent, position, rotation);
}

}  // namespace wm
