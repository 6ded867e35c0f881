#pragma once

namespace wm {

/// Registers the UI components for templates and the loaders of sprites (".sprite.json", ".png")
/// and fonts (".ttf"). Call once at start-up.
void RegisterUiTypes();

}  // namespace wm
