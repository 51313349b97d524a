#pragma once
// Ctrl+C, Ctrl+Break and the console closing (or the session ending) as a
// request to end the program the way Escape does, whatever it is doing when
// one comes: the splash, setting up the window, playing. They reach a
// program that has a console, and under Wine a SIGINT as well.

namespace halvek {

// Call from the main thread, before the splash.
void CatchStopRequests();

// True once a request has come.
bool StopRequested();

}  // namespace halvek
