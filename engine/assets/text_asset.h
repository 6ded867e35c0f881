#pragma once
// A plain text file under the asset root: `Resources::Load<TextAsset>("Drumo/buildVersion")` reads
// `<root>/Drumo/buildVersion.txt`.

#include <string>
#include <utility>

#include "engine/core/asset.h"

namespace wm {

class TextAsset final : public Asset {
public:
    static constexpr const char* kExtension = ".txt";

    TextAsset() = default;
    explicit TextAsset(std::string text) : text(std::move(text)) {}

    /// The file's bytes as they are: no line endings changed, no trailing newline removed.
    std::string text;
};

}  // namespace wm
