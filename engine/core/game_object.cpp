/*
 * Holds the table of 32 layer names that all scenes share, and the parts of a game object that
 * work with its scene. Attaching a component takes ownership of it and then reports it to the
 * scene. Changing the active flag first recomputes the cached activeHierarchy down the transform
 * tree, then has the scene activate or deactivate the components of the objects that changed.
 */
#include "engine/core/game_object.h"

#include <array>

#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace wm {

namespace {
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        n[8] = "Body";
        n[9] = "Arm";
        return n;
    }();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    auto& names = LayerNames();
    // Unnamed slots never match. If two layers share a name, the lower index wins.
    for (int i = 0; i < 32; ++i)
        if (!names[i].empty() && names[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < 32 ? LayerNames()[layer] : std::string();
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= 32) {
        Log::Errorf("LayerMask: layer {} out of range 0..31", layer);
        return;
    }
    LayerNames()[layer] = std::move(name);
}

// For example, "Body" (8) and "Arm" (9) give 256 | 512 = 768.
int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (auto n : names)
        if (int l = NameToLayer(n); l >= 0) mask |= 1 << l;
    return mask;
}

GameObject::GameObject(Scene& scene, std::string n) : ownerScene(&scene) {
    name = std::move(n);
    // The transform bypasses Attach: it is not in componentList and the scene gets no
    // OnComponentAdded for it, so its owner and state flags are set by hand.
    transformComponent.reset(new Transform());
    transformComponent->owner = this;
    transformComponent->awoken = true;
    transformComponent->live = true;
}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner = this;
    Component& ref = *c;
    componentList.push_back(std::move(c));
    // Comes last because Awake may run inside this call and must find the owner and the list entry
    // in place.
    ownerScene->OnComponentAdded(ref);
}

void GameObject::SetActive(bool active) {
    if (activeFlag == active || destroying) return;
    activeFlag = active;
    RefreshActive();
}

void GameObject::RefreshActive() {
    // Flags of the whole subtree first, so callbacks see a consistent hierarchy.
    std::vector<GameObject*> changed;
    auto walk = [&](auto& self, GameObject& g) -> void {
        Transform* p = g.transform().parent();
        bool now = g.activeFlag && (!p || p->gameObject().activeHierarchy);
        // For example, a child switched off by its own flag is already inactive when its parent
        // goes off, so the walk stops there and the child gets no second deactivation.
        if (now == g.activeHierarchy) return;  // subtree below keeps its state
        g.activeHierarchy = now;
        changed.push_back(&g);
        for (Transform* child : g.transform().children) self(self, child->gameObject());
    };
    walk(walk, *this);
    for (GameObject* g : changed) {
        if (g->destroying) continue;
        // Copy: callbacks may add components.
        std::vector<Component*> comps;
        for (auto& c : g->componentList) comps.push_back(c.get());
        for (Component* c : comps) {
            // Read anew for each component: if a callback toggles the object again, the remaining
            // components follow the newest state.
            if (g->activeHierarchy) {
                ownerScene->Activate(*c);
            } else {
                ownerScene->Deactivate(*c);
                ownerScene->StopAllRoutines(*c);
            }
        }
    }
}

}  // namespace wm
