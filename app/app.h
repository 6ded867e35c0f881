#pragma once

#include "app/options.h"

namespace wm::app {

/// Sets up the engine from the options, plays until the run's end or quit, and returns the
/// process exit code.
int Run(const Options& options);

/// Folder of the running program (for the asset root beside it).
std::string ProgramDirectory();

}  // namespace wm::app
