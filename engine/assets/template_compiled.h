#pragma once
// The compiled form of a template and the three steps that work on it: the compiler (JSON to
// this form), the field binder (this form's fields onto components) and the instancer. Only the
// loader's own files include this; game code sees `Template` alone.

#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/json_fields.h"
#include "engine/assets/template.h"

namespace wm {

class Component;
class Object;

namespace template_detail {

struct RefBinding {
    std::string pointer;  // JSON pointer of the reference in the field's file
    int node = 0;
    int component = -1;  // index in the node's components; -1 the object; -2 its Transform
};

struct FieldValue {
    std::string name;
    std::shared_ptr<const nlohmann::json> value;
    std::shared_ptr<const std::string> file;  // a nested template's fields keep their own file
    std::string pointer;
    std::vector<RefBinding> refs;
};

struct ComponentSpec {
    std::string type;
    bool enabled = true;
    std::vector<FieldValue> fields;
};

struct NodeSpec {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1};
    int parent = -1;
    std::vector<int> children;
    std::vector<ComponentSpec> components;
};

struct CompiledTemplate {
    std::vector<NodeSpec> nodes;  // pre-order; nodes[0] is the root
};

/// The compiled form behind a `Template`.
struct TemplateAccess {
    static const CompiledTemplate& Of(const Template& t) { return *t.form; }
    static void Set(Template& t, std::shared_ptr<const CompiledTemplate> form) {
        t.form = std::move(form);
    }
};

/// Checks and expands the JSON tree of `file` (nested templates loaded through Resources) into
/// `out`. False with `error` ("file: /json/pointer: what") at the first fault.
[[nodiscard]] bool CompileTemplate(const nlohmann::json& root, const std::string& file,
                                   CompiledTemplate& out, std::string& error);

/// What the references of a template's fields land on: the objects of a new copy, or the stand-ins
/// of the check at load.
class BindTargets {
public:
    virtual ~BindTargets() = default;
    virtual Object* ObjectOf(int node) = 0;
    virtual Object* TransformOf(int node) = 0;
    /// In the node's order; an entry is null where the check at load could not make the
    /// component, and then whatever is referred to fits.
    virtual std::span<Component* const> ComponentsOf(int node) = 0;
    virtual const std::string& NameOf(int node) = 0;
    /// What a field is given once its target is found to fit.
    virtual Object* Fitted(Object* target) { return target; }
    /// Stand-ins are no GameObjects: the check at load takes a GameObject field on trust and
    /// leaves it to the copy.
    virtual bool TrustsGameObjectFields() const { return false; }
};

/// Reads the compiled fields of a template's components, references and wired calls resolved
/// against `targets`.
class FieldBinder {
public:
    explicit FieldBinder(BindTargets& targets);

    /// The fields `spec` sets, into `component`.
    [[nodiscard]] bool Bind(const ComponentSpec& spec, Component& component);
    /// "file: pointer: message" of the failed Bind.
    const std::string& error() const { return reader.error(); }

private:
    Object* ResolveObject(const FieldValue& field, const std::string& pointer,
                          const ObjectRefSlot& slot, std::string& error);
    Component* ResolveCall(const FieldValue& field, const std::string& pointer,
                           const EventSlot& slot, const std::string& operation, std::string& error);

    BindTargets& targets;
    JsonFieldReader reader;
};

}  // namespace template_detail
}  // namespace wm
