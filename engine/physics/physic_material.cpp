/*
 * Reads surface materials from JSON, copies them and works out the friction or bounce of two
 * touching surfaces. Parsing starts from a material with default values and overwrites what the
 * text names; wrong types stop it with an error, while numbers out of range and unknown fields
 * only cause warnings. When two surfaces ask for different rules, a separate priority order picks
 * the one applied to both values.
 */
#include "engine/physics/physic_material.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace wm {

namespace {
// The enum's own numbers cannot be compared instead: Multiply is 1 and Minimum 2 there, but
// Multiply must beat Minimum.
int Priority(PhysicMaterialCombine c) {
    switch (c) {
        case PhysicMaterialCombine::Average:
            return 0;
        case PhysicMaterialCombine::Minimum:
            return 1;
        case PhysicMaterialCombine::Multiply:
            return 2;
        case PhysicMaterialCombine::Maximum:
            return 3;
    }
    // A value outside the enum ranks as Average, matching the fallback in CombinePhysicValues.
    return 0;
}

// Accepts a rule by exact, case-sensitive name or by its enum number; a fraction such as 2.0 is
// refused. `out` changes only on success.
bool ReadCombine(const nlohmann::json& j, PhysicMaterialCombine& out) {
    // The index is cast to the enum, so this order must follow the enum's values, not the
    // priorities.
    static constexpr const char* names[] = {"Average", "Multiply", "Minimum", "Maximum"};
    if (j.is_string()) {
        for (int i = 0; i < 4; ++i)
            if (j.get<std::string>() == names[i]) {
                out = PhysicMaterialCombine(i);
                return true;
            }
        return false;
    }
    if (j.is_number_integer()) {
        int i = j.get<int>();
        if (i < 0 || i > 3) return false;
        out = PhysicMaterialCombine(i);
        return true;
    }
    return false;
}
}  // namespace

void PhysicMaterial::VisitFields(FieldVisitor& v) {
    v("dynamicFriction", dynamicFriction);
    v("staticFriction", staticFriction);
    v("bounciness", bounciness);
    v("frictionCombine", frictionCombine);
    v("bounceCombine", bounceCombine);
}

// Copied field by field, which leaves the resource path behind; a new setting must be added here
// too. Cloning a clone appends the suffix again.
std::shared_ptr<PhysicMaterial> PhysicMaterial::Clone() const {
    auto m = std::make_shared<PhysicMaterial>();
    m->name = name + " (Instance)";
    m->dynamicFriction = dynamicFriction;
    m->staticFriction = staticFriction;
    m->bounciness = bounciness;
    m->frictionCombine = frictionCombine;
    m->bounceCombine = bounceCombine;
    return m;
}

float CombinePhysicValues(float a, PhysicMaterialCombine ra, float b, PhysicMaterialCombine rb) {
    // Equal priority means equal rules, so swapping the surfaces gives the same result. With 0.2
    // Minimum against 0.5 Multiply, Multiply wins and gives 0.1.
    PhysicMaterialCombine rule = Priority(ra) >= Priority(rb) ? ra : rb;
    switch (rule) {
        case PhysicMaterialCombine::Average:
            return (a + b) * 0.5f;
        case PhysicMaterialCombine::Minimum:
            return std::min(a, b);
        case PhysicMaterialCombine::Multiply:
            return a * b;
        case PhysicMaterialCombine::Maximum:
            return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

std::shared_ptr<PhysicMaterial> ParsePhysicMaterial(std::string_view text, const std::string& file,
                                                    std::string& error) {
    // The last argument turns exceptions off; bad syntax yields a discarded value, caught by the
    // next check.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = file + ": not a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<PhysicMaterial>();
    // Pairs a key with its target and inclusive range, so the loop below can treat the three
    // numbers alike.
    struct Number {
        const char* key;
        float* value;
        float lo, hi;
    };
    const Number numbers[] = {{"dynamicFriction", &m->dynamicFriction, 0, INFINITY},
                              {"staticFriction", &m->staticFriction, 0, INFINITY},
                              {"bounciness", &m->bounciness, 0, 1}};
    for (const Number& n : numbers) {
        auto it = j.find(n.key);
        if (it == j.end()) continue;
        if (!it->is_number()) {
            error = file + ": \"" + n.key + "\" is not a number";
            return nullptr;
        }
        float f = it->get<float>();
        if (!std::isfinite(f) || f < n.lo || f > n.hi) {
            // A bounciness of 1.5 becomes 1 and a friction of -0.2 becomes 0. A number too large
            // for a float has no usable nearest bound, since friction has no upper limit, so the
            // default still held in the target stays.
            float clamped = std::isfinite(f) ? std::clamp(f, n.lo, n.hi) : *n.value;
            Log::Warningf("{}: \"{}\" {} out of range, using {}", file, n.key, f, clamped);
            f = clamped;
        }
        *n.value = f;
    }
    for (auto [key, rule] : {std::pair{"frictionCombine", &m->frictionCombine},
                             std::pair{"bounceCombine", &m->bounceCombine}}) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        if (!ReadCombine(*it, *rule)) {
            error = file + ": \"" + key + "\" must be Average, Multiply, Minimum or Maximum";
            return nullptr;
        }
    }
    // Catches misspelt keys, which would otherwise leave a default in place unnoticed. A new field
    // must be added to this list as well.
    for (auto& [key, value] : j.items())
        if (key != "dynamicFriction" && key != "staticFriction" && key != "bounciness" &&
            key != "frictionCombine" && key != "bounceCombine" && key != "name")
            Log::Warningf("{}: unknown field \"{}\"", file, key);
    // A name of another type is skipped without an error, unlike the fields above.
    if (auto it = j.find("name"); it != j.end() && it->is_string())
        m->name = it->get<std::string>();
    return m;
}

}  // namespace wm
