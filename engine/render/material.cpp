/*
 * Builds materials from JSON text and copies existing ones. LoadFile reads the text and hands it
 * to Parse, which starts from a default material and overwrites one property per key, so absent
 * keys keep their defaults. Parsing is strict: an unknown key or a value of the wrong kind ends it
 * with a null result and a message naming the source and, for a property, the key.
 */
#include "engine/render/material.h"

#include <nlohmann/json.hpp>

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"

namespace wm {
namespace {

using Json = nlohmann::json;

// Checks every element before writing, so `out` is unchanged on failure. Three numbers give an
// alpha of 1: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
bool ReadColor(const Json& j, Color& out) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    for (const Json& e : j)
        if (!e.is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
           j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

bool ReadVector2(const Json& j, Vector2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

}  // namespace

// Copies field by field into a default material, so a field added to Material must be added here
// too, or copies silently keep its default. Cloning a clone appends the suffix twice.
std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>();
    m->name = name + " (Instance)";
    m->shader = shader;
    m->color = color;
    m->mainTexture = mainTexture;
    m->mainTextureScale = mainTextureScale;
    m->mainTextureOffset = mainTextureOffset;
    m->renderQueue = renderQueue;
    m->doubleSided = doubleSided;
    m->topColor = topColor;
    m->horizonColor = horizonColor;
    m->bottomColor = bottomColor;
    m->exponent = exponent;
    m->sunSize = sunSize;
    return m;
}

std::shared_ptr<Material> Material::Parse(const std::string& text, const std::string& source,
                                          std::string& error) {
    // The false turns exceptions off: malformed text yields a discarded value, which the next line
    // reports together with arrays, numbers and other non-objects.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = source + ": not a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    static const std::pair<const char*, MaterialShader> shaders[] = {
        {"Lit", MaterialShader::Lit},
        {"Unlit", MaterialShader::Unlit},
        {"Transparent", MaterialShader::Transparent},
        {"Sprite", MaterialShader::Sprite},
        {"Additive", MaterialShader::Additive},
        {"Skybox", MaterialShader::Skybox}};
    for (auto& [key, value] : j.items()) {
        // A named reference: clang before 16 cannot capture a structured binding.
        const std::string& name = key;
        // Returns nullptr so that each check can set the message and leave Parse in one statement;
        // the half-filled material is then freed with `m`.
        auto bad = [&](const char* what) {
            error = source + ": \"" + name + "\" " + what;
            return nullptr;
        };
        if (key == "shader") {
            if (!value.is_string()) return bad("must be a shader name");
            bool found = false;
            // The match is exact and case-sensitive, so "lit" is refused.
            for (auto& [n, s] : shaders)
                if (value.get<std::string>() == n) {
                    m->shader = s;
                    found = true;
                }
            if (!found)
                return bad("names no shader (Lit, Unlit, Transparent, Sprite, Additive, Skybox)");
        } else if (key == "color" || key == "topColor" || key == "horizonColor" ||
                   key == "bottomColor") {
            Color& c = key == "color"          ? m->color
                       : key == "topColor"     ? m->topColor
                       : key == "horizonColor" ? m->horizonColor
                                               : m->bottomColor;
            if (!ReadColor(value, c)) return bad("must be [r, g, b] or [r, g, b, a]");
        } else if (key == "texture") {
            if (!value.is_string()) return bad("must be a resource path");
            // The texture is loaded while parsing, so a path that yields none fails the whole
            // material.
            m->mainTexture = Resources::Load<Texture>(value.get<std::string>());
            if (!m->mainTexture) return bad("names no texture");
        } else if (key == "textureScale" || key == "textureOffset") {
            if (!ReadVector2(value,
                             key == "textureScale" ? m->mainTextureScale : m->mainTextureOffset))
                return bad("must be [x, y]");
        } else if (key == "renderQueue") {
            // A number written with a decimal point, such as 3000.0, counts as a float in this
            // library and is refused.
            if (!value.is_number_integer()) return bad("must be an integer");
            m->renderQueue = value.get<int>();
        } else if (key == "doubleSided") {
            if (!value.is_boolean()) return bad("must be true or false");
            m->doubleSided = value.get<bool>();
        } else if (key == "exponent" || key == "sunSize") {
            // Integers pass here as well, so 2 and 2.0 are equally good.
            if (!value.is_number()) return bad("must be a number");
            (key == "exponent" ? m->exponent : m->sunSize) = value.get<float>();
        } else {
            return bad("is not a material property");
        }
    }
    return m;
}

// A read failure returns before parsing, with `error` as ReadTextFile left it. The full path
// doubles as the source name in Parse's messages.
std::shared_ptr<Material> Material::LoadFile(const std::string& fullPath, std::string& error) {
    std::string text;
    if (!ReadTextFile(fullPath, text, error)) return nullptr;
    return Parse(text, fullPath, error);
}

}  // namespace wm
