// Layer names and the collision matrix from a settings file.

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/json_fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace wm {

namespace {
using Names = std::array<std::string, 32>;

// What the engine names the layers before any file is applied.
const Names& BuiltInNames() {
    // Filled once, on the first call, so layers renamed later through SetLayerName do not change
    // this copy.
    static const Names names = [] {
        Names n;
        for (int i = 0; i < 32; ++i) n[size_t(i)] = LayerMask::LayerToName(i);
        return n;
    }();
    return names;
}

// Replaces the whole state. All 32 names are written, the unnamed ones as empty strings, and the
// matrix is reset before the ignored pairs go in, so nothing from an earlier load survives.
void Apply(const Names& names, const std::vector<std::pair<int, int>>& ignored) {
    for (int i = 0; i < 32; ++i) LayerMask::SetLayerName(i, names[size_t(i)]);
    Physics::ResetLayerCollisions();
    for (auto [a, b] : ignored) Physics::IgnoreLayerCollision(a, b);
}

// Touches nothing but its out parameters, so a failure halfway leaves the global layers as they
// were. Names are settled before the pairs are read, since a pair may refer to a layer by name.
// After false, names and ignored may be partly filled.
bool Parse(const std::string& text, const std::string& file, Names& names,
           std::vector<std::pair<int, int>>& ignored, std::string& error) {
    nlohmann::json root;
    if (!ParseJsonObject(text, file, root, error)) return false;
    auto fail = [&](const std::string& where, const std::string& what) {
        error = file + ": " + where + ": " + what;
        return false;
    };
    // A misspelt member such as "ignoreCollision" stops the load here rather than being skipped in
    // silence.
    for (auto& [key, value] : root.items())
        if (key != "layers" && key != "ignoreCollisions")
            return fail("/" + key, "unknown member (expected \"layers\" and \"ignoreCollisions\")");
    names = Names{};
    if (root.contains("layers")) {
        const auto& layers = root["layers"];
        if (!layers.is_object())
            return fail("/layers", "must be an object of layer numbers to names");
        for (auto& [key, value] : layers.items()) {
            std::string where = JsonPointerAppend("/layers", key);
            size_t used = 0;
            int index = -1;
            try {
                index = std::stoi(key, &used);
            } catch (...) {
                used = 0;
            }
            // The length check catches trailing text: "8x" converts to 8 with one character used
            // out of two. "32" converts fully but is out of range, and a key that stoi throws on
            // arrives with used at 0 and index at -1.
            if (used != key.size() || key.empty() || index < 0 || index > 31)
                return fail(where, "a layer number must be 0 to 31");
            if (!value.is_string()) return fail(where, "a layer name must be a string");
            const auto& name = value.get_ref<const std::string&>();
            // A name held by two layers would make the lookup by name below ambiguous. Empty names
            // are exempt, as several layers may be unnamed.
            for (int i = 0; i < 32; ++i)
                if (!name.empty() && names[size_t(i)] == name)
                    return fail(
                        where, "layer name \"" + name + "\" is already layer " + std::to_string(i));
            names[size_t(index)] = name;
        }
    } else {
        names = BuiltInNames();
    }
    ignored.clear();
    if (root.contains("ignoreCollisions")) {
        const auto& pairs = root["ignoreCollisions"];
        if (!pairs.is_array()) return fail("/ignoreCollisions", "must be a list of layer pairs");
        for (size_t i = 0; i < pairs.size(); ++i) {
            std::string where = "/ignoreCollisions/" + std::to_string(i);
            const auto& pair = pairs[i];
            if (!pair.is_array() || pair.size() != 2)
                return fail(where, "must be a pair of layers, [\"Body\", \"Arm\"]");
            int layer[2];
            for (size_t k = 0; k < 2; ++k) {
                std::string at = where + "/" + std::to_string(k);
                if (pair[k].is_number_integer()) {
                    layer[k] = pair[k].get<int>();
                    if (layer[k] < 0 || layer[k] > 31)
                        return fail(at, "a layer number must be 0 to 31");
                } else if (pair[k].is_string()) {
                    const auto& name = pair[k].get_ref<const std::string&>();
                    // Looked up among the names just parsed, or the built-in ones when the file
                    // has no "layers". An empty string matches no layer and so ends in the error.
                    layer[k] = -1;
                    for (int l = 0; l < 32; ++l)
                        if (!name.empty() && names[size_t(l)] == name) layer[k] = l;
                    if (layer[k] < 0) return fail(at, "no layer is named \"" + name + "\"");
                } else {
                    return fail(at, "a layer is a name or a number");
                }
            }
            ignored.emplace_back(layer[0], layer[1]);
        }
    }
    return true;
}
}  // namespace

bool Physics::LoadSettings(const std::string& fullPath) {
    BuiltInNames();  // before any file renames a layer
    std::string text, error;
    Names names;
    std::vector<std::pair<int, int>> ignored;
    // Parse runs only once the text has been read, and a failure of either step reaches the same
    // fallback with its message in error.
    if (!ReadTextFile(fullPath, text, error) || !Parse(text, fullPath, names, ignored, error)) {
        Log::Errorf("Physics settings: {}; using the built-in layers, every layer colliding",
                    error);
        Apply(BuiltInNames(), {});
        return false;
    }
    Apply(names, ignored);
    return true;
}

}  // namespace wm
