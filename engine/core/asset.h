#pragma once

#include <string>

#include "engine/core/object.h"

namespace wm {

/// Base of every loadable asset (materials, clips, templates, data assets). Shared through
/// `std::shared_ptr`; the resource cache holds one reference until `UnloadUnusedAssets`.
class Asset : public Object {
public:
    /// Path under the asset root it was loaded from; empty for assets made at run time.
    std::string resourcePath;
};

}  // namespace wm
