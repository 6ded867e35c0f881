#pragma once
// Reading and writing scene-set fields as JSON through the types' `VisitFields`. One reader serves
// components in templates and data assets; every error names the file and the JSON pointer.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace wm {

class Transform;

namespace json_limits {
inline constexpr size_t kMaxFileBytes = 16u << 20;
inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxListLength = 1u << 20;
}  // namespace json_limits

/// Parses `text` into `out`. Refuses bad syntax, nesting deeper than `json_limits::kMaxDepth` and a
/// top level that is not an object; `error` is "file: line L, column C: ...".
[[nodiscard]] bool ParseJsonObject(std::string_view text, const std::string& file,
                                   nlohmann::json& out, std::string& error);

/// Why ReadTextFile failed. Only a file that was read can be damaged: the others say nothing
/// about its contents.
enum class ReadFailure {
    None,
    Missing,     // nothing at that path
    NotAFile,    // a folder, a device, a pipe...
    TooLarge,    // more than the limit
    Unreadable,  // there, but it could not be opened or read (permissions, I/O error)
};

/// Reads a whole regular file of at most `maxBytes`; every loader of text goes through it. It never
/// blocks on what is not a regular file (a pipe, a device). On failure `error` is "path: what" and
/// `failure`, when given, says why.
[[nodiscard]] bool ReadTextFile(const std::string& fullPath, std::string& out, std::string& error,
                                ReadFailure* failure = nullptr,
                                size_t maxBytes = json_limits::kMaxFileBytes);

/// "/a/b" + "c~d" -> "/a/b/c~0d"
std::string JsonPointerAppend(const std::string& pointer, std::string_view key);

/// Demangled C++ name of a type name from `typeid().name()`.
std::string ReadableTypeName(const char* mangled);

/// Strict reader: a field absent from the JSON keeps its default; a JSON key that no field takes,
/// a value of the wrong kind or out of range is an error. The first error stops the read.
class JsonFieldReader final : public FieldVisitor {
public:
    /// What a JSON member that no field takes does: an error (templates, data assets: a typo must
    /// not pass), or a logged warning and nothing else (records that a newer build may have
    /// written with more members).
    enum class UnknownMembers { Refuse, Skip };

    struct Entry {
        std::string key;
        const nlohmann::json* value;
        std::string pointer;  // JSON pointer of the value in `file`
        const std::string* file;
        const void* origin;  // handed back to `resolveObject`
    };
    /// `{"ref": ...}` at `pointer`: the target, or null with `error` set.
    using ObjectResolver = std::function<Object*(const void* origin, const std::string& pointer,
                                                 const ObjectRefSlot& slot, std::string& error)>;
    /// `{"asset": path}`: the asset, or null with `error` set.
    using AssetResolver = std::function<std::shared_ptr<Asset>(
        std::type_index type, const std::string& path, std::string& error)>;

    /// `{"ref": ..., "call": "Operation"}` at `pointer`: the component whose operation an event
    /// field calls, or null with `error` set.
    using CallResolver = std::function<Component*(
        const void* origin, const std::string& pointer, const EventSlot& slot,
        const std::string& operation, std::string& error)>;

    JsonFieldReader(ObjectResolver objects, AssetResolver assets);
    /// Without one, wired calls are refused.
    void SetCallResolver(CallResolver calls) { resolveCall = std::move(calls); }

    /// Reads `fields` (the members of one record) into `visitFields`.
    [[nodiscard]] bool Read(std::vector<Entry> fields,
                            const std::function<void(FieldVisitor&)>& visitFields);
    /// Convenience: the members of `object` (a JSON object) at `pointer` in `file`.
    [[nodiscard]] bool Read(const nlohmann::json& object, const std::string& file,
                            const std::string& pointer,
                            const std::function<void(FieldVisitor&)>& visitFields);
    /// "file: pointer: message" of the first error.
    const std::string& error() const { return firstError; }
    void SetUnknownMembers(UnknownMembers policy) { unknownMembers = policy; }

    void Visit(std::string_view name, bool& v) override;
    void Visit(std::string_view name, int& v) override;
    void Visit(std::string_view name, int64_t& v) override;
    void Visit(std::string_view name, float& v) override;
    void Visit(std::string_view name, double& v) override;
    void Visit(std::string_view name, std::string& v) override;
    void Visit(std::string_view name, Vector2& v) override;
    void Visit(std::string_view name, Vector3& v) override;
    void Visit(std::string_view name, Vector4& v) override;
    void Visit(std::string_view name, Quaternion& v) override;
    void Visit(std::string_view name, Color& v) override;
    void VisitObjectRef(std::string_view name, const ObjectRefSlot& slot) override;
    void VisitAssetRef(std::string_view name, const AssetRefSlot& slot) override;
    void VisitList(std::string_view name, const ListSlot& slot) override;
    void VisitStruct(std::string_view name, const StructSlot& slot) override;
    void VisitEvent(std::string_view name, const EventSlot& slot) override;

private:
    struct Frame {
        std::vector<Entry> entries;
        std::vector<bool> taken;
    };
    const Entry* Take(std::string_view name);
    void Fail(const Entry& at, std::string_view message);
    bool ReadFrame(Frame frame, const std::function<void(FieldVisitor&)>& visit);
    static Frame MembersOf(const Entry& at);
    bool Floats(const Entry& at, float* out, size_t n);

    ObjectResolver resolveObject;
    AssetResolver resolveAsset;
    CallResolver resolveCall;
    std::vector<Frame> frames;
    std::string firstError;
    bool failed = false;
    UnknownMembers unknownMembers = UnknownMembers::Refuse;
};

/// Writes fields as the reader reads them. Object references inside `root` are written as paths
/// from it; others (and all without a root) as null.
class JsonFieldWriter final : public FieldVisitor {
public:
    explicit JsonFieldWriter(const Transform* root = nullptr) : root(root) {}

    /// The fields of one record as a JSON object.
    nlohmann::json Write(const std::function<void(FieldVisitor&)>& visitFields);

    void Visit(std::string_view name, bool& v) override { Put(name, v); }
    void Visit(std::string_view name, int& v) override { Put(name, v); }
    void Visit(std::string_view name, int64_t& v) override { Put(name, v); }
    void Visit(std::string_view name, float& v) override { Put(name, v); }
    void Visit(std::string_view name, double& v) override { Put(name, v); }
    void Visit(std::string_view name, std::string& v) override { Put(name, v); }
    void Visit(std::string_view name, Vector2& v) override { Put(name, {v.x, v.y}); }
    void Visit(std::string_view name, Vector3& v) override { Put(name, {v.x, v.y, v.z}); }
    void Visit(std::string_view name, Vector4& v) override { Put(name, {v.x, v.y, v.z, v.w}); }
    void Visit(std::string_view name, Quaternion& v) override { Put(name, {v.x, v.y, v.z, v.w}); }
    void Visit(std::string_view name, Color& v) override { Put(name, {v.r, v.g, v.b, v.a}); }
    void VisitObjectRef(std::string_view name, const ObjectRefSlot& slot) override;
    void VisitAssetRef(std::string_view name, const AssetRefSlot& slot) override;
    void VisitList(std::string_view name, const ListSlot& slot) override;
    void VisitStruct(std::string_view name, const StructSlot& slot) override;

private:
    void Put(std::string_view name, nlohmann::json value);
    const Transform* root;
    std::vector<nlohmann::json*> stack;
};

// ---- plain records ----
// A record is a type with `VisitFields` and no references to scene objects or assets, stored as
// compact JSON text (the save record and the like). Reading starts from a default-constructed
// record, so members absent from the text keep their defaults; members no field takes (a newer
// build's) are skipped with a warning; a value of the wrong kind or out of range refuses the
// record. 64-bit integers round-trip exactly. Numbers that are not finite are left out when
// writing (with a warning), so they read back as the default instead of as a refused `null`.

/// Reads `text` (at most `json_limits::kMaxFileBytes`) into the fields of `visitFields`; false with
/// `error` ("source: place: what") otherwise, the fields then partly read.
[[nodiscard]] bool ReadRecord(std::string_view text, const std::string& source,
                              const std::function<void(FieldVisitor&)>& visitFields,
                              std::string& error);
/// Compact JSON of the fields.
std::string WriteRecord(const std::function<void(FieldVisitor&)>& visitFields);

template <HasVisitFields T>
std::optional<T> RecordFromJson(std::string_view text, const std::string& source,
                                std::string& error) {
    T record{};
    if (!ReadRecord(
            text, source, [&](FieldVisitor& v) { record.VisitFields(v); }, error))
        return std::nullopt;
    return record;
}

template <HasVisitFields T>
std::string RecordToJson(const T& record) {
    T copy = record;  // visiting takes fields by reference
    return WriteRecord([&](FieldVisitor& v) { copy.VisitFields(v); });
}

}  // namespace wm
