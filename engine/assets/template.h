#pragma once
// Object templates: a tree of objects with their components and fields, loaded from
// "<path>.prefab.json" under the asset root (format in engine/assets/README.md) and turned into
// scene objects by `Instantiate`.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/asset.h"
#include "engine/core/math.h"

namespace wm {

class GameObject;
class Transform;

namespace template_detail {
struct CompiledTemplate;
struct TemplateAccess;
}  // namespace template_detail

class Template final : public Asset {
public:
    static constexpr const char* kExtension = ".prefab.json";

    /// Compiles JSON text; nested templates and asset paths are looked up through Resources.
    /// Null with `error` ("file: /json/pointer: what") when anything is wrong.
    [[nodiscard]] static std::shared_ptr<Template> Parse(std::string_view text,
                                                         const std::string& file,
                                                         std::string& error);

    /// Objects in the expanded tree (nested templates included).
    size_t objectCount() const;
    /// Name of the root object.
    const std::string& rootName() const;
    /// The root object's local rotation as the template sets it.
    const Quaternion& rootRotation() const;
    /// The file it was compiled from, as shown in messages.
    const std::string& file() const { return sourceFile; }

private:
    friend struct template_detail::TemplateAccess;
    std::shared_ptr<const template_detail::CompiledTemplate> form;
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
