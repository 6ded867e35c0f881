/*
 * Ties each virtual camera component type to the name templates use for it.
 */
#include "engine/vcam/register.h"

#include "engine/core/registry.h"
#include "engine/vcam/camera_brain.h"
#include "engine/vcam/camera_impulse.h"
#include "engine/vcam/virtual_camera.h"

namespace wm {

void RegisterVcamTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    // The strings are lookup keys, independent of the class names: changing one breaks templates
    // that still use the old name.
    r.RegisterComponent<VirtualCamera>("VirtualCamera");
    r.RegisterComponent<FollowBody>("FollowBody");
    r.RegisterComponent<AimComposer>("AimComposer");
    r.RegisterComponent<CameraBrain>("CameraBrain");
    r.RegisterComponent<CameraImpulseSource>("CameraImpulseSource");
    r.RegisterComponent<CameraImpulseListener>("CameraImpulseListener");
}

}  // namespace wm
