#pragma once

#include "engine/core/component.h"

/// The scene's aiming-line holder, handed out by the effect manager. It has no behaviour of its
/// own yet.
class Trajectory final : public wm::Component {};
