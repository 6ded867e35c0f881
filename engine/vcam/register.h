#pragma once

namespace wm {

/// Registers the virtual camera components for templates: VirtualCamera, FollowBody, AimComposer,
/// CameraBrain, CameraImpulseSource, CameraImpulseListener. Call once at start-up.
void RegisterVcamTypes();

}  // namespace wm
