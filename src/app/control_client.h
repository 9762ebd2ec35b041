#pragma once

#include "app/command_line.h"

namespace corvane {

/// Carries out a control command line as a client of the running instance on the session bus; starts an instance
/// (hidden in the tray for a list) when a list or the window is asked for and none runs. Prints the answer and
/// returns the exit code.
int RunControlCommand(int argc, char **argv, const TControlCommand &command);

} // namespace corvane
