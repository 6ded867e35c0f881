#pragma once

/// Life state of the character, held by its pelvis. Nothing returns a state to Alive.
enum class PlayerState { Alive = 0, Drowned = 1, Fallen = 2 };
