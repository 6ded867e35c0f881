#pragma once

namespace Drumo {

/// Registers FullScreenInputHandler and HyperCasual.MultiPointerInputModule for templates.
void RegisterInputTypes();

}  // namespace Drumo
