/*
 * Compiles JSON template text into a flat array of nodes and builds live scene objects from that
 * array. The compiler walks the JSON depth first, splices the nodes of nested templates into the
 * same array and sets references aside until the tree is complete, then binds them to node and
 * component indices. Before a template is handed out, its fields are read into detached
 * components, so many mistakes show up at parse time. Instantiation makes two passes over the
 * nodes: objects and components first, field values second. Throughout, node index and component
 * position are the shared key: objects, component lists and reference bindings must stay in the
 * order of the array.
 */
#include "engine/assets/template.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace wm {

using nlohmann::json;

namespace {

// A hostile file could nest templates so that each level multiplies the objects.
constexpr size_t kMaxObjects = 100000;
// Nested content is charged in full at every instance. With ten instances per level, five levels
// already reach 10^5 copies, so the object limit and this one are tested while expanding, before
// the copies are made.
constexpr size_t kMaxWeight = 2000000;  // objects + components + fields + references

// What one node costs against kMaxWeight. A node with 2 components, 3 fields in total and 1 bound
// reference weighs 1 + 2 + 3 + 1 = 7.
size_t WeightOf(const Template::NodeSpec& n) {
    size_t w = 1 + n.components.size();
    for (auto& c : n.components) {
        w += c.fields.size();
        for (auto& f : c.fields) w += f.refs.size();
    }
    return w;
}

// "Rigidbody[1]" -> ("Rigidbody", 1)
bool ParseSelector(const std::string& s, std::string& type, size_t& index) {
    // A name without brackets means the first component of that type, so "Rigidbody" and
    // "Rigidbody[0]" select the same one.
    index = 0;
    auto open = s.find('[');
    if (open == std::string::npos) {
        type = s;
        return !s.empty();
    }
    // At least one character must stand between the brackets. "Rigidbody[1]" has size 12 and open
    // 9, and 11 > 11 is false, so it passes; "A[]" has size 3 and open 1, and 3 > 2 rejects it. A
    // selector that starts with the bracket has no type and fails too.
    if (s.back() != ']' || open == 0 || open + 2 > s.size() - 1) return false;
    type = s.substr(0, open);
    std::string digits = s.substr(open + 1, s.size() - open - 2);
    // Six digits at most keep std::stoul from throwing on a number that is out of range.
    if (digits.empty() || digits.size() > 6) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    index = size_t(std::stoul(digits));
    return true;
}

// Returns the position in the whole component list, not among those of the type, or -1. The index
// counts down on type matches alone, because && skips the decrement otherwise. For Collider,
// Rigidbody, Collider and ("Collider", 1), position 0 lowers the index to 0 and position 2 is
// returned.
int FindComponent(const Template::NodeSpec& n, const std::string& type, size_t index) {
    for (size_t i = 0; i < n.components.size(); ++i)
        if (n.components[i].type == type && index-- == 0) return int(i);
    return -1;
}

// Compiles one template file into the caller's node array. Nodes, components and fields are
// addressed by index between steps, since the vectors grow and may move their elements. The first
// failure ends the work and leaves its message in `error`; the array may then be partly filled and
// should be dropped.
class Compiler {
public:
    explicit Compiler(const std::string& file) : file(std::make_shared<const std::string>(file)) {}

    // `out` must start empty: node 0 is taken as the root by FindRef and by Parse. References are
    // bound after the whole tree is in place, so they may point forward to objects that come later
    // in the file.
    bool Compile(const json& root, std::vector<Template::NodeSpec>& out) {
        nodes = &out;
        if (CompileNode(root, "", -1) < 0) return false;
        return ResolvePending();
    }
    std::string error;

private:
    // A reference as written in this file, waiting for ResolvePending. The three indices lead back
    // to the field that holds it; `pointer` is its place in the file, which also serves as the
    // lookup key in FindBinding.
    struct PendingRef {
        int node, component, field;
        std::string pointer, path, selector;
    };

    // Keeps the first message, so a caller that fails in turn can't overwrite the more exact one.
    // The result is always false so that callers can return it directly; CompileNode puts a comma
    // and -1 behind it. A message reads like "file: /children/0/name: expected a string".
    bool Fail(const std::string& pointer, std::string_view message) {
        if (error.empty())
            error = fmt::format("{}: {}: {}", *file, pointer.empty() ? "/" : pointer, message);
        return false;
    }

    // For object keys. Array positions are appended directly as "/" and digits, which need no
    // escaping in a JSON pointer.
    static std::string At(const std::string& pointer, std::string_view key) {
        return JsonPointerAppend(pointer, key);
    }

    // Needs exactly n numbers. On failure `out` may already hold the leading values, so callers
    // use it only after success.
    bool Floats(const json& j, const std::string& ptr, float* out, size_t n) {
        if (!j.is_array() || j.size() != n)
            return Fail(ptr, fmt::format("expected an array of {} numbers", n));
        for (size_t i = 0; i < n; ++i) {
            if (!j[i].is_number()) return Fail(ptr + "/" + std::to_string(i), "expected a number");
            double d = j[i].get<double>();
            // Tested as a double, before narrowing: a value such as 1e39 is finite as a double but
            // beyond what a float can hold.
            if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
                return Fail(ptr + "/" + std::to_string(i), "number out of range");
            out[i] = float(d);
        }
        return true;
    }

    // Writes just the properties present in `j`, so a node copied from a nested template keeps the
    // rest. Keys it doesn't handle are passed over without an error; the callers check them
    // against their own lists first.
    bool Properties(Template::NodeSpec& n, const json& j, const std::string& ptr) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            std::string p = At(ptr, key);
            if (key == "name") {
                if (!v.is_string()) return Fail(p, "expected a string");
                n.name = v.get<std::string>();
            } else if (key == "tag") {
                if (!v.is_string() || v.get_ref<const std::string&>().empty())
                    return Fail(p, "expected a tag name");
                n.tag = v.get<std::string>();
            } else if (key == "layer") {
                // Integers only: 3.0 is a floating-point number to the JSON library and ends in
                // the error below. An unsigned value too large for int64_t turns negative in the
                // conversion and so fails the range test as well.
                if (v.is_number_integer()) {
                    auto l = v.get<int64_t>();
                    if (l < 0 || l > 31) return Fail(p, "a layer is 0 to 31");
                    n.layer = int(l);
                } else if (v.is_string()) {
                    int l = LayerMask::NameToLayer(v.get_ref<const std::string&>());
                    if (l < 0)
                        return Fail(p, fmt::format("unknown layer \"{}\"",
                                                   v.get_ref<const std::string&>()));
                    n.layer = l;
                } else {
                    return Fail(p, "expected a layer name or number");
                }
            } else if (key == "active") {
                if (!v.is_boolean()) return Fail(p, "expected true or false");
                n.active = v.get<bool>();
            } else if (key == "position") {
                float f[3];
                if (!Floats(v, p, f, 3)) return false;
                n.position = {f[0], f[1], f[2]};
            } else if (key == "rotation") {
                float f[4];
                // The array length picks the form: three numbers are Euler degrees, four are a
                // quaternion.
                if (v.is_array() && v.size() == 3) {
                    if (!Floats(v, p, f, 3)) return false;
                    n.rotation = Quat::Euler(f[0], f[1], f[2]);
                } else {
                    if (!v.is_array() || v.size() != 4)
                        return Fail(
                            p, "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
                    if (!Floats(v, p, f, 4)) return false;
                    // The file order is x, y, z, w but the constructor takes w first, hence f[3]
                    // in front. [0, 0, 0, 1] becomes the identity.
                    Quaternion q(f[3], f[0], f[1], f[2]);
                    float len = glm::length(q);
                    // Written as a negated comparison so that NaN fails too. The finite test
                    // catches components that are valid floats but whose squares overflow, such as
                    // 1e30. What remains is normalised: [0, 0, 0, 2] has length 2 and is stored as
                    // [0, 0, 0, 1].
                    if (!(len > 1e-6f) || !std::isfinite(len))
                        return Fail(p, "a rotation of length zero");
                    n.rotation = q / len;
                }
            } else if (key == "scale") {
                float f[3];
                if (v.is_number()) {
                    // A single number is wrapped in an array to pass through the same range
                    // checks, then used for all three axes: 2 gives (2, 2, 2).
                    if (!Floats(json::array({v}), p, f, 1)) return false;
                    n.scale = Vector3(f[0]);
                } else {
                    if (!Floats(v, p, f, 3)) return false;
                    n.scale = {f[0], f[1], f[2]};
                }
            }
        }
        return true;
    }

    // Finds references and asset paths inside a field value.
    bool Scan(const json& v, const std::string& ptr, int node, int component, int field) {
        // Walks arrays and plain objects recursively down to those with a "ref" or "asset" key;
        // other values have nothing to find. The node, component and field indices are handed down
        // unchanged, because a reference at any depth is recorded with the top-level field.
        if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i)
                if (!Scan(v[i], ptr + "/" + std::to_string(i), node, component, field))
                    return false;
            return true;
        }
        if (!v.is_object()) return true;
        // The presence of "ref" makes the object a reference, and then just "component" and "call"
        // may stand beside it. {"ref": "Door/Hinge", "component": "Rigidbody[1]"} is queued with
        // that path and selector; without "component" the selector stays empty and means the
        // object itself.
        if (auto r = v.find("ref"); r != v.end()) {
            if (!r->is_string())
                return Fail(At(ptr, "ref"), "expected the path of an object in this template");
            std::string selector;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it.key() == "ref") continue;
                // Checked for its form here but not stored with the pending reference. Whether the
                // target has the operation is decided by the call resolvers, which receive its
                // name as an argument.
                if (it.key() == "call") {
                    if (!it->is_string() || it->get_ref<const std::string&>().empty())
                        return Fail(At(ptr, "call"), "expected the name of an operation");
                    continue;
                }
                if (it.key() != "component")
                    return Fail(At(ptr, it.key()), "unknown key in a reference");
                if (!it->is_string())
                    return Fail(At(ptr, "component"), "expected a component type name");
                selector = it->get<std::string>();
            }
            pending.push_back({node, component, field, ptr, r->get<std::string>(), selector});
            return true;
        }
        // An asset object may have no other key. This tests that a file exists; whether the asset
        // loads as the type the field wants shows when the field is read in CheckFields.
        if (auto a = v.find("asset"); a != v.end()) {
            if (!a->is_string() || v.size() != 1)
                return Fail(ptr, "expected {\"asset\": \"Path/Name\"}");
            std::string why;
            if (!Resources::Exists(a->get_ref<const std::string&>(), &why))
                return Fail(At(ptr, "asset"), why);
            return true;
        }
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!Scan(it.value(), At(ptr, it.key()), node, component, field)) return false;
        return true;
    }

    // Sets or replaces fields of component `ci` of node `ni` from a JSON object of fields.
    bool Fields(const json& j, const std::string& ptr, int ni, int ci) {
        if (!j.is_object()) return Fail(ptr, "expected an object of fields");
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto& fields = (*nodes)[size_t(ni)].components[size_t(ci)].fields;
            // The value is held through a shared pointer, so copies of the node in other templates
            // share one JSON value. File and pointer travel with it: a field that came from a
            // nested template is still reported at the place where it was written.
            Template::FieldValue value{
                it.key(), std::make_shared<const json>(it.value()), file, At(ptr, it.key()), {}};
            // Names are unique within a component. A replacing value starts with an empty
            // reference list, so bindings of the old value disappear with it, and Scan queues
            // those of the new one under the same index.
            int fi = -1;
            for (size_t k = 0; k < fields.size(); ++k)
                if (fields[k].name == it.key()) fi = int(k);
            if (fi < 0) {
                fi = int(fields.size());
                fields.push_back(std::move(value));
            } else {
                fields[size_t(fi)] = std::move(value);  // an override replaces the whole field
            }
            // A replaced field is charged again, so the weight may run higher than what the array
            // finally holds.
            if (++weight > kMaxWeight) return Fail(ptr, "too many fields");
            if (!Scan(it.value(), At(ptr, it.key()), ni, ci, fi)) return false;
        }
        return true;
    }

    // Appends one component to node `ni`. Its type must already be registered when the template is
    // parsed, and the same type may appear more than once, which is why selectors can carry an
    // index.
    bool Component(const json& j, const std::string& ptr, int ni) {
        if (!j.is_object())
            return Fail(ptr, "expected a component {\"type\": ..., \"fields\": {...}}");
        auto type = j.find("type");
        if (type == j.end() || !type->is_string())
            return Fail(At(ptr, "type"), "expected a component type name");
        const std::string& name = type->get_ref<const std::string&>();
        if (name == "Transform")
            return Fail(At(ptr, "type"), "the Transform is set by position, rotation and scale");
        if (!TypeRegistry::Instance().FindComponent(name))
            return Fail(At(ptr, "type"), fmt::format("unknown component type \"{}\"", name));
        Template::ComponentSpec spec;
        spec.type = name;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type" || it.key() == "fields") continue;
            if (it.key() == "comment") {
                if (!it->is_string()) return Fail(At(ptr, "comment"), "expected a string");
                continue;
            }
            if (it.key() != "enabled") return Fail(At(ptr, it.key()), "unknown key in a component");
            if (!it->is_boolean()) return Fail(At(ptr, "enabled"), "expected true or false");
            spec.enabled = it->get<bool>();
        }
        auto& comps = (*nodes)[size_t(ni)].components;
        // Appended before its fields are read, because Fields and Scan reach the component by its
        // index, here the last one. The reference stays good during that call, since neither of
        // them adds nodes or components.
        comps.push_back(std::move(spec));
        if (++weight > kMaxWeight) return Fail(ptr, "too many components");
        auto fields = j.find("fields");
        return fields == j.end() || Fields(*fields, At(ptr, "fields"), ni, int(comps.size()) - 1);
    }

    // A component override: {"enabled": false, "fields": {...}}
    bool ComponentOverride(const json& j, const std::string& ptr, int ni, int ci) {
        // Changes a component that already exists. Keys that are absent keep the nested template's
        // setting, and the type can't be changed: "type" is rejected as an unknown key.
        if (!j.is_object()) return Fail(ptr, "expected {\"enabled\": ..., \"fields\": {...}}");
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string p = At(ptr, it.key());
            if (it.key() == "enabled") {
                if (!it->is_boolean()) return Fail(p, "expected true or false");
                (*nodes)[size_t(ni)].components[size_t(ci)].enabled = it->get<bool>();
            } else if (it.key() == "fields") {
                if (!Fields(*it, p, ni, ci)) return false;
            } else {
                return Fail(p, "unknown key in a component override");
            }
        }
        return true;
    }

    // Follows child names down from node `from` and returns -1 when a step has no match. Among
    // siblings of the same name the first wins. The name of `from` itself isn't part of the path.
    int FindPath(int from, std::string_view path) const {
        if (path.empty() || path == ".") return from;
        int at = from;
        size_t start = 0;
        // The bound includes path.size(), so a trailing slash yields one more, empty part: "A/"
        // looks for a child of A with an empty name. For "A/B" start goes 0, 2, 4 and the loop
        // ends.
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(start, end - start);
            // "." and ".." have no special meaning inside a path here, they are compared as names;
            // FindRef handles them for relative references.
            int next = -1;
            for (int c : (*nodes)[size_t(at)].children)
                if ((*nodes)[size_t(c)].name == part) {
                    next = c;
                    break;
                }
            if (next < 0) return -1;
            at = next;
            start = end + 1;
        }
        return at;
    }

    // Copies the nodes of another template to the end of the array, applies "overrides" to them
    // and sets `index` to the copied root. The key "template" must be present, as CompileNode has
    // tested, since the lookup on a const object requires it.
    bool Instance(const json& j, const std::string& ptr, int parent, int& index) {
        const json& path = j["template"];
        if (!path.is_string())
            return Fail(At(ptr, "template"), "expected the resource path of a template");
        std::string why;
        auto asset = Resources::TryLoad(typeid(Template), path.get_ref<const std::string&>(), why);
        // Also null when the load failed, so one test covers both cases.
        auto nested = std::dynamic_pointer_cast<Template>(asset);
        if (!nested)
            return Fail(At(ptr, "template"),
                        fmt::format("template \"{}\": {}", path.get<std::string>(), why));
        size_t w = 0;
        for (auto& n : nested->nodes) w += WeightOf(n);
        // Tested before anything is copied, so an oversized expansion costs no memory. It also
        // keeps node indices far inside the range of int.
        if (nodes->size() + nested->nodes.size() > kMaxObjects || (weight += w) > kMaxWeight)
            return Fail(At(ptr, "template"),
                        fmt::format("expands to more than {} objects", kMaxObjects));
        int offset = int(nodes->size());
        // Indices in the nested template count from its own root, so they shift by the number of
        // nodes already here. With 5 nodes present, a child whose parent is 0 gets parent 5,
        // children 1 and 2 become 6 and 7, and a reference to node 2 points to 7. The nested root,
        // with parent -1, is attached to `parent`. Component indices need no shift: components
        // added later go at the end.
        for (const auto& src : nested->nodes) {
            Template::NodeSpec n = src;
            n.parent = n.parent < 0 ? parent : n.parent + offset;
            for (int& c : n.children) c += offset;
            for (auto& comp : n.components)
                for (auto& f : comp.fields)
                    for (auto& r : f.refs) r.node += offset;
            nodes->push_back(std::move(n));
        }
        index = offset;
        auto overrides = j.find("overrides");
        if (overrides == j.end()) return true;
        std::string optr = At(ptr, "overrides");
        if (!overrides->is_object()) return Fail(optr, "expected {\"Path/In/Template\": {...}}");
        // Every path names an object as the nested template has it, before any override renames it.
        std::vector<std::pair<int, json::const_iterator>> targets;
        // The JSON library iterates keys in sorted order, so an override of "Door" that sets the
        // name "Gate" comes before one of "Door/Handle". Looked up one at a time, the second path
        // would no longer be found.
        for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
            int target = FindPath(offset, it.key());
            if (target < 0)
                return Fail(At(optr, it.key()), fmt::format("no object \"{}\" in template \"{}\"",
                                                            it.key(), path.get<std::string>()));
            if (!it->is_object())
                return Fail(At(optr, it.key()), "expected an object of overrides");
            targets.emplace_back(target, it);
        }
        for (auto& [target, it] : targets) {
            std::string p = At(optr, it.key());
            // Properties passes over keys it doesn't know, so a misspelt one has to be caught
            // here. "children" is not in the list: overrides can't add objects.
            for (auto kv = it->begin(); kv != it->end(); ++kv) {
                static const char* allowed[] = {"name",     "tag",      "layer", "active",
                                                "position", "rotation", "scale", "components"};
                if (std::find(std::begin(allowed), std::end(allowed), kv.key()) ==
                    std::end(allowed))
                    return Fail(At(p, kv.key()), "unknown key in an override");
            }
            if (!Properties((*nodes)[size_t(target)], *it, p)) return false;
            auto comps = it->find("components");
            if (comps == it->end()) continue;
            std::string cptr = At(p, "components");
            if (!comps->is_object()) return Fail(cptr, "expected {\"ComponentType\": {...}}");
            for (auto c = comps->begin(); c != comps->end(); ++c) {
                std::string type;
                size_t nth = 0;
                // The key is a selector: "Collider" takes the first component of that type,
                // "Collider[1]" the second. A malformed selector and a missing component both give
                // -1 and the same message.
                int ci = ParseSelector(c.key(), type, nth)
                             ? FindComponent((*nodes)[size_t(target)], type, nth)
                             : -1;
                if (ci < 0)
                    return Fail(At(cptr, c.key()),
                                fmt::format("the object has no component {}", c.key()));
                if (!ComponentOverride(*c, At(cptr, c.key()), target, ci)) return false;
            }
        }
        return true;
    }

    // Returns the index of the node it added, or -1 with `error` set. A node enters the array
    // before its children, so a parent's index is smaller than theirs; TryInstantiate relies on
    // this to find the parent object already created.
    int CompileNode(const json& j, const std::string& ptr, int parent) {
        if (!j.is_object()) return Fail(ptr, "expected an object"), -1;
        bool isInstance = j.contains("template");
        // Keys are checked before anything is built. "template" and "overrides" are accepted only
        // on an instance, and "overrides" without "template" gets a message of its own.
        for (auto it = j.begin(); it != j.end(); ++it) {
            static const char* allowed[] = {"name",     "tag",      "layer", "active",
                                            "position", "rotation", "scale", "components",
                                            "children", "comment"};
            bool known =
                std::find(std::begin(allowed), std::end(allowed), it.key()) != std::end(allowed) ||
                (isInstance && (it.key() == "template" || it.key() == "overrides"));
            if (!known)
                return Fail(At(ptr, it.key()), it.key() == "overrides"
                                                   ? "overrides belong to a template instance"
                                                   : "unknown key"),
                       -1;
        }
        if (auto c = j.find("comment"); c != j.end() && !c->is_string())
            return Fail(At(ptr, "comment"), "expected a string"), -1;
        int index = -1;
        if (isInstance) {
            if (!Instance(j, ptr, parent, index)) return -1;
        } else {
            if (nodes->size() >= kMaxObjects || ++weight > kMaxWeight)
                return Fail(ptr, fmt::format("more than {} objects", kMaxObjects)), -1;
            index = int(nodes->size());
            // The fallback name. For the root of a file that has neither a name nor a template,
            // Parse puts the file's name in its place.
            Template::NodeSpec n;
            n.name = "GameObject";
            n.parent = parent;
            nodes->push_back(std::move(n));
        }
        // For an instance this is the nested root, already overridden. The keys beside "template"
        // are applied last and so win over both the nested file and an override of ".".
        if (!Properties((*nodes)[size_t(index)], j, ptr)) return -1;
        if (auto comps = j.find("components"); comps != j.end()) {
            if (!comps->is_array())
                return Fail(At(ptr, "components"), "expected an array of components"), -1;
            // On an instance these are added behind the components the nested root already has;
            // changing an existing one goes through "overrides".
            for (size_t i = 0; i < comps->size(); ++i)
                if (!Component((*comps)[i], At(ptr, "components") + "/" + std::to_string(i), index))
                    return -1;
        }
        if (auto children = j.find("children"); children != j.end()) {
            if (!children->is_array())
                return Fail(At(ptr, "children"), "expected an array of objects"), -1;
            for (size_t i = 0; i < children->size(); ++i) {
                // Compiling a child grows the node array, so this node is looked up again by index
                // afterwards instead of through a reference kept across the call. On an instance,
                // new children follow those of the nested root.
                int c = CompileNode((*children)[i], At(ptr, "children") + "/" + std::to_string(i),
                                    index);
                if (c < 0) return -1;
                (*nodes)[size_t(index)].children.push_back(c);
            }
        }
        return index;
    }

    // From the root, or, when the path starts with "." or "..", from the object that holds the
    // field.
    int FindRef(int holder, std::string_view path, bool& leftTemplate) const {
        // Needs final parents, children and names, hence its use after the tree is compiled.
        // `leftTemplate` tells a path that climbs above the root from one that names no object, so
        // the messages can differ.
        leftTemplate = false;
        bool relative =
            path == "." || path == ".." || path.starts_with("./") || path.starts_with("../");
        // Node 0 is the root of the file being compiled. References inside a nested template were
        // bound when that template was compiled, so their paths started from its own root. A name
        // such as "..foo" isn't relative and is looked up as it stands.
        if (!relative) return FindPath(0, path);
        int at = holder;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(start, end - start);
            // From a field on Arm/Hand, "../Finger" first moves to Arm, then to its child Finger.
            // The root has parent -1, so one ".." too many ends here.
            if (part == "..") {
                at = (*nodes)[size_t(at)].parent;
                if (at < 0) {
                    leftTemplate = true;
                    return -1;
                }
            } else if (part != ".") {
                // An empty part stays where it is, because FindPath returns its start for an empty
                // path. So "../" means the same as "..".
                at = FindPath(at, part);
                if (at < 0) return -1;
            }
            start = end + 1;
        }
        return at;
    }

    // Runs once, after the whole tree, and therefore sees names as overrides and instance keys
    // have left them.
    bool ResolvePending() {
        for (auto& p : pending) {
            bool left = false;
            int target = FindRef(p.node, p.path, left);
            if (target < 0)
                return Fail(At(p.pointer, "ref"),
                            left ? fmt::format("\"{}\" leads out of the template", p.path)
                                 : fmt::format("no object \"{}\" in this template", p.path));
            // The binding stores -1 for the object itself, -2 for its Transform, which isn't in
            // the component list, and otherwise a position in that list. Both resolvers and
            // CheckFields depend on these values.
            int component = -1;
            if (p.selector == "Transform") {
                component = -2;
            } else if (!p.selector.empty()) {
                std::string type;
                size_t nth = 0;
                component = ParseSelector(p.selector, type, nth)
                                ? FindComponent((*nodes)[size_t(target)], type, nth)
                                : -1;
                // Must be tested here: -1 in a binding means the object itself, so a selector that
                // matched nothing would otherwise pass as a reference to the object.
                if (component < 0)
                    return Fail(
                        At(p.pointer, "component"),
                        fmt::format("object \"{}\" has no component {}", p.path, p.selector));
            }
            if (++weight > kMaxWeight) return Fail(p.pointer, "too many references");
            auto& field =
                (*nodes)[size_t(p.node)].components[size_t(p.component)].fields[size_t(p.field)];
            // The reader later asks for a reference by this pointer, so it has to be stored
            // exactly as Scan built it.
            field.refs.push_back({p.pointer, target, component});
        }
        return true;
    }

    // Shared with the field values compiled from this file, which outlive the compiler.
    std::shared_ptr<const std::string> file;
    // The caller's array, set by Compile and not owned.
    std::vector<Template::NodeSpec>* nodes = nullptr;
    std::vector<PendingRef> pending;
    size_t weight = 0;
};

// The last binding recorded for the reference at `pointer` inside a field, or null.
const Template::RefBinding* FindBinding(const Template::FieldValue& field,
                                        const std::string& pointer) {
    const Template::RefBinding* b = nullptr;
    for (auto& r : field.refs)
        if (r.pointer == pointer) b = &r;
    return b;
}

// Turns a binding into an object of the copy being built, or null with `error` set. `objects` and
// `comps` must be complete and in template order, since the binding's indices go straight into
// them. A target that fits the slot is used as it is; a component that was named explicitly is
// never swapped for another.
Object* ResolveBinding(const Template::FieldValue& field, const std::string& pointer,
                       const ObjectRefSlot& slot, const std::vector<GameObject*>& objects,
                       const std::vector<std::vector<Component*>>& comps, std::string& error) {
    const Template::RefBinding* b = FindBinding(field, pointer);
    if (!b) {
        error = "reference was not resolved";
        return nullptr;
    }
    GameObject* go = objects[size_t(b->node)];
    Object* target = b->component == -1   ? static_cast<Object*>(go)
                     : b->component == -2 ? static_cast<Object*>(&go->transform())
                                          : comps[size_t(b->node)][size_t(b->component)];
    if (slot.accepts(target)) return target;
    std::string wanted = ReadableTypeName(slot.typeName);
    // An object named for a Transform field gives its Transform; for other types the first fitting
    // component in template order is taken. To reach a later one the reference needs a selector.
    if (b->component == -1) {
        // An object given for a component field: its first component that fits.
        if (slot.accepts(&go->transform())) return &go->transform();
        for (Component* c : comps[size_t(b->node)])
            if (slot.accepts(c)) return c;
        error = fmt::format("object \"{}\" has no component that is a {}", go->name, wanted);
        return nullptr;
    }
    error = fmt::format("the component referred to is not a {}", wanted);
    return nullptr;
}

// The component an event field calls: the one named, or the object's first that has the
// operation for the event's arguments.
template <class ComponentsOf>
Component* ResolveCallBinding(const Template::FieldValue& field, const std::string& pointer,
                              const EventSlot& slot, const std::string& operation,
                              const std::string& objectName, const ComponentsOf& componentsOf,
                              std::string& error) {
    // `componentsOf` returns the components of a node, which lets CheckFields pass detached
    // instances and TryInstantiate live ones through the same rules. The list must keep template
    // order, with nulls left in place, because the binding's index is applied to it directly.
    const Template::RefBinding* b = FindBinding(field, pointer);
    if (!b) {
        error = "reference was not resolved";
        return nullptr;
    }
    // A null component or one without an invoke table accepts nothing, so lists with gaps can be
    // searched as they are.
    auto accepts = [&](Component* c) {
        const InvokeTable* table = c ? c->GetInvokeTable() : nullptr;
        return table && table->AcceptsCall(operation, slot.signature);
    };
    const std::vector<Component*> list = componentsOf(b->node);
    if (b->component == -2) {
        error = fmt::format("a Transform has no operation \"{}\"", operation);
        return nullptr;
    }
    // A named component is the sole candidate. Another component of the object that has the
    // operation isn't tried, unlike the search below for a reference without a selector.
    if (b->component >= 0) {
        Component* c = list[size_t(b->component)];
        if (accepts(c)) return c;
        error = fmt::format("{} has no operation \"{}\" for this event",
                            c ? c->TypeName() : std::string("the component"), operation);
        return nullptr;
    }
    for (Component* c : list)
        if (accepts(c)) return c;
    error = fmt::format("object \"{}\" has no component with an operation \"{}\" for this event",
                        objectName, operation);
    return nullptr;
}

// Reads every component's fields into a detached instance, so that a field no type takes or a value
// of the wrong kind fails at load, not at the first copy.
bool CheckFields(const Template& t, std::string& error) {
    // Stands in for whatever a reference points to, as no objects exist yet: a non-null answer
    // means that the reference fits. It is declared before `made`, so it is destroyed after the
    // components whose fields may have been given its address.
    struct Placeholder : Object {};
    Placeholder placeholder;
    Transform detachedTransform;
    // Lines up with the template: made[i][k] belongs to component k of node i. A type that can't
    // be made detached leaves a null there, which keeps the later positions right.
    std::vector<std::vector<std::unique_ptr<Component>>> made(t.nodes.size());
    for (size_t i = 0; i < t.nodes.size(); ++i)
        for (const auto& c : t.nodes[i].components) {
            const TypeRegistry::ComponentType* type =
                TypeRegistry::Instance().FindComponent(c.type);
            made[i].push_back(type && type->make ? type->make() : nullptr);
        }
    JsonFieldReader reader(
        [&](const void* origin, const std::string& pointer, const ObjectRefSlot& slot,
            std::string& err) -> Object* {
            // The origin is the address of the FieldValue, passed as the last member of the entry
            // below, and brings its bindings along.
            const auto& field = *static_cast<const Template::FieldValue*>(origin);
            const Template::RefBinding* b = FindBinding(field, pointer);
            if (!b) {
                err = "reference was not resolved";
                return nullptr;
            }
            if (slot.wantsGameObject) return &placeholder;
            std::string wanted = ReadableTypeName(slot.typeName);
            // Follows the order of ResolveBinding: the Transform is tried before the listed
            // components. The detached Transform serves for the type test alone; the field gets
            // the placeholder.
            if (b->component == -2 || (b->component == -1 && slot.accepts(&detachedTransform))) {
                if (slot.accepts(&detachedTransform)) return &placeholder;
                err = fmt::format("the component referred to is not a {}", wanted);
                return nullptr;
            }
            const auto& comps = made[size_t(b->node)];
            if (b->component >= 0) {
                Component* c = comps[size_t(b->component)].get();
                // Without an instance the type can't be tested here, so the reference is accepted;
                // ResolveBinding tests it against the real component.
                if (!c || slot.accepts(c)) return &placeholder;
                err = fmt::format("the component referred to is not a {}", wanted);
                return nullptr;
            }
            for (const auto& c : comps)
                if (c && slot.accepts(c.get())) return &placeholder;
            err = fmt::format("object \"{}\" has no component that is a {}",
                              t.nodes[size_t(b->node)].name, wanted);
            return nullptr;
        },
        [](std::type_index type, const std::string& path, std::string& err) {
            return Resources::TryLoad(type, path, err);
        });
    reader.SetCallResolver([&](const void* origin, const std::string& pointer,
                               const EventSlot& slot, const std::string& operation,
                               std::string& err) -> Component* {
        const auto& field = *static_cast<const Template::FieldValue*>(origin);
        const Template::RefBinding* b = FindBinding(field, pointer);
        // The name is used in a message only. Without a binding it is empty, and
        // ResolveCallBinding returns its own error before it needs it.
        return ResolveCallBinding(
            field, pointer, slot, operation, b ? t.nodes[size_t(b->node)].name : std::string(),
            [&](int node) {
                std::vector<Component*> list;
                for (const auto& c : made[size_t(node)]) list.push_back(c.get());
                return list;
            },
            err);
    });
    for (size_t i = 0; i < t.nodes.size(); ++i)
        for (size_t k = 0; k < made[i].size(); ++k) {
            const auto& spec = t.nodes[i].components[k];
            Component* c = made[i][k].get();
            // Components without a detached instance are skipped; their fields are first read when
            // a copy is made.
            if (!c || spec.fields.empty()) continue;
            std::vector<JsonFieldReader::Entry> entries;
            entries.reserve(spec.fields.size());
            // The entries hold pointers into the template's nodes instead of copies, so the node
            // array must not change while the reader runs.
            for (const auto& f : spec.fields)
                entries.push_back({f.name, f.value.get(), f.pointer, f.file.get(), &f});
            if (!reader.Read(std::move(entries), [c](FieldVisitor& v) { c->VisitFields(v); })) {
                error = reader.error();
                return false;
            }
        }
    return true;
}

}  // namespace

// Returns null with `error` set on any failure, so a half-compiled template isn't handed out.
// CheckFields comes last because it needs the bindings that Compile has recorded.
std::shared_ptr<Template> Template::Parse(std::string_view text, const std::string& file,
                                          std::string& error) {
    json root;
    if (!ParseJsonObject(text, file, root, error)) return nullptr;
    auto t = std::make_shared<Template>();
    t->sourceFile = file;
    Compiler compiler(file);
    if (!compiler.Compile(root, t->nodes)) {
        error = compiler.error;
        return nullptr;
    }
    // A root without a name is called after its file, as "Goal" for "Prefabs/Goal.prefab.json".
    if (!root.contains("name") && !root.contains("template")) {
        // Cuts after the last slash and then at the first dot, so "Goal.prefab.json" gives "Goal".
        // Without a slash npos + 1 wraps to 0 and the whole string is used. Renaming the root this
        // late breaks no reference, since paths start below it.
        std::string stem = file.substr(file.find_last_of('/') + 1);
        t->nodes[0].name = stem.substr(0, stem.find('.'));
    }
    t->name = t->nodes[0].name;
    if (!CheckFields(*t, error)) return nullptr;
    return t;
}

// Returns a reference, so an empty template needs a string that outlives the call.
const std::string& Template::rootName() const {
    static const std::string none;
    return nodes.empty() ? none : nodes[0].name;
}

// Builds one copy and returns its root, or null with `error` set. A null `position` keeps the
// placement stored in the template, and `rotation` counts only together with a position. The
// objects go into the parent's scene, or into the current one when there is no parent.
GameObject* TryInstantiate(const Template& t, Transform* parent, const Vector3* position,
                           const Quaternion* rotation, std::string& error) {
    if (t.nodes.empty()) {
        error = fmt::format("{}: the template is empty", t.file());
        return nullptr;
    }
    Scene* scene = parent ? &parent->gameObject().scene() : Scene::Current();
    if (!scene) {
        error = fmt::format("{}: no scene to create the objects in", t.file());
        return nullptr;
    }
    const size_t n = t.nodes.size();
    // Both are indexed like the template's nodes and are filled completely before any field is
    // read, because a reference may point to a node further down.
    std::vector<GameObject*> objects(n);
    std::vector<std::vector<Component*>> comps(n);
    GameObject* root = nullptr;
    bool ok = true;
    {
        // Awake and OnEnable wait for the end of this scope; the root stays inactive until every
        // field is set, so a failed copy never wakes up.
        Scene::ConstructionScope scope(*scene);
        for (size_t i = 0; i < n && ok; ++i) {
            const Template::NodeSpec& node = t.nodes[i];
            // The compiler places parents before their children, so this entry is already set.
            // Only node 0 has no parent in the template and takes the caller's.
            Transform* p = i == 0 ? parent : &objects[size_t(node.parent)]->transform();
            GameObject* go = scene->CreateGameObject(node.name, p);
            objects[i] = go;
            if (i == 0) {
                root = go;
                go->SetActive(false);
            } else {
                go->SetActive(node.active);
            }
            go->tag = node.tag;
            go->layer = node.layer;
            go->transform().SetLocalPosition(node.position);
            go->transform().SetLocalRotation(node.rotation);
            go->transform().SetLocalScale(node.scale);
            for (const auto& c : node.components) {
                const TypeRegistry::ComponentType* type =
                    TypeRegistry::Instance().FindComponent(c.type);
                Component* made = type ? type->add(*go) : nullptr;
                if (!made) {
                    error = fmt::format("{}: component type \"{}\" is not registered", t.file(),
                                        c.type);
                    // The break leaves just the component loop; `ok` stops the outer loop and
                    // skips the passes that follow. `comps` is incomplete from here on and isn't
                    // read again.
                    ok = false;
                    break;
                }
                if (!c.enabled) made->SetEnabled(false);
                // Since a failure ends the build, position k here matches component k of the node,
                // as the bindings expect.
                comps[i].push_back(made);
            }
        }
        // Replaces the position and rotation that the root took from the template, while its scale
        // stays. A position without a rotation gives the identity, w being the first argument.
        if (ok && position)
            root->transform().SetPositionAndRotation(*position,
                                                     rotation ? *rotation : Quaternion(1, 0, 0, 0));
        JsonFieldReader reader(
            [&](const void* origin, const std::string& pointer, const ObjectRefSlot& slot,
                std::string& err) {
                // Unlike in CheckFields, the reader gets the real objects and components of this
                // copy, so references inside the template lead to the copy's own parts.
                return ResolveBinding(*static_cast<const Template::FieldValue*>(origin), pointer,
                                      slot, objects, comps, err);
            },
            [](std::type_index type, const std::string& path, std::string& err) {
                return Resources::TryLoad(type, path, err);
            });
        reader.SetCallResolver([&](const void* origin, const std::string& pointer,
                                   const EventSlot& slot, const std::string& operation,
                                   std::string& err) -> Component* {
            const auto& field = *static_cast<const Template::FieldValue*>(origin);
            const Template::RefBinding* b = FindBinding(field, pointer);
            return ResolveCallBinding(
                field, pointer, slot, operation, b ? objects[size_t(b->node)]->name : std::string(),
                [&](int node) { return comps[size_t(node)]; }, err);
        });
        // The second pass. A failure in any field gives up the whole copy, even when earlier
        // components were read without trouble.
        for (size_t i = 0; i < n && ok; ++i)
            for (size_t k = 0; k < comps[i].size() && ok; ++k) {
                const auto& spec = t.nodes[i].components[k];
                if (spec.fields.empty()) continue;
                std::vector<JsonFieldReader::Entry> entries;
                entries.reserve(spec.fields.size());
                for (const auto& f : spec.fields)
                    entries.push_back({f.name, f.value.get(), f.pointer, f.file.get(), &f});
                Component* c = comps[i][k];
                if (!reader.Read(std::move(entries), [c](FieldVisitor& v) { c->VisitFields(v); })) {
                    error = reader.error();
                    ok = false;
                }
            }
        if (ok) {
            // The template's own setting for the root, held back until now; the other nodes
            // received theirs when they were created.
            root->SetActive(t.nodes[0].active);
        } else {
            // Out of the parent at once, so that nobody meets the half-built copy before it goes.
            root->transform().SetParent(nullptr, false);
            scene->Destroy(root);
        }
    }
    return ok ? root : nullptr;
}

// Places the copy as the template says. Failure is logged and gives null, so callers have to test
// the result; TryInstantiate is for those that want the message themselves.
GameObject* Instantiate(const Template& t, Transform* parent) {
    std::string error;
    GameObject* go = TryInstantiate(t, parent, nullptr, nullptr, error);
    if (!go) Log::Error("Instantiate: " + error);
    return go;
}

// Both values replace those of the template's root, even when they are zero or the identity.
GameObject* Instantiate(const Template& t, Transform* parent, const Vector3& position,
                        const Quaternion& rotation) {
    std::string error;
    GameObject* go = TryInstantiate(t, parent, &position, &rotation, error);
    if (!go) Log::Error("Instantiate: " + error);
    return go;
}

// Accepts a null template, such as the result of a failed load, and reports it instead of
// dereferencing it.
GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent) {
    if (!t) {
        Log::Error("Instantiate: no template");
        return nullptr;
    }
    return Instantiate(*t, parent);
}

// The null test has to come before the dereference here too, as the overload it calls takes a
// reference.
GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent,
                        const Vector3& position, const Quaternion& rotation) {
    if (!t) {
        Log::Error("Instantiate: no template");
        return nullptr;
    }
    return Instantiate(*t, parent, position, rotation);
}

}  // namespace wm
