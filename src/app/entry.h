#pragma once

namespace halvek {

// The program's entry: splash, main window, message loop. Returns the exit code.
int RunGame();

}  // namespace halvek
