#pragma once
// Connections between engine facilities that do not know each other: the renderer draws physics
// bodies where interpolation puts them, and mesh colliders take the renderer's mesh.

namespace wm::app {

void ConnectFacilities();

}  // namespace wm::app
