// JSON to the compiled form: every key, path, selector, asset and nested template checked once, at
// load; the fields' values are checked by the dry run that follows (template.cpp).

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/assets/resources.h"
#include "engine/assets/template_compiled.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace wm::template_detail {

using nlohmann::json;

namespace {

// A hostile file could nest templates so that each level multiplies the objects.
constexpr size_t kMaxObjects = 100000;
// Bounds what the object limit does not: 100000 objects with 20 components each pass kMaxObjects
// but weigh 100000 * 21 = 2100000, which is too much.
constexpr size_t kMaxWeight = 2000000;  // objects + components + fields + references

// An object with two components, one of them holding three fields with one reference among them,
// weighs 1 + 2 + 3 + 1 = 7. These are the same units the Compiler adds one by one for a file's own
// objects, so both sums can go into one `weight`.
size_t WeightOf(const NodeSpec& n) {
    size_t w = 1 + n.components.size();
    for (auto& c : n.components) {
        w += c.fields.size();
        for (auto& f : c.fields) w += f.refs.size();
    }
    return w;
}

// "Rigidbody[1]" -> ("Rigidbody", 1)
bool ParseSelector(const std::string& s, std::string& type, size_t& index) {
    // A bare type name means the first component of that type, so "Rigidbody" and "Rigidbody[0]"
    // select the same one.
    index = 0;
    auto open = s.find('[');
    if (open == std::string::npos) {
        type = s;
        return !s.empty();
    }
    // Finding '[' proves the string is not empty, so back() and size() - 1 are valid here. "[0]"
    // fails for want of a type; "A[]" fails because 1 + 2 > 3 - 1.
    if (s.back() != ']' || open == 0 || open + 2 > s.size() - 1) return false;
    type = s.substr(0, open);
    std::string digits = s.substr(open + 1, s.size() - open - 2);
    // Six digits at most keep the number at or below 999999, so stoul cannot throw for range.
    if (digits.empty() || digits.size() > 6) return false;
    // stoul by itself would accept a sign or leading blanks, so each character is checked first.
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    index = size_t(std::stoul(digits));
    return true;
}

// `index` counts down on components of the wanted type only, as the && skips the decrement for
// others. With Collider, Rigidbody, Collider and index 1, the first Collider lowers it to 0, the
// Rigidbody leaves it alone, and the second Collider returns 2.
int FindComponent(const NodeSpec& n, const std::string& type, size_t index) {
    for (size_t i = 0; i < n.components.size(); ++i)
        if (n.components[i].type == type && index-- == 0) return int(i);
    return -1;
}

// Compiles one file and is used once: `weight`, `pending` and `error` are not reset between calls.
// Objects are addressed by index throughout, because the node vector grows during the walk and
// would leave pointers into it dangling.
class Compiler {
public:
    explicit Compiler(const std::string& file) : file(std::make_shared<const std::string>(file)) {}

    // References wait for the second step because a field may name an object that stands later in
    // the file, and because names can still change through overrides while the tree is built.
    bool Compile(const json& root, std::vector<NodeSpec>& out) {
        nodes = &out;
        if (CompileNode(root, "", -1) < 0) return false;
        return ResolvePending();
    }
    std::string error;

private:
    // A reference found by Scan, kept until the tree is complete. The three indices lead to the
    // field that holds it; `pointer` is where it stands in the file, and `selector` is empty when
    // no component was named.
    struct PendingRef {
        int node, component, field;
        std::string pointer, path, selector;
    };

    // Keeps the first message, so an outer caller that fails in turn cannot cover the more exact
    // place. It returns false so that callers can return its result directly; CompileNode, which
    // returns an index, adds ", -1".
    bool Fail(const std::string& pointer, std::string_view message) {
        if (error.empty())
            error = fmt::format("{}: {}: {}", *file, pointer.empty() ? "/" : pointer, message);
        return false;
    }

    static std::string At(const std::string& pointer, std::string_view key) {
        return JsonPointerAppend(pointer, key);
    }

    // On failure `out` may be partly written, so callers copy from it only after success.
    bool Floats(const json& j, const std::string& ptr, float* out, size_t n) {
        if (!j.is_array() || j.size() != n)
            return Fail(ptr, fmt::format("expected an array of {} numbers", n));
        for (size_t i = 0; i < n; ++i) {
            if (!j[i].is_number()) return Fail(ptr + "/" + std::to_string(i), "expected a number");
            double d = j[i].get<double>();
            // Checked as a double before narrowing: 1e39 is a fine double but lies beyond the
            // largest float, and converting it would be undefined.
            if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
                return Fail(ptr + "/" + std::to_string(i), "number out of range");
            out[i] = float(d);
        }
        return true;
    }

    // Sets just the keys that are present and leaves the rest of `n` alone, so the same code
    // serves a new object, a template instance and an override. Other keys are passed over here;
    // callers have checked them against their own lists.
    bool Properties(NodeSpec& n, const json& j, const std::string& ptr) {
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
                // The range is tested in 64 bits, before narrowing to int; 4294967296 is thus
                // refused and does not wrap to layer 0. A number written as 3.0 is not an integer
                // to the JSON library and ends in the last branch.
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
                // The length of the array decides the meaning: three numbers are Euler degrees,
                // four a quaternion.
                if (v.is_array() && v.size() == 3) {
                    if (!Floats(v, p, f, 3)) return false;
                    n.rotation = Quat::Euler(f[0], f[1], f[2]);
                } else {
                    if (!v.is_array() || v.size() != 4)
                        return Fail(
                            p, "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
                    if (!Floats(v, p, f, 4)) return false;
                    // The file puts w last, the constructor takes it first: [0, 0, 0, 2] gives w =
                    // 2, and the division by the length 2 below makes it the identity.
                    Quaternion q(f[3], f[0], f[1], f[2]);
                    float len = glm::length(q);
                    // Written as a negated comparison so that NaN fails too. The length can also
                    // be infinite although each part is a valid float, since squaring a large one
                    // overflows.
                    if (!(len > 1e-6f) || !std::isfinite(len))
                        return Fail(p, "a rotation of length zero");
                    n.rotation = q / len;
                }
            } else if (key == "scale") {
                float f[3];
                // One number scales evenly, 2 giving (2, 2, 2). It is wrapped in an array so that
                // it passes the same range check as the long form.
                if (v.is_number()) {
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
        // `ptr` grows with the walk and ends up in the reference's binding, where FieldBinder
        // looks it up by text; its spelling must agree with that of the field reader.
        if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i)
                if (!Scan(v[i], ptr + "/" + std::to_string(i), node, component, field))
                    return false;
            return true;
        }
        if (!v.is_object()) return true;
        // The key "ref" makes any object a reference, whatever field it stands in, and its
        // contents are not searched further.
        if (auto r = v.find("ref"); r != v.end()) {
            if (!r->is_string())
                return Fail(At(ptr, "ref"), "expected the path of an object in this template");
            std::string selector;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it.key() == "ref") continue;
                // Only the shape of "call" is checked. Whether the operation exists depends on the
                // arguments of the event field, which FieldBinder::ResolveCall knows when the
                // field is read.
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
        // Tests that a file is there, not that it is of the type the field wants; that shows when
        // the reader loads it through Resources::TryLoad.
        if (auto a = v.find("asset"); a != v.end()) {
            if (!a->is_string() || v.size() != 1)
                return Fail(ptr, "expected {\"asset\": \"Path/Name\"}");
            std::string why;
            if (!Resources::Exists(a->get_ref<const std::string&>(), &why))
                return Fail(At(ptr, "asset"), why);
            return true;
        }
        // A plain object is structured data and may hold references at any depth.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!Scan(it.value(), At(ptr, it.key()), node, component, field)) return false;
        return true;
    }

    // Sets or replaces fields of component `ci` of node `ni` from a JSON object of fields.
    bool Fields(const json& j, const std::string& ptr, int ni, int ci) {
        if (!j.is_object()) return Fail(ptr, "expected an object of fields");
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto& fields = (*nodes)[size_t(ni)].components[size_t(ci)].fields;
            // The value is copied out of the parsed document, which does not outlive loading. It
            // is stamped with this compiler's file, so an override inside a nested template's
            // component reports errors against the file that wrote the override.
            FieldValue value{
                it.key(), std::make_shared<const json>(it.value()), file, At(ptr, it.key()), {}};
            // A newly added component has no fields to find. For an override, a match keeps its
            // position in the list while the new value arrives with empty `refs`, which drops the
            // bindings that belonged to the old value.
            int fi = -1;
            for (size_t k = 0; k < fields.size(); ++k)
                if (fields[k].name == it.key()) fi = int(k);
            if (fi < 0) {
                fi = int(fields.size());
                fields.push_back(std::move(value));
            } else {
                fields[size_t(fi)] = std::move(value);  // an override replaces the whole field
            }
            // A replacement counts as well, so `weight` follows the work done and can exceed the
            // size of the result.
            if (++weight > kMaxWeight) return Fail(ptr, "too many fields");
            if (!Scan(it.value(), At(ptr, it.key()), ni, ci, fi)) return false;
        }
        return true;
    }

    // Appends one component to node `ni`. The type must be registered, but the values of its
    // fields are not looked at beyond references and assets.
    bool Component(const json& j, const std::string& ptr, int ni) {
        if (!j.is_object())
            return Fail(ptr, "expected a component {\"type\": ..., \"fields\": {...}}");
        auto type = j.find("type");
        if (type == j.end() || !type->is_string())
            return Fail(At(ptr, "type"), "expected a component type name");
        const std::string& name = type->get_ref<const std::string&>();
        // The Transform is not in the node's component list; references to it use the index -2
        // instead.
        if (name == "Transform")
            return Fail(At(ptr, "type"), "the Transform is set by position, rotation and scale");
        if (!TypeRegistry::Instance().FindComponent(name))
            return Fail(At(ptr, "type"), fmt::format("unknown component type \"{}\"", name));
        ComponentSpec spec;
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
        // Added before its fields are read, because Fields and Scan address it by index. Appending
        // also keeps the indices of earlier components valid, on which bindings copied from a
        // nested template rely.
        comps.push_back(std::move(spec));
        if (++weight > kMaxWeight) return Fail(ptr, "too many components");
        auto fields = j.find("fields");
        return fields == j.end() || Fields(*fields, At(ptr, "fields"), ni, int(comps.size()) - 1);
    }

    // A component override: {"enabled": false, "fields": {...}}
    bool ComponentOverride(const json& j, const std::string& ptr, int ni, int ci) {
        // A key left out keeps what the nested template set, so {"fields": {...}} alone does not
        // switch a disabled component on.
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

    // Walks down by child names from `from`, whose own name is not part of the path. "Arm/Hand"
    // looks for "Arm" among its children, then for "Hand" among those of "Arm"; `start` goes 0, 4,
    // 9 and stops beyond size 8. Among children of equal name the first is taken. The result is a
    // node index, or -1.
    int FindPath(int from, std::string_view path) const {
        if (path.empty() || path == ".") return from;
        int at = from;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(start, end - start);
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

    // Copies the nodes of another template into this tree and then applies the overrides. The
    // caller must have seen the "template" key, since reading a missing key of a const JSON object
    // is not allowed. `index` receives the copied root; linking it into its parent's children is
    // left to CompileNode.
    bool Instance(const json& j, const std::string& ptr, int parent, int& index) {
        const json& path = j["template"];
        if (!path.is_string())
            return Fail(At(ptr, "template"), "expected the resource path of a template");
        std::string why;
        auto asset = Resources::TryLoad(typeid(Template), path.get_ref<const std::string&>(), why);
        auto nested = std::dynamic_pointer_cast<Template>(asset);
        if (!nested)
            return Fail(At(ptr, "template"),
                        fmt::format("template \"{}\": {}", path.get<std::string>(), why));
        // Refers into the nested template's own data, which `nested` keeps alive until the copying
        // is done.
        const std::vector<NodeSpec>& nestedNodes = TemplateAccess::Of(*nested).nodes;
        size_t w = 0;
        for (auto& n : nestedNodes) w += WeightOf(n);
        // Both limits are tested before anything is copied.
        if (nodes->size() + nestedNodes.size() > kMaxObjects || (weight += w) > kMaxWeight)
            return Fail(At(ptr, "template"),
                        fmt::format("expands to more than {} objects", kMaxObjects));
        // Indices inside the nested template start at 0 and are shifted by the nodes already here.
        // With three nodes present, its root becomes 3, a child 1 becomes 4, and a reference to
        // node 1 now points to 4.
        int offset = int(nodes->size());
        for (const auto& src : nestedNodes) {
            // Changes go to a copy, since the loaded template is shared with whoever else uses it.
            NodeSpec n = src;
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
        for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
            // Searched from the copied root, so the key "." overrides the root itself and paths
            // cannot reach objects outside this instance.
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
            // Keys are checked ahead of Properties, which would pass over unknown ones in silence.
            // "children" is not in the list: an override changes objects but adds none.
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
                // A malformed selector and a component that is not there both end as -1 and share
                // one message.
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

    // Compiles one object with everything below it and returns its index, or -1 with `error` set.
    // A node is stored before its children, which gives the pre-order layout with the root at 0.
    int CompileNode(const json& j, const std::string& ptr, int parent) {
        if (!j.is_object()) return Fail(ptr, "expected an object"), -1;
        bool isInstance = j.contains("template");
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
        // An instance may carry its own properties, components and children besides its overrides.
        // These are applied afterwards to the copied root, so a "name" here wins over one in the
        // override for ".", and new components and children follow the nested ones.
        if (isInstance) {
            if (!Instance(j, ptr, parent, index)) return -1;
        } else {
            if (nodes->size() >= kMaxObjects || ++weight > kMaxWeight)
                return Fail(ptr, fmt::format("more than {} objects", kMaxObjects)), -1;
            index = int(nodes->size());
            NodeSpec n;
            // Stands when the file gives no name; for the root of a file, Template::Parse then
            // puts the file's stem in its place.
            n.name = "GameObject";
            n.parent = parent;
            nodes->push_back(std::move(n));
        }
        // Looked up by index here and below, as adding nodes can move the vector's storage.
        if (!Properties((*nodes)[size_t(index)], j, ptr)) return -1;
        if (auto comps = j.find("components"); comps != j.end()) {
            if (!comps->is_array())
                return Fail(At(ptr, "components"), "expected an array of components"), -1;
            for (size_t i = 0; i < comps->size(); ++i)
                if (!Component((*comps)[i], At(ptr, "components") + "/" + std::to_string(i), index))
                    return -1;
        }
        if (auto children = j.find("children"); children != j.end()) {
            if (!children->is_array())
                return Fail(At(ptr, "children"), "expected an array of objects"), -1;
            for (size_t i = 0; i < children->size(); ++i) {
                // The child is compiled before the parent is looked up for the push: a reference
                // to the parent taken earlier could dangle once the recursion adds nodes.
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
        // Plain paths start below the root without naming it, and an empty path is the root
        // itself. From a field on "Frame/Handle", "../Door" climbs to "Frame" and takes its child
        // "Door". `leftTemplate` tells climbing above the root from a name that was not found, for
        // the message.
        leftTemplate = false;
        bool relative =
            path == "." || path == ".." || path.starts_with("./") || path.starts_with("../");
        if (!relative) return FindPath(0, path);
        int at = holder;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(start, end - start);
            // ".." works at any position of a relative path; in a path from the root it is looked
            // up as an ordinary name.
            if (part == "..") {
                at = (*nodes)[size_t(at)].parent;
                if (at < 0) {
                    leftTemplate = true;
                    return -1;
                }
            } else if (part != ".") {
                // An empty part, as after a trailing slash, makes FindPath return `at`, so "../"
                // means the same as "..".
                at = FindPath(at, part);
                if (at < 0) return -1;
            }
            start = end + 1;
        }
        return at;
    }

    // Runs on the finished tree and turns each waiting path and selector into a binding.
    // References inside nested templates are not in `pending`: they were bound when that template
    // was compiled and were shifted by Instance.
    bool ResolvePending() {
        for (auto& p : pending) {
            bool left = false;
            int target = FindRef(p.node, p.path, left);
            if (target < 0)
                return Fail(At(p.pointer, "ref"),
                            left ? fmt::format("\"{}\" leads out of the template", p.path)
                                 : fmt::format("no object \"{}\" in this template", p.path));
            int component = -1;
            // Handled apart because the Transform is in no component list and a search would not
            // find it.
            if (p.selector == "Transform") {
                component = -2;
            } else if (!p.selector.empty()) {
                std::string type;
                size_t nth = 0;
                component = ParseSelector(p.selector, type, nth)
                                ? FindComponent((*nodes)[size_t(target)], type, nth)
                                : -1;
                // Must fail inside this branch: -1 from the search means not found, while the -1
                // set above, for a reference without a selector, stands for the object itself.
                if (component < 0)
                    return Fail(
                        At(p.pointer, "component"),
                        fmt::format("object \"{}\" has no component {}", p.path, p.selector));
            }
            if (++weight > kMaxWeight) return Fail(p.pointer, "too many references");
            // The stored indices still hold because nodes, components and fields are appended or
            // replaced in place, not removed.
            auto& field =
                (*nodes)[size_t(p.node)].components[size_t(p.component)].fields[size_t(p.field)];
            field.refs.push_back({p.pointer, target, component});
        }
        return true;
    }

    // Shared by the fields compiled from this file, so each can name its origin without a copy of
    // the text.
    std::shared_ptr<const std::string> file;
    // The caller's vector, set by Compile and not owned.
    std::vector<NodeSpec>* nodes = nullptr;
    std::vector<PendingRef> pending;
    // Running total against kMaxWeight, including what nested templates bring in; it is not
    // lowered.
    size_t weight = 0;
};

}  // namespace

// On failure `out` may hold a half-built tree with unbound references, so the caller has to
// discard it, as Template::Parse does by returning null.
bool CompileTemplate(const json& root, const std::string& file, CompiledTemplate& out,
                     std::string& error) {
    Compiler compiler(file);
    if (compiler.Compile(root, out.nodes)) return true;
    error = compiler.error;
    return false;
}

}  // namespace wm::template_detail
