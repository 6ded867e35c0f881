#pragma once
// Sprites: a rectangle of a texture with a pivot and slicing borders. `Resources::Load<Sprite>`
// takes a PNG (the whole image) or a "<path>.sprite.json":
//   {"texture": "UI/Atlas", "rect": [x, y, width, height], "pivot": [0.5, 0.5],
//    "border": [left, bottom, right, top]}
// with the rectangle in pixels from the image's bottom-left.

#include <memory>
#include <string>

#include "engine/core/asset.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace wm {

class Texture;

class Sprite final : public Asset {
public:
    std::shared_ptr<Texture> texture;
    Rect rect;
    Vector2 pivot{0.5f};
    Vector4 border{0};  // left, bottom, right, top, in pixels
    float pixelsPerUnit = 100;

    /// The whole texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture);
    [[nodiscard]] static std::shared_ptr<Sprite> LoadFile(const std::string& fullPath,
                                                          std::string& error);
};

}  // namespace wm
