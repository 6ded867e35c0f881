#pragma once

namespace wm {

/// Registers the render components for templates and the loaders of materials (".mat.json"),
/// quality assets (".quality.json"), textures (".png", ".jpg", ".tga", ".bmp") and meshes
/// (".gltf", ".glb"). Call once at start-up.
void RegisterRenderTypes();

}  // namespace wm
