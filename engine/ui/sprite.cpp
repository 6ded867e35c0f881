/*
 * Builds sprites either around a whole texture or from a JSON description. LoadFile checks each
 * key as it meets it and resolves the texture through Resources, then validates the rectangle once
 * the texture's size is known. Any failure fills the error string and returns null, so a half-read
 * sprite never reaches the caller.
 */
#include "engine/ui/sprite.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/json_fields.h"
#include "engine/assets/resources.h"
#include "engine/render/texture.h"

namespace wm {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture) {
    auto s = std::make_shared<Sprite>();
    // The size has to be read before the move below empties the pointer. A null texture leaves the
    // rectangle at zero size.
    if (texture) s->rect = {0, 0, float(texture->width), float(texture->height)};
    s->texture = std::move(texture);
    return s;
}

namespace {
// Accepts an array of exactly n finite numbers, each within 1e7 of zero. On failure `out` may be
// partly written, so callers use it only after success.
bool Numbers(const nlohmann::json& j, size_t n, float* out) {
    if (!j.is_array() || j.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) return false;
        double d = j[i].get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e7) return false;
        out[i] = float(d);
    }
    return true;
}
}  // namespace

std::shared_ptr<Sprite> Sprite::LoadFile(const std::string& fullPath, std::string& error) {
    const std::string shown = Resources::DisplayPath(fullPath);
    // The length test comes first because size() - 12 would wrap around for a shorter path; 12 is
    // the length of ".sprite.json".
    if (fullPath.size() < 12 || fullPath.compare(fullPath.size() - 12, 12, ".sprite.json") != 0) {
        auto texture = Texture::Load(fullPath, error);
        return texture ? Create(texture) : nullptr;
    }
    std::string text;
    if (!ReadTextFile(fullPath, text, error)) return nullptr;
    nlohmann::json j;
    if (!ParseJsonObject(text, shown, j, error)) return nullptr;
    auto fail = [&](const char* key, const char* what) {
        error = fmt::format("{}: /{}: {}", shown, key, what);
        return nullptr;
    };
    auto sprite = std::make_shared<Sprite>();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "texture") {
            if (!it->is_string()) return fail("texture", "expected the resource path of an image");
            std::string why;
            auto asset = Resources::TryLoad(typeid(Texture), it->get<std::string>(), why);
            // A failed load and an asset of another type both end as null here.
            sprite->texture = std::dynamic_pointer_cast<Texture>(asset);
            if (!sprite->texture) {
                error = fmt::format("{}: /texture: {}", shown, why);
                return nullptr;
            }
        } else if (key == "rect") {
            float f[4];
            if (!Numbers(*it, 4, f) || f[2] < 0 || f[3] < 0)
                return fail("rect", "expected [x, y, width, height] in pixels");
            sprite->rect = {f[0], f[1], f[2], f[3]};
        } else if (key == "pivot") {
            float f[2];
            if (!Numbers(*it, 2, f)) return fail("pivot", "expected [x, y] fractions");
            sprite->pivot = {f[0], f[1]};
        } else if (key == "border") {
            float f[4];
            if (!Numbers(*it, 4, f) || f[0] < 0 || f[1] < 0 || f[2] < 0 || f[3] < 0)
                return fail("border", "expected [left, bottom, right, top] in pixels");
            sprite->border = {f[0], f[1], f[2], f[3]};
        } else if (key == "pixelsPerUnit") {
            float f[1];
            // Wrapping the single value in an array lets Numbers apply the same finite and range
            // checks to it.
            if (!Numbers(nlohmann::json::array({*it}), 1, f) || f[0] <= 0)
                return fail("pixelsPerUnit", "expected a positive number");
            sprite->pixelsPerUnit = f[0];
        } else {
            // Unknown keys are errors, so a misspelt "border" is reported and not silently
            // ignored.
            error = fmt::format("{}: /{}: unknown key", shown, key);
            return nullptr;
        }
    }
    if (!sprite->texture) return fail("texture", "missing");
    // This waits until after the loop because the keys may be visited with "rect" ahead of
    // "texture".
    if (!j.contains("rect"))
        sprite->rect = {0, 0, float(sprite->texture->width), float(sprite->texture->height)};
    const Rect& r = sprite->rect;
    // Touching the edge is allowed: in an image 256 wide, x = 192 with width 64 passes, while x =
    // 200 reaches 264 and fails.
    if (r.x < 0 || r.y < 0 || r.x + r.width > float(sprite->texture->width) ||
        r.y + r.height > float(sprite->texture->height))
        return fail("rect", "lies outside the image");
    return sprite;
}

}  // namespace wm
