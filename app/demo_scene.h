#pragma once

namespace wm {
class Scene;
}

namespace demo {

/// A small lit scene (ground, boxes, a bobbing ball with a trail, a fountain of particles, a sky,
/// a block shattered by plane cuts every few seconds) shown by windowed play until the game exists,
/// with a HUD: a button that counts its clicks and a text that follows the pointer; releasing
/// space shows the finger cursor.
void BuildDemoScene(wm::Scene& scene);

}  // namespace demo
