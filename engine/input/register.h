#pragma once

namespace wm {

/// Registers the input module's template types. Call once at start-up.
void RegisterInputTypes();

}  // namespace wm
