#pragma once
// Object templates: a tree of objects with their components and fields, loaded from
// "<path>.prefab.json" under the asset root (format in engine/assets/README.md) and turned into
// scene objects by `Instantiate`.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/math.h"

namespace wm {

class GameObject;
class Transform;

class Template final : public Asset {
public:
    static constexpr const char* kExtension = ".prefab.json";

    /// Compiles JSON text; nested templates and asset paths are looked up through Resources.
    /// Null with `error` ("file: /json/pointer: what") when anything is wrong.
    [[nodiscard]] static std::shared_ptr<Template> Parse(std::string_view text,
                                                         const std::string& file,
                                                         std::string& error);

    /// Objects in the expanded tree (nested templates included).
    size_t objectCount() const { return nodes.size(); }
    /// Name of the root object.
    const std::string& rootName() const;
    /// The file it was compiled from, as shown in messages.
    const std::string& file() const { return sourceFile; }

    // Compiled form; public so that the compiler and Instantiate, both private to template.cpp,
    // can share it. Not meant for game code.
    struct RefBinding {
        std::string pointer;  // JSON pointer of the reference in the field's file
        int node = 0;
        int component = -1;  // index in the node's components; -1 the object; -2 its Transform
    };
    struct FieldValue {
        std::string name;
        std::shared_ptr<const nlohmann::json> value;
        std::shared_ptr<const std::string> file;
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
    std::vector<NodeSpec> nodes;  // pre-order; nodes[0] is the root

private:
    std::string sourceFile;
};

/// A new copy of `t` as a child of `parent` (or a root of the current scene), keeping the
/// template's local placement. Awake and OnEnable run once every field and reference is set. Null,
/// with a logged error naming the file and place, when a field does not fit.
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
/// As above, placed at the world `position` and `rotation`.
GameObject* Instantiate(const Template& t, Transform* parent, const Vector3& position,
                        const Quaternion& rotation);
/// Null template: logged error, null.
GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent = nullptr);
GameObject* Instantiate(const std::shared_ptr<Template>& t, Transform* parent,
                        const Vector3& position, const Quaternion& rotation);

/// As Instantiate, but silent: on failure returns null with `error` set.
[[nodiscard]] GameObject* TryInstantiate(const Template& t, Transform* parent,
                                         const Vector3* position, const Quaternion* rotation,
                                         std::string& error);

}  // namespace wm
