// Loading a template: the JSON parsed, compiled, and its fields tried once on detached components,
// so that a field no type takes or a value of the wrong kind fails at load, not at the first copy.

#include "engine/assets/template.h"

#include <span>

#include "engine/assets/json_fields.h"
#include "engine/assets/template_compiled.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"

namespace wm {

using nlohmann::json;
using namespace template_detail;

namespace {

// Every component made without an object, one placeholder standing for every object. The fields
// read into them are thrown away with them.
class DryRunTargets final : public BindTargets {
public:
    explicit DryRunTargets(const CompiledTemplate& form)
        : form(form), made(form.nodes.size()), raw(form.nodes.size()) {
        for (size_t i = 0; i < form.nodes.size(); ++i)
            for (const auto& c : form.nodes[i].components) {
                const TypeRegistry::ComponentType* type =
                    TypeRegistry::Instance().FindComponent(c.type);
                made[i].push_back(type && type->make ? type->make() : nullptr);
                raw[i].push_back(made[i].back().get());
            }
    }

    Object* ObjectOf(int) override { return &placeholder; }
    Object* TransformOf(int) override { return &detachedTransform; }
    std::span<Component* const> ComponentsOf(int node) override { return raw[size_t(node)]; }
    const std::string& NameOf(int node) override { return form.nodes[size_t(node)].name; }
    Object* Fitted(Object*) override { return &placeholder; }
    bool TrustsGameObjectFields() const override { return true; }

private:
    struct Placeholder : Object {};
    const CompiledTemplate& form;
    Placeholder placeholder;
    Transform detachedTransform;
    std::vector<std::vector<std::unique_ptr<Component>>> made;
    std::vector<std::vector<Component*>> raw;
};

bool DryRun(const CompiledTemplate& form, std::string& error) {
    DryRunTargets targets(form);
    FieldBinder binder(targets);
    for (size_t i = 0; i < form.nodes.size(); ++i) {
        const auto& specs = form.nodes[i].components;
        std::span<Component* const> made = targets.ComponentsOf(int(i));
        for (size_t k = 0; k < specs.size(); ++k)
            if (made[k] && !binder.Bind(specs[k], *made[k])) {
                error = binder.error();
                return false;
            }
    }
    return true;
}

}  // namespace

std::shared_ptr<Template> Template::Parse(std::string_view text, const std::string& file,
                                          std::string& error) {
    json root;
    if (!ParseJsonObject(text, file, root, error)) return nullptr;
    // Made before the nested templates it loads, so that instance ids run in loading order.
    auto t = std::make_shared<Template>();
    t->sourceFile = file;
    auto form = std::make_shared<CompiledTemplate>();
    if (!CompileTemplate(root, file, *form, error)) return nullptr;
    // A root without a name is called after its file, as "Goal" for "Prefabs/Goal.prefab.json".
    if (!root.contains("name") && !root.contains("template")) {
        std::string stem = file.substr(file.find_last_of('/') + 1);
        form->nodes[0].name = stem.substr(0, stem.find('.'));
    }
    t->name = form->nodes[0].name;
    if (!DryRun(*form, error)) return nullptr;
    t->form = std::move(form);
    return t;
}

size_t Template::objectCount() const {
    return form ? form->nodes.size() : 0;
}

const std::string& Template::rootName() const {
    static const std::string none;
    return form && !form->nodes.empty() ? form->nodes[0].name : none;
}

const Quaternion& Template::rootRotation() const {
    static const Quaternion identity(1, 0, 0, 0);
    return form && !form->nodes.empty() ? form->nodes[0].rotation : identity;
}

}  // namespace wm
