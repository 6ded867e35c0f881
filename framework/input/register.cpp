/*
 * Enters the two input components in the shared type registry under plain names, without their
 * namespaces, for templates to refer to.
 */
#include "framework/input/register.h"

#include "engine/core/registry.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/input/multi_pointer_input_module.h"

namespace Drumo {

void RegisterInputTypes() {
    auto& r = wm::TypeRegistry::Instance();
    r.RegisterComponent<FullScreenInputHandler>("FullScreenInputHandler");
    r.RegisterComponent<HyperCasual::MultiPointerInputModule>("MultiPointerInputModule");
}

}  // namespace Drumo
