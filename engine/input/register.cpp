#include "engine/input/register.h"

namespace wm {

// Input has no components yet; the function exists so that the program's start-up reads the same
// for every module.
void RegisterInputTypes() {}

}  // namespace wm
