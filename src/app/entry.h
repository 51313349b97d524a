#pragma once

#include "app/command_line.h"

namespace halvek {

// The program's entry: splash, main window, message loop, as the command
// line asks. Returns the exit code.
int RunGame(const TCommandLine& line);

}  // namespace halvek
